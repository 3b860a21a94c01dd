/*
 * Checks the sales screen's customer rules through free functions and two stateful form objects,
 * pinning exact user-facing messages, masks and lookups. Validators return an empty optional for
 * acceptable input and a message otherwise, and text() folds both into one comparable string.
 * EmailField is driven the way an operator would drive it: type, leave, then answer a suggestion
 * or a confirmation, with the snapshot read after each step. NewCustomerForm is filled one field
 * at a time, and checkNewCustomer must report only the first failing field in a fixed order, so
 * reordering its checks changes every later expectation.
 */
#include "app/sales/customer/birth_date.h"
#include "app/sales/customer/countries.h"
#include "app/sales/customer/cpf_rule.h"
#include "app/sales/customer/customer_matching.h"
#include "app/sales/customer/customer_record.h"
#include "app/sales/customer/email_field.h"
#include "app/sales/customer/email_rules.h"
#include "app/sales/customer/foreign_document.h"
#include "app/sales/customer/new_customer_form.h"
#include "app/sales/customer/phone_rules.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace velatto::sales;

namespace {

// Maps an acceptable result (an empty optional) to the literal "ok", so valid and invalid cases
// share one table of expected strings; a real message reading "ok" could not be told apart from
// success.
QString text(const std::optional<QString> &problem) {
  return problem.value_or(QStringLiteral("ok"));
}

}  // namespace

// The valid cases follow the CPF check-digit scheme. For 529.982.247, weights 10 down to 2 sum to
// 295, and 295 mod 11 is 9, so the first digit is 11-9=2. With that 2 appended and weights 11 down
// to 2, the sum is 347, remainder 6, so the second digit is 5. Non-digits are stripped first,
// which is why "abc" counts as empty and punctuation never affects the length check.
TEST(CustomerRules, Cpf) {
  const std::pair<const char *, const char *> cases[] = {
      {"529.982.247-25", "ok"},
      {"12345678909", "ok"},
      {"", "CPF é obrigatório"},
      {"abc", "CPF é obrigatório"},
      {"123.456.789-0", "CPF deve ter 11 dígitos"},
      {"123456789012", "CPF deve ter 11 dígitos"},
      {"111.111.111-11", "CPF inválido (todos os dígitos são iguais)"},
      {"529.982.247-24", "CPF inválido (dígitos verificadores incorretos)"},
      {"529.982.247-15", "CPF inválido (dígitos verificadores incorretos)"},
      // A remainder of 0 or 1 gives the check digit 0.
      {"98765432100", "ok"},
  };
  for (const auto &[typed, expected] : cases)
    EXPECT_EQ(text(cpfProblem(typed)), QString::fromUtf8(expected)) << typed;
  // The mask inserts separators as digits arrive and drops everything past the eleventh digit, as
  // the second call shows.
  EXPECT_EQ(maskCpf("5299"), "529.9");
  EXPECT_EQ(maskCpf("5299822472599"), "529.982.247-25");
}

// Documents are trimmed before they are checked. Letters, digits, inner spaces and inner hyphens
// pass, but a leading hyphen or a dot is refused. Four characters is too short here and twenty-one
// is too long.
TEST(CustomerRules, ForeignDocuments) {
  const std::pair<const char *, const char *> cases[] = {
      {"  cb 123456 ", "ok"},
      {"AB-12345", "ok"},
      {"   ", "Número do documento é obrigatório"},
      {"AB12", "Número do documento muito curto"},
      {"ABCDEFGHIJ0123456789X", "Número do documento muito longo"},
      {"-AB12345", "Use apenas letras, números e hífen"},
      {"AB.12345", "Use apenas letras, números e hífen"},
  };
  for (const auto &[typed, expected] : cases)
    EXPECT_EQ(text(documentProblem(typed)), QString::fromUtf8(expected)) << typed;
  // Normalization trims the text, upper-cases it and collapses each run of spaces or tabs into a
  // single space.
  EXPECT_EQ(normalizeDocument("  cb  12\t3456 x "), "CB 12 3456 X");
}

