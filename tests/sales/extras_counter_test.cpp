/*
 * Checks ExtrasCounter, which loads the selected day's combos, per-ticket add-on lists and
 * standalone add-ons over HTTP and applies the operator's choices to the SaleScreen draft.
 * ExtrasBackend answers by path suffix, counts reads per list and hands everything else to a
 * catalogue. The fixture builds the prices, screen and counter over one harness clock, notifier
 * and storage. Replies arrive asynchronously, so settle() pumps the event loop until no list is
 * loading, while timed effects (mandatory fees, sale cut-offs) follow clock advances. Results are
 * read from the counter's JSON snapshot and from the draft, and the last test drives the
 * registered commands.
 */
#include "app/sales/addons/extras_counter.h"
#include "app/sales/addons/addons_commands.h"
#include "app/sales/screen/sale_commands.h"
#include "app/sales/screen/sale_screen.h"
#include "catalogue_fixture.h"
#include "fake_notifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velatto;
using namespace velatto::sales;
using namespace catalogue_fixture;

namespace {

const QString kPassport = QStringLiteral("passaporte");
const QString kZip = QStringLiteral("tirolesa");

// Text that is not a JSON object yields an empty object.
QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The combos, ticket stock and add-ons of a tenant behind the scripted transport; everything
// else (fluctuation set-up) comes from a catalogue with none.
struct ExtrasBackend {
  QJsonArray combos;
  QHash<QString, int> ticketStock;          // by ticket type, for every day
  QHash<QString, QJsonArray> ticketAddons;  // get_adicionais_por_ingresso rows by ticket type
  QJsonArray standalone;                    // `adicionais` rows with their day's stock rows
  QSet<QString> failing;                    // "combos", "ticketAddons", "standalone"
  // Incremented before the failure check, so a failed read still counts; tests use it to show a
  // list is not fetched again.
  QMap<QString, int> reads;
  CatalogueBackend catalogue;

  // Each branch matches on the request path's ending, so the order matters only where one suffix
  // could end another path.
  velatto::backend::HttpReply answer(const velatto::backend::HttpRequest &request) {
    const QString path = request.url.path();
    const QUrlQuery query(request.url);
    const auto rows = [](const QJsonArray &array) {
      return velatto::testing::jsonReply(200, QJsonDocument(array).toJson(QJsonDocument::Compact));
    };
    const auto fail = [] { return velatto::testing::jsonReply(500, R"({"message":"falhou"})"); };
    if (path.endsWith("/combos")) {
      ++reads["combos"];
      return failing.contains("combos") ? fail() : rows(combos);
    }
    // Only the stock query selecting these columns is answered here; other availability reads fall
    // through to the catalogue. Each ticket type gets the same stock for every day.
    if (path.endsWith("/disponibilidade_ingresso") &&
        query.queryItemValue("select").startsWith("id,tipo_ingresso_id,estoque_disponivel")) {
      ++reads["stock"];
      QJsonArray out;
      for (auto it = ticketStock.cbegin(); it != ticketStock.cend(); ++it) {
        out.append(QJsonObject{{"id", "disp-" + it.key()},
                               {"tipo_ingresso_id", it.key()},
                               {"estoque_disponivel", it.value()}});
      }
      return rows(out);
    }
    if (path.endsWith("/rpc/get_adicionais_por_ingresso")) {
      ++reads["ticketAddons"];
      // The per-ticket list is chosen by the p_tipo_ingresso_id field of the JSON body; an unknown
      // type gets an empty list.
      const auto body = QJsonDocument::fromJson(request.body).object();
      if (failing.contains("ticketAddons")) return fail();
      return rows(ticketAddons.value(body.value("p_tipo_ingresso_id").toString()));
    }
    if (path.endsWith("/adicionais")) {
      ++reads["standalone"];
      return failing.contains("standalone") ? fail() : rows(standalone);
    }
    return catalogue.answer(request);
  }
};

// A screen opened for the tenant with every permission and the day after tomorrow selected (the
// wall clock of the harness is a fixed instant).
class ExtrasTest : public ::testing::Test {
 protected:
  // The initializers rely on declaration order: prices_ needs h_, screen_ needs notifier_ and
  // storage_, and extras_ needs prices_ and screen_, all declared before them below.
  ExtrasTest()
      : prices_(h_.sales(), h_.harness.clock),
        screen_({h_.harness.clock, notifier_, storage_, nullptr}),
        extras_({h_.sales(), h_.harness.clock, notifier_, prices_}, screen_) {
    // Every transport request from here on is answered by backend_.
    h_.harness.transport.setHandler(
        [this](const velatto::backend::HttpRequest &request) { return backend_.answer(request); });
    day_ = h_.day(2);
  }

