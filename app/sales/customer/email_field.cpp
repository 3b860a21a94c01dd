/*
 * Holds the state of one e-mail input and derives its messages from the email_rules checks. type
 * and typeConfirmation store text. leave marks the field as left and returns a domain for the
 * caller to check with the backend, and setDomainAnswer records that answer. valid and snapshot
 * recompute everything from the stored state on each call.
 */
#include "app/sales/customer/email_field.h"

#include "app/sales/customer/email_rules.h"

namespace velatto::sales {

void EmailField::type(const QString &text) {
  text_ = text;
  suggestionDismissed_ = false;
  refusedDomain_.clear();
}

std::optional<QString> EmailField::leave() {
  left_ = true;
  if (!emailSyntaxValid(text_)) return std::nullopt;
  const QString current = domain();
  // lastChecked_ is not reset by typing, so leaving again with the same domain does not return it
  // a second time.
  if (current == lastChecked_) return std::nullopt;
  lastChecked_ = current;
  return current;
}

void EmailField::typeConfirmation(const QString &text) {
  confirmation_ = text;
}

bool EmailField::acceptSuggestion() {
  const auto suggested = suggestion();
  if (!suggested) return false;
  const QString trimmed = text_.trimmed();
  type(trimmed.left(trimmed.lastIndexOf(u'@') + 1) + *suggested);
  return true;
}

void EmailField::dismissSuggestion() {
  suggestionDismissed_ = true;
}

void EmailField::setDomainAnswer(const QString &domain, bool receivesMail) {
  if (domain != this->domain()) return;
  // A refusal is stored only for the domain currently typed, and an acceptance clears it.
  refusedDomain_ = receivesMail ? QString() : domain;
}

QString EmailField::domain() const {
  return emailDomain(text_);
}

std::optional<QString> EmailField::suggestion() const {
  if (!emailSyntaxValid(text_)) return std::nullopt;
  return suggestedDomain(domain());
}

bool EmailField::needsConfirmation() const {
  return emailSyntaxValid(text_) && domainNeedsConfirmation(domain());
}

bool EmailField::valid() const {
  if (text_.trimmed().isEmpty()) return !required_;
  if (!emailSyntaxValid(text_)) return false;
  // The confirmation matches when both trimmed texts are equal, ignoring case.
  return !needsConfirmation() ||
         confirmation_.trimmed().compare(text_.trimmed(), Qt::CaseInsensitive) == 0;
}

QJsonObject EmailField::snapshot() const {
  const bool blank = text_.trimmed().isEmpty();
  const bool syntaxOk = emailSyntaxValid(text_);
  // Only after the first leave can the suggestion, the confirmation request and the syntax error
  // appear.
  const auto suggested = left_ && !suggestionDismissed_ ? suggestion() : std::nullopt;
  const bool confirm = left_ && needsConfirmation();
  const bool differs =
      confirm && confirmation_.trimmed().compare(text_.trimmed(), Qt::CaseInsensitive) != 0;
  const auto nullable = [](bool show, const QString &text) {
    return show ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
  };
  return QJsonObject{
      {"texto", text_},
      {"erro", nullable(left_ && !blank && !syntaxOk, QStringLiteral("E-mail inválido"))},
      {"sugestao", nullable(suggested.has_value(), u'@' + suggested.value_or(QString()))},
      {"confirmar", confirm},
      {"confirmacao", confirmation_},
      {"confirmacaoErro",
       nullable(differs && !confirmation_.isEmpty(), QStringLiteral("Os e-mails não são iguais"))},
      {"aviso", nullable(!refusedDomain_.isEmpty() && refusedDomain_ == domain(),
                         QStringLiteral("O domínio @%1 não recebe e-mails. Confira o endereço.")
                             .arg(refusedDomain_))},
      {"valido", valid()}};
}

}  // namespace velatto::sales