// The syntax table accepts surrounding spaces and mixed case. It rejects doubled at-signs or dots,
// a dot at either end of the local part, a one-letter top-level label, a domain label starting
// with a hyphen, inner spaces and a trailing dot.
TEST(CustomerRules, EmailSyntaxSuggestionAndConfirmation) {
  const std::pair<const char *, bool> syntax[] = {
      {" Ana.Souza+pdv@Gmail.com ", true},
      {"ana@parque-demo.com.br", true},
      {"ana@@gmail.com", false},
      {"ana..souza@gmail.com", false},
      {".ana@gmail.com", false},
      {"ana.@gmail.com", false},
      {"ana@gmail.c", false},
      {"ana@-gmail.com", false},
      {"ana souza@gmail.com", false},
      {"ana@gmail.com.", false},
  };
  for (const auto &[email, valid] : syntax) EXPECT_EQ(emailSyntaxValid(email), valid) << email;

  // A suggestion is offered only for a near-miss of a listed domain; an exact match or an
  // unrelated domain yields none.
  EXPECT_EQ(suggestedDomain("gmial.com"), QStringLiteral("gmail.com"));
  EXPECT_EQ(suggestedDomain("hotmal.com"), QStringLiteral("hotmail.com"));
  EXPECT_EQ(suggestedDomain("gmail.com"), std::nullopt);
  EXPECT_EQ(suggestedDomain("parquedemo.com.br"), std::nullopt);
  // These counts pin the size of both domain lists, so adding or removing a domain means updating
  // them.
  EXPECT_EQ(commonWebmailDomains().size(), 9);
  EXPECT_EQ(wellKnownEmailDomains().size(), 32);
  // Confirmation is asked only for a domain that is neither well known nor close enough to a known
  // one to get a suggestion.
  EXPECT_FALSE(domainNeedsConfirmation("gmial.com"));  // the suggestion is enough
  EXPECT_FALSE(domainNeedsConfirmation("usp.br"));
  EXPECT_TRUE(domainNeedsConfirmation("parquedemo.com.br"));

  // Messages wait for the field to be left; the suggestion keeps the part before "@".
  EmailField field(true);
  // The constructor flag makes this field required; the one built with false below is valid while
  // empty. No suggestion appears until leave() runs, and leave() returns the domain it wants the
  // caller to check.
  field.type("ana@gmial.com");
  EXPECT_TRUE(field.snapshot().value("sugestao").isNull());
  EXPECT_EQ(field.leave(), QStringLiteral("gmial.com"));
  EXPECT_EQ(field.snapshot().value("sugestao").toString(), "@gmail.com");
  field.dismissSuggestion();
  EXPECT_TRUE(field.snapshot().value("sugestao").isNull());
  field.type("ana@gmial.com");  // typing brings it back
  EXPECT_EQ(field.snapshot().value("sugestao").toString(), "@gmail.com");
  // acceptSuggestion() reports whether it replaced anything. The corrected address then passes
  // validation without the field being left again.
  ASSERT_TRUE(field.acceptSuggestion());
  EXPECT_EQ(field.text(), "ana@gmail.com");
  EXPECT_TRUE(field.valid());

  // An uncommon domain is valid only once typed again; the domain warning does not block.
  field.type("ana@parquedemo.com.br");
  EXPECT_EQ(field.leave(), QStringLiteral("parquedemo.com.br"));
  EXPECT_EQ(field.leave(), std::nullopt);  // the same domain is asked about once
  EXPECT_FALSE(field.valid());
  // The "confirmar" flag in the snapshot tells the page to show the confirmation box while
  // confirmation is pending.
  EXPECT_TRUE(field.snapshot().value("confirmar").toBool());
  // The comparison trims and ignores case, so here only the shorter domain makes the two addresses
  // differ.
  field.typeConfirmation("ANA@parquedemo.com");
  EXPECT_EQ(field.snapshot().value("confirmacaoErro").toString(), "Os e-mails não são iguais");
  field.typeConfirmation(" ana@PARQUEDEMO.com.br ");
  EXPECT_TRUE(field.valid());
  // setDomainAnswer takes the domain and whether it receives mail. A false answer produces the
  // "aviso" text naming that domain.
  field.setDomainAnswer("parquedemo.com.br", false);
  EXPECT_EQ(field.snapshot().value("aviso").toString(),
            "O domínio @parquedemo.com.br não recebe e-mails. Confira o endereço.");
  EXPECT_TRUE(field.valid());

  // For an optional field, empty is valid. Text that is not an address fails once the field is
  // left and shows the generic "erro" message.
  EmailField optional(false);
  EXPECT_TRUE(optional.valid());
  optional.type("nada");
  optional.leave();
  EXPECT_FALSE(optional.valid());
  EXPECT_EQ(optional.snapshot().value("erro").toString(), "E-mail inválido");
}