  // Requests still on their way (a list a test left loading, an error report) must answer while
  // the objects that sent them are alive.
  ~ExtrasTest() override {
    // Settling first lets lists still loading finish, and the 20 ms pump then delivers any other
    // queued replies before the members are destroyed.
    settle();
    QDeadlineTimer deadline(20);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // Tenant and operator are set before open(), and selecting the day starts the day's loads, which
  // settle() waits for.
  void open() {
    screen_.setPermissions(velatto::session::PermissionState::administrator());
    screen_.setIdentity(kTenant, QStringLiteral("u1"));
    extras_.setTenant(kTenant);
    screen_.open();
    screen_.selectDay(day_);
    settle();
  }

  // Lets the lists' answers arrive.
  void settle() {
    // Loading while the combo list, the standalone list or any ticket group's list present in the
    // draft has not answered.
    const auto loading = [&] {
      if (extras_.combos().loading() || extras_.addons().standaloneLoading()) return true;
      for (const auto &group : ticketGroups(screen_.draft())) {
        const auto *list = extras_.addons().ticketList(group.key);
        if (list && list->loading) return true;
      }
      return false;
    };
    // The 2 s cap stops a list that never answers from hanging the run; the expectations then fail
    // instead.
    QDeadlineTimer deadline(2000);
    while (loading() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // A line of `quantity` tickets of a type on the selected day.
  QString addTickets(const QString &type, int quantity) {
    // Ticket stock is set high so it never limits the line; only the combo stock from the backend
    // matters below.
    TicketAddition addition;
    addition.ingresso.id = type;
    addition.ingresso.nome = type;
    addition.ingresso.data = day_;
    addition.ingresso.estoqueDisponivel = 1000;
    addition.lotes = {{LotOffer{QStringLiteral("lote-") + type, {}, 100}, quantity}};
    const QString id = screen_.addTicket(addition).itemIds.value(0);
    // A new ticket type opens a group whose add-on list starts loading, so the answer is awaited
    // before returning.
    settle();
    return id;
  }

  QJsonObject snapshot() { return extras_.snapshot(); }
  QJsonArray offers() { return snapshot().value("combos").toObject().value("ofertas").toArray(); }
  QJsonObject group(const QString &type) {
    for (const auto &value : snapshot().value("porIngresso").toArray()) {
      if (value.toObject().value("tipoIngressoId").toString() == type) return value.toObject();
    }
    return {};
  }
  QList<AddonSelection> chosen(const QString &type) {
    // Per-ticket choices are keyed by type and day joined with '|'.
    return screen_.draft().adicionaisPorIngresso.value(type + u'|' + day_);
  }
  int quantityOf(const QString &type, const QString &addon) {
    int total = 0;
    // Sums every line of the add-on, since it may appear in more than one line.
    for (const auto &line : chosen(type)) total += line.id == addon ? line.quantidade : 0;
    return total;
  }
  void advance(int ms) { h_.harness.clock.advance(std::chrono::milliseconds(ms)); }

  CatalogueHarness h_;
  ExtrasBackend backend_;
  platform::MemoryStorage storage_;
  FakeNotifier notifier_;
  FluctuationPrices prices_;
  SaleScreen screen_;
  ExtrasCounter extras_;
  QString day_;
};

// A combo of two passports (stock shared with the passport tickets) at a fixed price, at most
// 3 per sale, with a towel that comes with it.
const char *kFamilyCombo = R"({"id": "familia", "nome": "Família", "ativo": true,
    "tipo_desconto": "fixo", "preco_combo": 90, "preco_original": 100, "max_por_pedido": 3,
    "combo_itens": [
      {"id": "i1", "tipo_ingresso_id": "passaporte", "quantidade": 2, "preco_unitario": 50,
       "tipos_ingresso": {"nome": "Passaporte"}},
      {"id": "i2", "adicional_id": "toalha", "quantidade": 1, "preco_unitario": 10,
       "adicionais": {"nome": "Toalha"}}]})";

// A row without stock control; `cap` becomes quantidade_maxima and stays JSON null when not given.
QJsonObject addonRow(const char *id, const char *rule, double price, bool mandatory = false,
                     QJsonValue cap = QJsonValue()) {
  return QJsonObject{{"id", id},
                     {"nome", QString::fromLatin1(id)},
                     {"categoria", "conveniencia"},
                     {"preco", price},
                     {"regra_quantidade", rule},
                     {"quantidade_maxima", cap},
                     {"obrigatorio", mandatory},
                     {"controla_estoque", false},
                     {"estoque_disponivel", QJsonValue()},
                     {"disponibilidade_id", QJsonValue()}};
}

}  // namespace

// Combo limits, worked through: 7 passports at 2 per combo give 3, equal to max_por_pedido, so
// four steps up from 1 stop at 3 (3 × 90 = R$ 270). Adding 2 uses 4 passports (subtotal 180) and 2
// of the 3 per sale, leaving 3 stock and 1 combo. A second combo uses 6, and the 1 passport left
// is below 2, so the offer disappears.
TEST_F(ExtrasTest, CombosOfTheDayAreAddedWithinWhatTheCartLeaves) {
  backend_.combos = {json(kFamilyCombo)};
  backend_.ticketStock = {{kPassport, 7}};
  open();
  ASSERT_EQ(offers().size(), 1);
  auto card = offers()[0].toObject();
  // 7 passports make 3 combos, which is also the cap per sale.
  EXPECT_EQ(card.value("maximo").toInt(), 3);
  EXPECT_EQ(card.value("quantidade").toInt(), 1);

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(extras_.stepCombo("familia", 1));
  EXPECT_EQ(offers()[0].toObject().value("quantidade").toInt(), 3);  // never above the maximum
  EXPECT_EQ(offers()[0].toObject().value("precoTexto").toString(), QStringLiteral("R$ 270,00"));
  ASSERT_TRUE(extras_.stepCombo("familia", -1));

  const auto added = extras_.addCombo(day_, "familia");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->kind, ComboAdditionResult::Kind::Added);
  EXPECT_TRUE(notifier_.texts(platform::ToastKind::Success).contains("Família × 2 adicionado"));
  EXPECT_EQ(screen_.draft().itens.size(), 1);
  EXPECT_EQ(screen_.draft().itens[0].quantidade, 4);
  EXPECT_DOUBLE_EQ(screen_.totals().subtotal, 180);
  EXPECT_EQ(screen_.draft().adicionaisCombo.value(added->grupoId).size(), 1);

