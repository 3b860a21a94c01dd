/*
 * Checks the participant rules of a sale draft: which form fields a ticket line asks for, when a
 * person counts as complete, and how a roster counts complete people. formFields returns three
 * default fields, or the line's own form sorted by order. A Roster is built from a draft and a
 * fixed today, then answers questions per person and as totals. addCombo fills a draft from a
 * combo offer for the single-code case.
 */
#include "app/sales/draft/participants.h"
#include "app/sales/draft/combo_addition.h"
#include "sale_fixtures.h"

#include <gtest/gtest.h>

using namespace velatto::sales;
using namespace sale_fixtures;

namespace {

// A fixed today keeps the age cases stable, because each birth date below is placed relative to
// it.
const QDate kToday(2025, 12, 6);

FormField field(const QString &id, const QString &type, bool required, double order) {
  FormField made;
  made.id = id;
  made.tipo = type;
  made.label = id;
  made.obrigatorio = required;
  made.ordem = order;
  return made;
}

}  // namespace

TEST(Participants, TicketTypesWithoutAFormAskNameAndBirthDateAndOptionallyCpf) {
  TicketLine line;
  const auto fields = participants::formFields(line);
  ASSERT_EQ(fields.size(), 3);
  EXPECT_EQ(fields[0].label, QStringLiteral("Nome Completo"));
  EXPECT_TRUE(fields[0].obrigatorio);
  EXPECT_EQ(fields[1].label, QStringLiteral("Data de Aniversário"));
  EXPECT_TRUE(fields[1].obrigatorio);
  EXPECT_EQ(fields[2].label, QStringLiteral("CPF"));
  EXPECT_FALSE(fields[2].obrigatorio);

  // Custom fields come back sorted by ordem (1, 2, 5), not in the order given.
  line.formConfig =
      ParticipantForm{{field("cidade", "texto", true, 5), field("nome", "nome", true, 1),
                       field("tam", "radio", false, 2)}};
  const auto sorted = participants::formFields(line);
  EXPECT_EQ(sorted[0].id, QStringLiteral("nome"));
  EXPECT_EQ(sorted[2].id, QStringLiteral("cidade"));
}

TEST(Participants, CompletenessFollowsTheRequiredFieldsAndTheCpfAgeExemption) {
  struct Case {
    const char *name;
    std::optional<QString> birthDate;
    std::optional<QString> cpf;
    QString city;
    bool complete;
  };
  // With cpfOpcionalIdadeMax at 12, a person aged 12 or younger may skip the required CPF. Ages
  // are taken at kToday, so a 13th birthday the day before already requires a CPF and one the day
  // after does not.
  const Case cases[] = {
      {"five years old needs no CPF", "2020-06-01", {}, "Rio", true},
      {"turned 13 yesterday needs it", "2012-12-05", {}, "Rio", false},
      {"twelve until the birthday", "2012-12-07", {}, "Rio", true},
      {"no birth date: CPF required", {}, {}, "Rio", false},
      {"invalid birth date: CPF required", "2020-02-30", {}, "Rio", false},
      {"adult with CPF", "1990-01-01", "12345678909", "Rio", true},
      {"blank extra answer", "2020-06-01", {}, "   ", false},
  };
  // The cases that pass show that a required field of an unknown type such as "assinatura" does
  // not block completeness. The last case shows that an answer made only of spaces counts as
  // missing.
  for (const auto &c : cases) {
    SaleDraft draft;
    auto &line = addLine(draft, "a", 10);
    line.cpfOpcionalIdadeMax = 12;
    line.formConfig =
        ParticipantForm{{field("nome", "nome", true, 0), field("nasc", "data", true, 1),
                         field("cpf", "cpf", true, 2), field("cidade", "texto", true, 3),
                         field("futuro", "assinatura", true, 4)}};
    auto &person = draft.pessoas[0];
    person.nome = QStringLiteral("Lia");
    person.dataNascimento = c.birthDate;
    person.cpf = c.cpf;
    person.camposAdicionais.insert("cidade", c.city);
    const participants::Roster roster(draft, kToday);
    EXPECT_EQ(roster.isComplete(person), c.complete) << c.name;
  }
}

TEST(Participants, OnlyTheFirstPersonOfASingleQrComboMustBeFilled) {
  ComboOffer offer;
  offer.comboId = QStringLiteral("c");
  offer.comboNome = QStringLiteral("Casal");
  offer.modoQrcode = QrMode::Unico;
  ComboItem first;
  first.id = QStringLiteral("i1");
  first.tipoIngressoId = QStringLiteral("t1");
  first.quantidade = 2;
  ComboItem second = first;
  second.id = QStringLiteral("i2");
  second.tipoIngressoId = QStringLiteral("t2");
  offer.itens = {first, second};
  offer.precoCombo = 50;

  SaleDraft draft;
  // Two combo items of two people each make four people for one combo.
  addCombo(draft, offer, 1, QStringLiteral("2025-12-20"));
  ASSERT_EQ(draft.pessoas.size(), 4);
  participants::Roster roster(draft, kToday);
  EXPECT_TRUE(roster.isHolder(draft.pessoas[0]));
  for (int i = 1; i < 4; ++i) {
    EXPECT_FALSE(roster.isHolder(draft.pessoas[i])) << i;
    EXPECT_TRUE(roster.isComplete(draft.pessoas[i])) << i;
    // A field required of the holder is not required of the others.
    EXPECT_FALSE(roster.isRequired(participants::formFields(draft.itens[0])[0], draft.pessoas[i]));
  }
  EXPECT_FALSE(roster.isComplete(draft.pessoas[0]));
  // Only the holder is incomplete, so 3 of the 4 count as complete.
  EXPECT_EQ(roster.complete(), 3);
  EXPECT_EQ(roster.total(), 4);
}

TEST(Participants, CollectionModesOtherThanMandatoryAreAlwaysComplete) {
  SaleDraft draft;
  addLine(draft, "later", 10, 2).modoColetaParticipantes = CollectionMode::PosPagamento;
  addLine(draft, "optional", 10, 1).modoColetaParticipantes = CollectionMode::Opcional;
  addLine(draft, "counter", 10, 3);
  // Post-payment and optional lines count as complete, giving 2 + 1 of 6. The three people of the
  // mandatory line do not.
  const participants::Roster roster(draft, kToday);
  EXPECT_EQ(roster.total(), 6);
  EXPECT_EQ(roster.complete(), 3);
  EXPECT_FALSE(roster.allComplete());
  // The notice takes the number still missing, here 6 − 3 = 3.
  EXPECT_EQ(participants::incompleteNotice(roster.total() - roster.complete()),
            QStringLiteral("Preencha o nome das 3 pessoas restantes antes de finalizar."));
}