// whatsappProblem takes a country code, and an empty code is read as Brazil. There, nine digits
// are rejected because the area code is missing. Abroad, the accepted lengths depend on the
// country.
TEST(CustomerRules, PhonesByCountry) {
  struct Case {
    const char *typed;
    const char *country;
    const char *expected;
  };
  const Case whatsapp[] = {
      {"(11) 9 8765-4321", "BR", "ok"},
      {"1133334444", "", "ok"},
      {"", "BR", "WhatsApp é obrigatório"},
      {"987654321", "BR", "WhatsApp inválido"},  // 9 digits: no area code
      {"912345678", "PT", "ok"},                 // 6 or more digits abroad
      {"91234", "PT", "WhatsApp inválido"},
      {"9123456789012", "PT", "WhatsApp inválido"},  // longer than Portugal's plan allows
      {"2025550123", "US", "ok"},
  };
  for (const auto &c : whatsapp) {
    EXPECT_EQ(text(whatsappProblem(c.typed, c.country)), QString::fromUtf8(c.expected))
        << c.typed << " " << c.country;
  }
  // phoneProblem applies Brazilian rules only. After punctuation is stripped it needs 10 to 11
  // digits and an area code from 11 to 99, and an eleven-digit number must have a 9 right after
  // the area code.
  const std::pair<const char *, const char *> phone[] = {
      {"(11) 98765-4321", "ok"},
      {"1133334444", "ok"},
      {"", "Telefone é obrigatório"},
      {"113333444", "Telefone deve ter pelo menos 10 dígitos (com DDD)"},
      {"119876543210", "Telefone deve ter no máximo 11 dígitos"},
      {"0998765432", "DDD inválido (deve estar entre 11 e 99)"},
      {"11887654321", "Celular deve começar com 9 após o DDD"},
  };
  for (const auto &[typed, expected] : phone)
    EXPECT_EQ(text(phoneProblem(typed)), QString::fromUtf8(expected)) << typed;

  // maskWhatsapp groups digits as they arrive: two digits stay bare, then the area code gets
  // parentheses, and the full eleven digits split into 9, four and four. formatPhone splits a
  // ten-digit number four and four and an eleven-digit one five and four.
  EXPECT_EQ(maskWhatsapp("11"), "11");
  EXPECT_EQ(maskWhatsapp("1198765"), "(11) 98765");
  EXPECT_EQ(maskWhatsapp("11987654321"), "(11) 9 8765-4321");
  EXPECT_EQ(formatPhone("113333"), "(11) 3333");
  EXPECT_EQ(formatPhone("1133334444"), "(11) 3333-4444");
  EXPECT_EQ(formatPhone("11987654321"), "(11) 98765-4321");
  // Foreign numbers are grouped by country; this nine-digit Portuguese number comes out in threes.
  EXPECT_EQ(formatForeignPhone("912345678", "PT"), "912 345 678");
}