  // 3 passports are left and 1 combo of the 3 per sale: a second addition cannot oversell.
  card = offers()[0].toObject();
  EXPECT_EQ(card.value("maximo").toInt(), 1);
  EXPECT_EQ(card.value("quantidade").toInt(), 1);  // back to 1 after adding
  ASSERT_TRUE(extras_.addCombo(day_, "familia"));
  EXPECT_TRUE(offers().isEmpty());
  EXPECT_EQ(extras_.addCombo(day_, "familia").error(), ExtrasError::NotAllowed);
  // Tickets added on their own take from the same stock.
  screen_.removeCombo(screen_.draft().itens[1].combo->grupoId);
  addTickets(kPassport, 2);
  EXPECT_TRUE(offers().isEmpty());

  // The page acted on another day's list.
  EXPECT_EQ(extras_.addCombo(h_.day(3), "familia").error(), ExtrasError::StaleList);
  EXPECT_EQ(backend_.reads.value("combos"), 1);
}

// With 1 day of advance and an 18:00 cut-off, sales for the selected day close at 18:00 of the day
// before. The clock starts at 17:59, and a 60,000 ms advance reaches the cut-off. The counter
// announces the change on its own, and a late addition comes back as a Refused result rather than
// an error, with the cart unchanged.
TEST_F(ExtrasTest, ACombosCutoffTakesItOffTheListAtItsInstant) {
  auto combo = json(kFamilyCombo);
  combo.insert("dias_antecedencia_venda", 1);
  combo.insert("hora_corte_venda", "18:00:00");
  backend_.combos = {combo};
  backend_.ticketStock = {{kPassport, 50}};
  // 17:59 of the day before the selected day.
  const QDate before = QDate::fromString(day_, Qt::ISODate).addDays(-1);
  // Local time, so the cut-off hour is compared on the same clock the screen uses.
  h_.harness.clock.setNow(QDateTime(before, QTime(17, 59), Qt::LocalTime).toMSecsSinceEpoch());
  open();
  ASSERT_EQ(offers().size(), 1);
  int announced = 0;
  QObject::connect(&extras_, &ExtrasCounter::changed, [&] { ++announced; });
  advance(60'000);
  EXPECT_GT(announced, 0);
  EXPECT_TRUE(offers().isEmpty());
  const auto late = extras_.addCombo(day_, "familia");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->kind, ComboAdditionResult::Kind::Refused);
  EXPECT_EQ(late->message, kSalesClosed);
  EXPECT_TRUE(screen_.draft().itens.isEmpty());
}

