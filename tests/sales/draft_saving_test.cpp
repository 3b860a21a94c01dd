/*
 * Checks how the sale screen keeps an unsaved sale in session storage. Each change restarts a 450
 * ms wait, after which an envelope is written under a key built from tenant and operator; it holds
 * version 1, savedAt, an expiresAt 28,800,000 ms (8 h) later, and the screen's data. Reopening a
 * screen over the same storage restores a usable envelope and shows an info toast; expired,
 * other-version, unreadable or malformed copies are dropped without one. Timing is driven by the
 * fixture's clock, so the tests advance it instead of waiting. Saving, returning to the clean
 * state or switching identity removes the copy or stops it being written.
 */
#include "app/sales/draft/draft_autosave.h"
#include "app/sales/draft/expiring_entry.h"
#include "screen_fixture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velatto::sales;
using velatto::platform::ToastKind;

namespace {

// The key for tenant t1 and operator u1, the same string storageKey("t1", "u1") must return.
const QString kKey = QStringLiteral("velatto:draft:vendas-unificado:t1:u1");
const QString kRestored =
    QStringLiteral("Restauramos alterações não salvas desta tela — confira antes de salvar.");

// A missing item becomes an empty string and so an empty object, which makes the field checks fail
// instead of crashing.
QJsonObject storedEntry(const velatto::platform::MemoryStorage &storage, const QString &key) {
  return QJsonDocument::fromJson(storage.getItem(key).value_or(QString()).toUtf8()).object();
}

}  // namespace

class DraftSaving : public ScreenTest {
 protected:
  // The same window reloaded: a new screen over the same session storage.
  std::unique_ptr<SaleScreen> reopen(const QString &tenant = QStringLiteral("t1"),
                                     const QString &user = QStringLiteral("u1")) {
    auto screen =
        std::make_unique<SaleScreen>(SaleScreen::Services{clock_, notifier_, storage_, nullptr});
    // Identity is set before open() so that the restore on opening looks under this tenant's and
    // operator's key.
    screen->setPermissions(velatto::session::PermissionState::administrator());
    screen->setIdentity(tenant, user);
    screen->open();
    return screen;
  }
};

// Changes at 0 ms and 300 ms: the wait restarts at the second one, so nothing exists at 749 ms and
// the write lands at 750 ms, giving savedAt = start + 750 and expiresAt = start + 750 +
// 28,800,000.
TEST_F(DraftSaving, WritesTheEnvelope450msAfterTheLastChange) {
  openAs();
  const qint64 start = clock_.nowMs();
  addTickets(1);
  clock_.advance(300ms);
  addTickets(2);
  clock_.advance(449ms);
  EXPECT_FALSE(storage_.getItem(kKey));
  clock_.advance(1ms);

  const auto entry = storedEntry(storage_, kKey);
  EXPECT_EQ(entry.value("version").toInt(), 1);
  EXPECT_EQ(entry.value("savedAt").toInteger(), start + 750);
  EXPECT_EQ(entry.value("expiresAt").toInteger(), start + 750 + 28'800'000);
  const auto data = entry.value("data").toObject();
  EXPECT_EQ(data.value("rascunho").toObject().value("itens").toArray().size(), 2);
  EXPECT_EQ(data.value("formaBalcao").toString(), QStringLiteral("dinheiro"));
  // Writing the copy is not a save: the screen stays dirty and still guards against leaving.
  EXPECT_TRUE(screen().isDirty());
  EXPECT_TRUE(screen().leaveGuardActive());
}

// The reload happens 7 h 59 min after the write, one minute before expiresAt, so the copy is still
// fresh.
TEST_F(DraftSaving, AReloadRestoresTheSaleWithTheNoticeButNotTheSelectedDay) {
  openAs();
  screen().selectCustomer(QJsonObject{{"id", "c1"}, {"email", "ana@example.com"}});
  screen().selectDay(QStringLiteral("2025-12-20"));
  const auto itemId = addTickets(2);
  ParticipantChanges changes;
  changes.nome = QStringLiteral("Ana");
  ASSERT_TRUE(screen().updateParticipant(itemId, 1, changes));
  screen().enterManualDiscount(QStringLiteral("5"));
  ASSERT_TRUE(screen().setChargingMode(ChargingMode::Imediato));
  RegisteredPayment cash;
  cash.id = QStringLiteral("p1");
  cash.valor = 95;
  cash.formaPagamento = QStringLiteral("dinheiro");
  screen().setPayments({cash});
  clock_.advance(450ms);
  // Earlier toasts are dropped so the count below sees only what the reload shows.
  notifier_.toasts.clear();

  clock_.advance(std::chrono::hours(7) + 59min);
  const auto reloaded = reopen();
  EXPECT_EQ(reloaded->data(), screen().data());
  // The restored data matches, but the selected day is not part of what comes back.
  EXPECT_TRUE(reloaded->selectedDay().isEmpty());
  ASSERT_EQ(notifier_.toasts.size(), 1);
  EXPECT_EQ(notifier_.toasts[0].kind, ToastKind::Info);
  EXPECT_EQ(notifier_.toasts[0].text, kRestored);
  EXPECT_EQ(notifier_.toasts[0].id, QStringLiteral("rascunho-restaurado"));
  EXPECT_TRUE(reloaded->isDirty());
}