// parseTypedDate accepts only zero-padded DD/MM/YYYY that names a real calendar day, so day 31 of
// February and single-digit fields yield no date. Age counts completed years on the given day, and
// a birth date after that day gives 0.
TEST(CustomerRules, AgeInWholeYearsOnTheLocalDay) {
  const QDate today(2026, 12, 14);
  struct Case {
    const char *typed;
    std::optional<int> age;
  };
  const Case cases[] = {
      {"14/12/2008", 18},         {"15/12/2008", 17},  // the day before the 18th birthday
      {"29/02/2008", 18},         {"31/02/2000", std::nullopt},
      {"15/12/2026", 0},  // a day in the future is 0, never negative
      {"1/2/2000", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto birth = parseTypedDate(c.typed);
    // A case whose parse outcome differs stops here, so ageInYears is only reached with real
    // dates.
    ASSERT_EQ(birth.has_value(), c.age.has_value()) << c.typed;
    if (birth) {
      EXPECT_EQ(ageInYears(*birth, today), *c.age) << c.typed;
    }
  }
  // maskTypedDate keeps eight digits and inserts slashes. isoFromTypedDate returns an empty string
  // for an incomplete date rather than a partial one.
  EXPECT_EQ(maskTypedDate("1412200899"), "14/12/2008");
  EXPECT_EQ(isoFromTypedDate("14/12/2008"), "2008-12-14");
  EXPECT_EQ(isoFromTypedDate("14/12"), "");
}

TEST(CustomerRules, CountriesFromIcuAndLibphonenumber) {
  const auto &all = countries();
  // The list is expected to hold every region, more than 200 entries, ordered by Portuguese name.
  ASSERT_GT(all.size(), 200);
  const auto ddi = [](const char *code) { return callingCodeOf(QString::fromLatin1(code)); };
  // Calling codes can be shared, as US with CA and KZ with RU show, and an unknown region falls
  // back to 55, the code BR returns.
  EXPECT_EQ(ddi("BR"), 55);
  EXPECT_EQ(ddi("US"), 1);
  EXPECT_EQ(ddi("CA"), 1);
  EXPECT_EQ(ddi("KZ"), 7);
  EXPECT_EQ(ddi("RU"), 7);
  EXPECT_EQ(ddi("VA"), 39);
  EXPECT_EQ(ddi("ZZ"), 55);  // unknown
  EXPECT_EQ(countryName("DE"), "Alemanha");
  // pt-BR collation: accented initials sort with their letter.
  qsizetype africa = -1;
  qsizetype albania = -1;
  qsizetype austria = -1;
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (all[i].code == u"ZA") africa = i;
    if (all[i].code == u"AL") albania = i;
    if (all[i].code == u"AT") austria = i;
  }
  EXPECT_LT(africa, albania);   // "África do Sul" before "Albânia"
  EXPECT_LT(albania, austria);  // "Albânia" before "Áustria"

  // Reduces a result list to its region codes so results can be compared as string lists.
  const auto codes = [](const QList<Country> &list) {
    QStringList out;
    for (const auto &c : list) out << c.code;
    return out;
  };
  // Search matches partial names regardless of accents or case, region codes and calling codes.
  // "+351" returns exactly PT, while a bare 7 returns every region sharing that code.
  EXPECT_TRUE(codes(searchCountries("alema")).contains("DE"));
  EXPECT_TRUE(codes(searchCountries("austria")).contains("AT"));  // accents ignored
  EXPECT_TRUE(codes(searchCountries("pt")).contains("PT"));
  EXPECT_EQ(codes(searchCountries("+351")), QStringList{"PT"});
  const auto sevens = codes(searchCountries("7"));
  EXPECT_TRUE(sevens.contains("KZ") && sevens.contains("RU"));
}