// Rules, worked through: the mandatory per-person fee (5) joins at 4 × 5 = 20. The per-ticket
// locker (20, cap 2) toggles to min(4, 2) = 2 for 40. The free sunscreen (25) toggles to 1 and is
// stepped to 3 for 75. Total: 135.
TEST_F(ExtrasTest, TicketAddonsFollowTheirGroupAndLeaveWithIt) {
  backend_.ticketAddons[kPassport] = {
      addonRow("taxa", "por_pessoa", 5, true),
      addonRow("armario", "por_ingresso", 20, false, 2),
      addonRow("protetor", "livre", 25),
      addonRow("toalha", "livre", 10),
  };
  backend_.combos = {json(kFamilyCombo)};
  backend_.ticketStock = {{kPassport, 50}};
  open();
  const QString line = addTickets(kPassport, 4);
  EXPECT_EQ(backend_.reads.value("ticketAddons"), 1);
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 0);
  // The mandatory fee joins 100 ms after the list loads, one per person.
  advance(100);
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 4);
  // A mandatory add-on cannot be toggled off.
  EXPECT_EQ(extras_.toggleAddon(kPassport + u'|' + day_, "taxa").error(), ExtrasError::NotAllowed);

  // Per ticket, capped at 2 per sale; a free one with its stepper.
  const QString key = kPassport + u'|' + day_;
  ASSERT_TRUE(extras_.toggleAddon(key, "armario"));
  EXPECT_EQ(quantityOf(kPassport, "armario"), 2);
  ASSERT_TRUE(extras_.toggleAddon(key, "protetor"));
  ASSERT_TRUE(extras_.stepAddon(key, "protetor", 1, std::nullopt));
  ASSERT_TRUE(extras_.stepAddon(key, "protetor", 1, std::nullopt));
  EXPECT_EQ(quantityOf(kPassport, "protetor"), 3);
  EXPECT_DOUBLE_EQ(screen_.totals().addons, 20 + 40 + 75);
  EXPECT_EQ(group(kPassport).value("totalTexto").toString(), QStringLiteral("+ R$ 135,00"));

  // Fewer tickets: per-ticket quantities come down to the new maximum; the fee follows.
  screen_.adjustQuantity(line, -1);
  screen_.adjustQuantity(line, -1);
  screen_.adjustQuantity(line, -1);
  EXPECT_EQ(quantityOf(kPassport, "armario"), 1);
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 1);
  EXPECT_EQ(quantityOf(kPassport, "protetor"), 3);  // free quantity: no ticket rule
  // Back to 2 tickets, the fee rises to 2 but the locker is not raised again: 10 + 20 + 75 = 105.
  screen_.adjustQuantity(line, 1);
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 2);
  EXPECT_EQ(quantityOf(kPassport, "armario"), 1);
  EXPECT_DOUBLE_EQ(screen_.totals().addons, 10 + 20 + 75);

  // An add-on that comes with a combo in the cart is not offered per ticket, and leaves.
  ASSERT_TRUE(extras_.toggleAddon(key, "toalha"));
  // The combo brings its own towel, so the per-ticket towel is removed and its card hidden; the
  // combo's 2 passports join the group, making the fee 2 + 2 = 4.
  ASSERT_TRUE(extras_.addCombo(day_, "familia"));
  EXPECT_EQ(quantityOf(kPassport, "toalha"), 0);
  QStringList cards;
  for (const auto &card : group(kPassport).value("adicionais").toArray())
    cards << card.toObject().value("id").toString();
  EXPECT_EQ(cards, (QStringList{"taxa", "armario", "protetor"}));
  // The combo's tickets belong to the group: 2 + 2 persons.
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 4);

  // The group leaves: its list goes, and does not come back with the next line.
  screen_.removeCombo(screen_.draft().itens[1].combo->grupoId);
  // With the combo and the line gone the group is empty, and its list and choices are dropped, so
  // the next line reads the list again and starts without the earlier sunscreen.
  screen_.removeLine(line);
  EXPECT_TRUE(screen_.draft().adicionaisPorIngresso.isEmpty());
  addTickets(kPassport, 1);
  EXPECT_EQ(quantityOf(kPassport, "protetor"), 0);
  EXPECT_EQ(backend_.reads.value("ticketAddons"), 2);  // read again
  advance(100);
  EXPECT_EQ(quantityOf(kPassport, "taxa"), 1);
}