// Expiry is exclusive: "fresh" is written with a 1 ms lifetime, so expiresAt = now + 1 and it is
// read, while an entry whose expiresAt equals now counts as expired. Expired and expiry-less
// entries are deleted on read; an entry of another version or unreadable text is only left unread.
TEST(ExpiringEntry, ReadsOnlyFreshEntriesOfItsVersionAndDeletesExpiredOnes) {
  const QJsonObject data{{"rascunho", QJsonObject()}};
  const qint64 now = 1'765'000'000'000;
  struct Case {
    const char *name;
    std::function<void(velatto::platform::MemoryStorage &)> store;
    bool read;
    bool keptInStorage;
  };
  const Case cases[] = {
      {"fresh", [&](auto &storage) { expiring_entry::write(storage, kKey, data, now, 1); }, true,
       true},
      {"written 8 hours ago",
       [&](auto &storage) {
         // Written at now − 28,800,000 with an 8 h lifetime, so expiresAt is exactly now.
         expiring_entry::write(storage, kKey, data, now - 28'800'000, 28'800'000);
       },
       false, false},
      {"without an expiry",
       [&](auto &storage) {
         // Valid JSON of the right version but with no expiresAt is handled like an expired entry.
         storage.setItem(kKey, QStringLiteral(R"({"version":1,"data":{"rascunho":{}}})"));
       },
       false, false},
      {"of another version",
       [&](auto &storage) { expiring_entry::write(storage, kKey, data, now, 60'000, 2); }, false,
       true},
      {"unreadable text", [&](auto &storage) { storage.setItem(kKey, "{not json"); }, false, true},
  };
  for (const auto &c : cases) {
    // Each case starts from its own empty storage, so no case sees another's entry.
    velatto::platform::MemoryStorage storage;
    c.store(storage);
    EXPECT_EQ(expiring_entry::read(storage, kKey, now).has_value(), c.read) << c.name;
    EXPECT_EQ(storage.getItem(kKey).has_value(), c.keptInStorage) << c.name;
  }
}

// Four unusable copies: expired by 1 ms, version 2, not JSON, and a fresh envelope whose "itens"
// is a number instead of a list. Each leaves the reopened screen empty and silent.
TEST_F(DraftSaving, UnusableCopiesAreIgnoredWithoutANotice) {
  const QJsonObject data{{"rascunho", QJsonObject{{"modo", "link"}}}};
  const std::function<void(velatto::platform::MemoryStorage &, qint64)> copies[] = {
      [&](auto &storage, qint64 now) {
        expiring_entry::write(storage, kKey, data, now - 28'800'001, 28'800'000);
      },
      [&](auto &storage, qint64 now) {
        expiring_entry::write(storage, kKey, data, now, 60'000, 2);
      },
      [&](auto &storage, qint64) { storage.setItem(kKey, "{not json"); },
      [&](auto &storage, qint64 now) {
        // A well-formed, fresh envelope whose sale data does not have the expected shape.
        expiring_entry::write(storage, kKey, QJsonObject{{"rascunho", QJsonObject{{"itens", 3}}}},
                              now, 60'000);
      },
  };
  for (const auto &store : copies) {
    notifier_.toasts.clear();
    store(storage_, clock_.nowMs());
    const auto screen = reopen();
    EXPECT_EQ(screen->draft(), SaleDraft{});
    EXPECT_TRUE(notifier_.toasts.isEmpty());
    // The clean screen then drops whatever was left.
    EXPECT_FALSE(storage_.getItem(kKey));
  }
}

// The key needs both parts: an empty operator yields an empty key, and a copy is only restored for
// the exact tenant and operator that wrote it.
TEST_F(DraftSaving, TheCopyBelongsToOneTenantAndOneOperator) {
  EXPECT_EQ(DraftAutosave::storageKey("t1", "u1"), kKey);
  EXPECT_TRUE(DraftAutosave::storageKey("t1", "").isEmpty());

  screen().setIdentity(QStringLiteral("t1"), {});  // no operator yet: nothing is saved
  screen().open();
  addTickets(1);
  clock_.advance(1s);
  // Even a full second past the wait, nothing was written under any key.
  EXPECT_TRUE(storage_.keys().isEmpty());

  openAs();
  addTickets(1);
  clock_.advance(450ms);
  ASSERT_TRUE(storage_.getItem(kKey));
  EXPECT_EQ(reopen("t1", "u2")->draft(), SaleDraft{});
  EXPECT_EQ(reopen("t2", "u1")->draft(), SaleDraft{});
  EXPECT_EQ(reopen("t1", "u1")->draft().itens.size(), 1);
}

// Runs twice, once signing out (empty identity) and once switching to u2. Each time the screen is
// cleared and not dirty, nothing appears under u2's key, and u1's copy still restores on
// reopening.
TEST_F(DraftSaving, AnotherOperatorInTheSameWindowNeitherSeesNorInheritsTheSale) {
  const QString secondKey = QStringLiteral("velatto:draft:vendas-unificado:t1:u2");
  // Signed out, then another operator in: both switches drop the sale from the screen.
  const QList<QStringList> switches = {{"", ""}, {"t1", "u2"}};
  for (const auto &next : switches) {
    openAs();
    addTickets(2);
    const auto lines = screen().draft().itens.size();
    clock_.advance(450ms);
    ASSERT_TRUE(storage_.getItem(kKey));
    screen().setIdentity(next[0], next[1]);
    EXPECT_EQ(screen().draft(), SaleDraft{}) << next.join('/').toStdString();
    EXPECT_FALSE(screen().isDirty());
    // Well past the 450 ms wait, so a write under the new identity would have happened by now.
    clock_.advance(1s);
    EXPECT_FALSE(storage_.getItem(secondKey));
    // The first operator's copy stays theirs.
    EXPECT_EQ(reopen()->draft().itens.size(), lines);
  }
}

// Opening already filled with a lodging stay (check-in and check-out) is the screen's starting
// state, so it is neither dirty nor saved.
TEST_F(DraftSaving, AnUntouchedLodgingOpeningIsNotAChange) {
  screen().setPermissions(velatto::session::PermissionState::administrator());
  screen().setIdentity(QStringLiteral("t1"), QStringLiteral("u1"));
  screen().open({.lodging = true,
                 .checkin = QStringLiteral("2027-01-10"),
                 .checkout = QStringLiteral("2027-01-12")});
  clock_.advance(1s);
  EXPECT_FALSE(screen().isDirty());
  EXPECT_FALSE(screen().leaveGuardActive());
  EXPECT_FALSE(storage_.getItem(kKey));
}

// Marking saved deletes the copy at once. Neither the change still pending within the wait, later
// edits after the post-sale view, nor starting a new sale writes it again.
TEST_F(DraftSaving, NothingIsWrittenAfterTheSaleIsMarkedSaved) {
  openAs();
  addTickets(1);
  clock_.advance(450ms);
  ASSERT_TRUE(storage_.getItem(kKey));
  // This change is still inside the 450 ms wait when the sale is marked saved, and must not land
  // afterwards.
  addTickets(1);
  screen().markCurrentAsSaved();
  EXPECT_FALSE(storage_.getItem(kKey));
  clock_.advance(1s);
  EXPECT_FALSE(storage_.getItem(kKey));
  EXPECT_FALSE(screen().isDirty());

  screen().setPostSaleShown(true);
  screen().setCourtesyReason(QStringLiteral("muda algo"));
  clock_.advance(1s);
  EXPECT_FALSE(storage_.getItem(kKey));
  EXPECT_FALSE(screen().leaveGuardActive());

  ASSERT_TRUE(screen().newSale());
  clock_.advance(1s);
  EXPECT_FALSE(storage_.getItem(kKey));
  EXPECT_EQ(reopen()->draft(), SaleDraft{});
}

// Removing the only line brings the sale back to its clean state, which deletes the copy right
// away rather than after the wait.
TEST_F(DraftSaving, ReturningToTheCleanStateDeletesTheCopy) {
  openAs();
  const auto itemId = addTickets(1);
  clock_.advance(450ms);
  ASSERT_TRUE(storage_.getItem(kKey));
  ASSERT_TRUE(screen().removeLine(itemId));
  EXPECT_FALSE(storage_.getItem(kKey));
  EXPECT_FALSE(screen().isDirty());
}

// The guard stays up while finalizing even with the sale unchanged. It drops only once the sale is
// marked saved and the post-sale view is shown.
TEST_F(DraftSaving, TheGuardHoldsWhileASaleIsBeingFinalizedAndStandsDownAfterIt) {
  openAs();
  addTickets(1);
  EXPECT_TRUE(screen().leaveGuardActive());
  screen().setFinalizing(true);
  EXPECT_TRUE(screen().leaveGuardActive());  // leaving now would cut the writing short
  screen().setFinalizing(false);
  screen().markCurrentAsSaved();
  screen().setPostSaleShown(true);
  EXPECT_FALSE(screen().leaveGuardActive());
  screen().setFinalizing(true);
  // While finalizing, a line cannot be removed: removeLine returns false.
  EXPECT_FALSE(screen().removeLine(screen().draft().itens[0].itemId));
}