// matchCustomers takes raw rows whose name may sit under nome or nome_completo, and it ignores
// case and accents. A row without an id never comes back, which is why the id-less row is absent
// for "Joã" although its name also matches. Results keep the input order.
TEST(CustomerRules, FallbackMatchingIgnoresAccentsAndTakesCpfDigits) {
  const auto row = [](const char *id, const char *nome, const char *email, const char *cpf) {
    return QJsonObject{{"id", id}, {"nome", nome}, {"email", email}, {"cpf", cpf}};
  };
  const QJsonArray rows{row("1", "JOAO PEREIRA", "jp@x.com", "98765432100"),
                        row("2", "João da Silva", "js@x.com", "12345678909"),
                        QJsonObject{{"id", "3"},
                                    {"nome_completo", "Ana Lúcia"},
                                    {"email", "Ana.Lucia@X.com"},
                                    {"cpf", "11144477735"}},
                        row("", "Joana sem id", "", ""),
                        row("4", "Bruno", "bruno1-2@x.com", "39053344705")};
  const auto ids = [&](const QString &term) {
    QStringList out;
    for (const auto &customer : matchCustomers(rows, term)) out << customer.value("id").toString();
    return out;
  };
  EXPECT_EQ(ids("Joã"), (QStringList{"1", "2"}));
  EXPECT_EQ(ids("lucia"), QStringList{"3"});
  EXPECT_EQ(ids("ana.lucia@x"), QStringList{"3"});
  // Punctuated or spaced terms are reduced to digits for CPF matching, so "123.456" finds id 2 and
  // the spaced digits find id 3. With only two digits, as in "1-2", the match comes from the
  // e-mail of id 4.
  EXPECT_EQ(ids("123.456"), QStringList{"2"});
  EXPECT_EQ(ids("1-2"), QStringList{"4"});  // two digits: names and e-mails only
  EXPECT_EQ(ids(" 444 777 "), QStringList{"3"});
}

// customerFromRow reshapes a flat row into an object with user_metadata. It renames nome_completo
// to nome and whatsapp to telefone, fills absent address fields with empty strings, and leaves
// pais and tipo_documento out when the row lacks them.
TEST(CustomerRules, RecordsAndTheDataAPaymentLinkNeeds) {
  const QJsonObject row{{"id", "c1"},           {"nome_completo", "Ana Souza"},
                        {"email", "ana@x.com"}, {"whatsapp", "11987654321"},
                        {"cpf", "52998224725"}, {"data_nascimento", "1990-05-17"}};
  const auto customer = customerFromRow(row);
  const auto metadata = customer.value("user_metadata").toObject();
  EXPECT_EQ(metadata.value("nome").toString(), "Ana Souza");
  EXPECT_EQ(metadata.value("telefone").toString(), "11987654321");
  EXPECT_EQ(metadata.value("rua").toString(), "");
  EXPECT_FALSE(metadata.contains("pais"));
  EXPECT_FALSE(metadata.contains("tipo_documento"));
  // missingLinkData lists, in a fixed order, what a payment link still lacks. A CPF customer
  // without an address needs cep, rua, cidade and estado.
  EXPECT_EQ(missingLinkData(customer), (QStringList{"cep", "rua", "cidade", "estado"}));

  // Marking the customer as foreign changes the requirements: the too-short document and the phone
  // that is invalid for Portugal are listed, and cep and estado are no longer asked for.
  QJsonObject foreign = row;
  foreign.insert("tipo_documento", "passaporte");
  foreign.insert("documento", "AB1");
  foreign.insert("pais", "PT");
  foreign.insert("whatsapp", "91234");
  EXPECT_EQ(missingLinkData(customerFromRow(foreign)),
            (QStringList{"documento", "telefone", "rua", "cidade"}));
  EXPECT_EQ(linkDataLabel("documento"), "Passaporte / documento");

  // roleLabel ignores case for known roles, passes unknown roles through unchanged, and names an
  // empty role "Pessoa".
  EXPECT_EQ(roleLabel("OPERADOR"), "Operador");
  EXPECT_EQ(roleLabel("empresa_turismo"), "Empresa de turismo");
  EXPECT_EQ(roleLabel("parceiro"), "parceiro");
  EXPECT_EQ(roleLabel(""), "Pessoa");
}