// One add-on with stock 3 appears in two groups' lists; choices in both draw on that one stock, so
// 2 + 1 exhausts it everywhere. An add-on with stock 0 under stock control is sold out.
TEST_F(ExtrasTest, StockLeftIsSharedByEveryListOfTheCart) {
  auto horse = addonRow("cavalo", "livre", 40);
  horse.insert("controla_estoque", true);
  horse.insert("estoque_disponivel", 3);
  horse.insert("disponibilidade_id", "disp-cavalo");
  backend_.ticketAddons[kPassport] = {horse};
  backend_.ticketAddons[kZip] = {horse};
  auto soldOut = addonRow("pipoca", "livre", 12);
  soldOut.insert("controla_estoque", true);
  soldOut.insert("estoque_disponivel", 0);
  backend_.ticketAddons[kZip].append(soldOut);
  open();
  addTickets(kPassport, 2);
  addTickets(kZip, 2);
  const QString passport = kPassport + u'|' + day_;
  const QString zip = kZip + u'|' + day_;
  ASSERT_TRUE(extras_.toggleAddon(passport, "cavalo"));
  ASSERT_TRUE(extras_.stepAddon(passport, "cavalo", 1, std::nullopt));
  ASSERT_TRUE(extras_.toggleAddon(zip, "cavalo"));
  // 2 + 1 of 3: nothing more anywhere.
  EXPECT_EQ(extras_.stepAddon(zip, "cavalo", 1, std::nullopt).error(), ExtrasError::NotAllowed);
  EXPECT_EQ(extras_.stepAddon(passport, "cavalo", 1, std::nullopt).error(),
            ExtrasError::NotAllowed);
  // Stock 0 is sold out, not unlimited.
  EXPECT_EQ(extras_.toggleAddon(zip, "pipoca").error(), ExtrasError::NotAllowed);
  const auto cards = group(kZip).value("adicionais").toArray();
  // The sold-out add-on is the second card of the zip-line list, after the shared one.
  EXPECT_TRUE(cards[1].toObject().value("esgotado").toBool());
}

