#pragma once

#include "app/platform/key_value_storage.h"
#include "app/sales/screen/sale_screen.h"
#include "fake_notifier.h"
#include "fake_pricer.h"
#include "manual_clock.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

// A sales screen on a manual clock, in-memory session storage and a recording notifier, opened
// for tenant "t1" and operator "u1" with every permission.
class ScreenTest : public ::testing::Test {
 protected:
  // With `withEngine` the screen prices its lines with `pricer_`; without, it has no engine.
  explicit ScreenTest(bool withEngine = false)
      : pricer_(clock_),
        screen_(std::make_unique<velatto::sales::SaleScreen>(velatto::sales::SaleScreen::Services{
            clock_, notifier_, storage_, withEngine ? &pricer_ : nullptr})) {}

  velatto::sales::SaleScreen &screen() { return *screen_; }

  void openAs(const QString &tenant = QStringLiteral("t1"),
              const QString &user = QStringLiteral("u1"),
              const velatto::session::PermissionState &permissions =
                  velatto::session::PermissionState::administrator()) {
    screen_->setPermissions(permissions);
    screen_->setIdentity(tenant, user);
    screen_->open();
  }

  // A line of a ticket on the selected day, added through the screen.
  QString addTickets(int quantity, double price = 50) {
    velatto::sales::TicketAddition addition;
    addition.ingresso.id = QStringLiteral("tipo-a");
    addition.ingresso.nome = QStringLiteral("Inteira");
    addition.ingresso.data = screen_->selectedDay();
    addition.ingresso.estoqueDisponivel = 1000;
    addition.lotes = {{velatto::sales::LotOffer{QStringLiteral("l1"), {}, price}, quantity}};
    const auto result = screen_->addTicket(addition);
    return result.itemIds.value(0);
  }

  velatto::platform::ManualClock clock_;
  velatto::platform::MemoryStorage storage_;
  FakeNotifier notifier_;
  FakePricer pricer_;
  std::unique_ptr<velatto::sales::SaleScreen> screen_;
};