// checkNewCustomer reports only the first failure as a field and a message, so each step fills one
// field and then expects the next field in order.
TEST(CustomerRules, CreationChecksInOrder) {
  const QDate today(2026, 12, 14);
  NewCustomerForm form;
  QString email;
  const auto failure = [&] {
    const auto problem = checkNewCustomer(form, email, today);
    return problem ? problem->field + ": " + problem->message : QStringLiteral("ok");
  };
  EXPECT_EQ(failure(), "nome: Nome é obrigatório");
  form.type("nome", "Ana");
  EXPECT_EQ(failure(), "sobrenome: Sobrenome é obrigatório");
  form.type("sobrenome", "Souza");
  EXPECT_EQ(failure(), "email: Email é obrigatório");
  email = "ana@x";
  EXPECT_EQ(failure(), "email: Email inválido");
  email = "ana@x.com";
  EXPECT_EQ(failure(), "cpf: CPF é obrigatório");
  form.type("cpf", "111.111.111-11");
  EXPECT_EQ(failure(), "cpf: CPF inválido (todos os dígitos são iguais)");
  form.type("cpf", "529.982.247-25");
  EXPECT_EQ(failure(), "whatsapp: WhatsApp é obrigatório");
  form.type("whatsapp", "(11) 9 8765-43");
  EXPECT_EQ(failure(), "whatsapp: WhatsApp inválido");
  form.type("whatsapp", "(11) 9 8765-4321");
  EXPECT_EQ(failure(), "dataNascimento: Data de nascimento é obrigatória");
  form.type("dataNascimento", "15/12/2008");
  EXPECT_EQ(failure(), "dataNascimento: O cliente precisa ter pelo menos 18 anos (idade: 17 anos)");
  // An impossible date is read as age 0 rather than as a missing date, so it fails the age check
  // instead of the required check.
  form.type("dataNascimento", "31/02/2000");
  EXPECT_EQ(failure(), "dataNascimento: O cliente precisa ter pelo menos 18 anos (idade: 0 anos)");
  form.type("dataNascimento", "14/12/2008");
  EXPECT_EQ(failure(), "cep: CEP é obrigatório");
  // The same digits are accepted for cep, cidade and rua, but estado's filter drops them, so
  // estado is typed again with letters.
  for (const char *field : {"cep", "estado", "cidade", "rua"}) form.type(field, "01001000");
  EXPECT_EQ(form.estado, "");  // letters only
  form.type("estado", "sp");
  EXPECT_EQ(failure(), "numero: Número é obrigatório");
  form.type("numero", "10");
  EXPECT_EQ(failure(), "bairro: Bairro é obrigatório");
  form.type("bairro", "Sé");
  EXPECT_EQ(failure(), "ok");

  // A foreign customer: the document and the country instead of the CPF, street and city only.
  form.switchDocumentType(DocumentType::Passaporte);
  EXPECT_EQ(form.cpf, "");
  EXPECT_EQ(form.pais, "");
  EXPECT_EQ(failure(), "documento: Número do documento é obrigatório");
  form.type("documento", "cb123456");
  EXPECT_EQ(failure(), "pais: País é obrigatório para documento estrangeiro");
  // chooseCountry also sets the dialing code from the chosen country.
  form.chooseCountry("PT");
  EXPECT_EQ(form.ddi, "351");
  form.type("whatsapp", "912345678");
  // Clearing these shows that the foreign path passes without a number or a neighbourhood.
  form.bairro.clear();
  form.numero.clear();
  EXPECT_EQ(failure(), "ok");
  // creationBody trims and lower-cases the e-mail, upper-cases the document, converts the typed
  // birth date to ISO form and marks the origin as sales.
  const auto body = creationBody(form, " Ana@X.com ", {"t1", "u1", "Olívia", "velatto://app"});
  EXPECT_EQ(body.value("email").toString(), "ana@x.com");
  EXPECT_EQ(body.value("cpf").toString(), "");
  EXPECT_EQ(body.value("documento").toString(), "CB123456");
  EXPECT_EQ(body.value("pais").toString(), "PT");
  EXPECT_EQ(body.value("ddi").toString(), "351");
  EXPECT_EQ(body.value("data_nascimento").toString(), "2008-12-14");
  EXPECT_EQ(body.value("criado_via").toString(), "vendas");
  EXPECT_FALSE(body.value("skip_welcome_email").toBool());

  // Switching back clears the document and restores the Brazilian defaults for country and dialing
  // code.
  form.switchDocumentType(DocumentType::Cpf);
  EXPECT_EQ(form.documento, "");
  EXPECT_EQ(form.pais, "BR");
  EXPECT_EQ(form.ddi, "55");
}