// A per-order add-on allows one at most and is dated with the selected day, adding 35 to the
// subtotal. setLabels trims its arguments, and the title uses the plural one. Changing day drops
// these choices with an info toast and reads the list again.
TEST_F(ExtrasTest, StandaloneAddonsBelongToTheSelectedDay) {
  backend_.standalone = {json(R"({"id": "fotos", "nome": "Fotos", "preco": 35,
      "regra_quantidade": "por_pedido", "ativo": true})")};
  open();
  ASSERT_TRUE(extras_.toggleAddon(ExtrasCounter::kStandaloneList, "fotos"));
  ASSERT_EQ(screen_.draft().adicionaisAvulsos.size(), 1);
  EXPECT_EQ(screen_.draft().adicionaisAvulsos[0].data_uso, day_);
  EXPECT_DOUBLE_EQ(screen_.totals().subtotal, 35);
  // Per order: one at most.
  EXPECT_EQ(extras_.stepAddon(ExtrasCounter::kStandaloneList, "fotos", 1, std::nullopt).error(),
            ExtrasError::NotAllowed);
  EXPECT_EQ(snapshot().value("avulsos").toObject().value("titulo").toString(),
            QStringLiteral("Adicionais avulsos"));
  extras_.setLabels(QStringLiteral(" Extra "), QStringLiteral(" Extras "));
  EXPECT_EQ(snapshot().value("avulsos").toObject().value("titulo").toString(),
            QStringLiteral("Extras avulsos"));

  screen_.selectDay(h_.day(3));
  settle();
  EXPECT_TRUE(screen_.draft().adicionaisAvulsos.isEmpty());
  EXPECT_TRUE(notifier_.texts(platform::ToastKind::Info)
                  .contains("Os adicionais avulsos de outra data saíram do carrinho."));
  EXPECT_EQ(backend_.reads.value("standalone"), 2);
  // A list of another day cannot be acted on while the new one loads.
  h_.harness.transport.deferred = true;
  screen_.selectDay(h_.day(4));
  EXPECT_EQ(extras_.toggleAddon(ExtrasCounter::kStandaloneList, "fotos").error(),
            ExtrasError::StaleList);
}

// Tier pricing for category "c": quantity 1 costs 50, and 2 or more resolves to 0. The first step
// is accepted. The second is refused, leaving the quantity at 1, with an error toast and an
// inconsistency line on the console. An unknown category is NotFound, and a plain toggle of this
// add-on is refused.
TEST_F(ExtrasTest, AnUnpricedChoiceIsReportedAndLeftAsItWas) {
  auto boia = addonRow("boia", "livre", 0);
  boia.insert("precos_faixa", json(R"({"categorias": [{"id": "c", "nome": "Única", "faixas": [
      {"preco": 50, "qtd_min": 1, "qtd_max": 1}, {"preco": 0, "qtd_min": 2}]}]})"));
  backend_.ticketAddons[kPassport] = {boia};
  open();
  addTickets(kPassport, 1);
  const QString key = kPassport + u'|' + day_;
  ASSERT_TRUE(extras_.stepAddon(key, "boia", 1, QStringLiteral("c")));
  EXPECT_EQ(quantityOf(kPassport, "boia"), 1);
  ASSERT_TRUE(extras_.stepAddon(key, "boia", 1, QStringLiteral("c")));
  EXPECT_EQ(quantityOf(kPassport, "boia"), 1);
  EXPECT_TRUE(notifier_.texts(platform::ToastKind::Error)
                  .contains("Preço indisponível para \"boia\": faixa cadastrada sem valor"));
  EXPECT_TRUE(
      h_.harness.console.joined().contains("[INCONSISTÊNCIA] adicional.preco_nao_resolvido"));
  EXPECT_EQ(extras_.stepAddon(key, "boia", 1, QStringLiteral("outra")).error(),
            ExtrasError::NotFound);
  EXPECT_EQ(extras_.toggleAddon(key, "boia").error(), ExtrasError::NotAllowed);
}

// Every list read fails: all lists come back empty and not loading, and each failure is sent to
// the log_audit endpoint with its action name.
TEST_F(ExtrasTest, FailedReadsListNothingAndAreReported) {
  backend_.failing = {"combos", "ticketAddons", "standalone"};
  backend_.combos = {json(kFamilyCombo)};
  backend_.ticketStock = {{kPassport, 50}};
  open();
  addTickets(kPassport, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(offers().isEmpty());
  EXPECT_TRUE(group(kPassport).value("adicionais").toArray().isEmpty());
  EXPECT_FALSE(group(kPassport).value("carregando").toBool());
  EXPECT_TRUE(snapshot().value("avulsos").toObject().value("adicionais").toArray().isEmpty());
  const QString audit = QStringLiteral("/rest/v1/rpc/log_audit");
  QStringList actions;
  for (const auto &request : h_.harness.transport.toPath(audit))
    actions << QJsonDocument::fromJson(request.body).object().value("p_action").toString();
  EXPECT_TRUE(actions.contains("get_adicionais_por_ingresso"));
  EXPECT_TRUE(actions.contains("adicionais_avulsos.load"));
}

TEST_F(ExtrasTest, CommandsTakeIdsAndStepsOnly) {
  backend_.combos = {json(kFamilyCombo)};
  backend_.ticketStock = {{kPassport, 50}};
  open();
  platform::CommandRegistry registry;
  platform::SnapshotChannel snapshots(registry);
  registerSaleCommands(registry, snapshots, screen_);
  registerAddonsCommands(registry, snapshots, extras_);
  const auto call = [&](const char *name, const char *args) {
    // Waits for the command's coroutine result, so each call below completes before the next.
    return QCoro::waitFor(registry.invoke(QString::fromLatin1(name), json(args)));
  };
  // Each argument set breaks the expected shape: a step of 2, a date not in ISO form, a toggle
  // without adicionalId, and a numeric categoriaId. All must be rejected as argumento_invalido.
  for (const auto &[name, args] : std::initializer_list<std::pair<const char *, const char *>>{
           {"combos.step", R"({"comboId": "familia", "passo": 2})"},
           {"combos.add", R"({"data": "14/03/2026", "comboId": "familia"})"},
           {"addons.toggle", R"({"lista": "avulsos"})"},
           {"addons.step",
            R"({"lista": "avulsos", "adicionalId": "x", "passo": 1, "categoriaId": 3})"}}) {
    const auto result = call(name, args);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().code, QStringLiteral("argumento_invalido")) << name;
  }
  // The commands that took prices from the page are gone.
  for (const char *gone : {"sale.addCombo", "sale.setTicketAddons", "sale.setStandaloneAddons"})
    EXPECT_FALSE(registry.contains(QString::fromLatin1(gone))) << gone;

  // The same addition with the ISO day of the selected list is accepted, while an unknown combo id
  // yields nao_encontrado.
  const QString args = QStringLiteral(R"({"data": "%1", "comboId": "familia"})").arg(day_);
  const auto added = QCoro::waitFor(registry.invoke("combos.add", json(args.toUtf8().constData())));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->toObject().value("status").toString(), QStringLiteral("adicionado"));
  EXPECT_EQ(call("combos.step", R"({"comboId": "nenhum", "passo": 1})").error().code,
            QStringLiteral("nao_encontrado"));
}
