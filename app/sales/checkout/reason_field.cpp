/*
 * Holds the reason field's state: the loaded list, the chosen id and the typed text. setList opens
 * the field on a value, choose and type change it, and value, valid, counter and snapshot derive
 * everything the page shows from those three, so nothing derived is stored. Until setList runs the
 * field reports loading, gives an empty value and is invalid. In a list, "Outros" is the one
 * choice that opens the text area.
 */
#include "app/sales/checkout/reason_field.h"

#include <QCollator>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>

namespace velatto::sales {

void ReasonField::setList(const ReasonList &list, const QString &current) {
  list_ = list;
  choice_.clear();
  typed_.clear();
  if (list.config.modo == ReasonMode::Aberto) {
    // Kept untrimmed; value() trims it.
    typed_ = current;
    return;
  }
  if (current.isEmpty()) return;
  const auto listed = choices();
  // Built-in reasons are skipped, so a current value equal to "Outros" itself becomes typed text.
  // Without "Outros" in the list an unlisted value is dropped and nothing is chosen.
  const auto it = std::find_if(listed.begin(), listed.end(), [&](const Reason &reason) {
    return !reason.imutavel && reason.nome == current;
  });
  if (it != listed.end()) {
    choice_ = it->id;
  } else if (const Reason *other = others()) {
    choice_ = other->id;
    typed_ = current;
  }
}

void ReasonField::reset() {
  choice_.clear();
  typed_.clear();
}

const Reason *ReasonField::others() const {
  if (!list_) return nullptr;
  // Matched by flag and name, so a tenant's own reason named "Outros" is not this one.
  const auto it = std::find_if(list_->motivos.begin(), list_->motivos.end(),
                               [](const Reason &r) { return r.imutavel && r.nome == kOthers; });
  return it == list_->motivos.end() ? nullptr : &*it;
}

QList<Reason> ReasonField::choices() const {
  QList<Reason> out;
  if (!list_) return out;
  for (const auto &reason : list_->motivos) {
    if (!reason.imutavel) out.append(reason);
  }
  // Brazilian Portuguese collation orders accented names as a reader expects; the stable sort
  // keeps equal names in the backend's order. "Outros" is appended last whatever its name sorts
  // to.
  QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
  std::stable_sort(out.begin(), out.end(), [&](const Reason &a, const Reason &b) {
    return collator.compare(a.nome, b.nome) < 0;
  });
  if (const Reason *other = others()) out.append(*other);
  return out;
}

bool ReasonField::choose(const QString &reasonId) {
  // Free-text lists and a field still loading refuse any choice.
  if (!list_ || list_->config.modo != ReasonMode::Catalogo) return false;
  // An empty id clears the choice without a lookup.
  if (!reasonId.isEmpty()) {
    const auto listed = choices();
    const bool known = std::any_of(listed.begin(), listed.end(),
                                   [&](const Reason &r) { return r.id == reasonId; });
    if (!known) return false;
  }
  choice_ = reasonId;
  const Reason *other = others();
  // Text survives only while "Outros" stays chosen, so choosing "Outros" again keeps what was
  // typed.
  if (!other || choice_ != other->id) typed_.clear();
  return true;
}

bool ReasonField::typing() const {
  if (!list_) return false;
  if (list_->config.modo == ReasonMode::Aberto) return true;
  const Reason *other = others();
  return other && choice_ == other->id;
}

QString ReasonField::value() const {
  if (!list_) return {};
  if (typing()) return typed_.trimmed();
  for (const auto &reason : list_->motivos) {
    if (reason.id == choice_) return reason.nome;
  }
  return {};
}

bool ReasonField::valid() const {
  if (!list_) return false;
  const QString emitted = value();
  if (required_ && emitted.isEmpty()) return false;
  // In a list with nothing chosen an optional field is valid; a required one already failed on the
  // empty value.
  if (list_->config.modo == ReasonMode::Catalogo && choice_.isEmpty()) return !required_;
  const int minimum = list_->config.minCaracteres;
  // The minimum counts the trimmed value: minimum 5 with "  abc  " gives 3 and fails.
  if (typing() && minimum > 0 && emitted.size() < minimum) return false;
  return true;
}

std::optional<ReasonField::Counter> ReasonField::counter() const {
  if (!list_ || !typing() || list_->config.minCaracteres <= 0) return std::nullopt;
  const int minimum = list_->config.minCaracteres;
  const auto n = typed_.size();
  // Minimum 10 with 4 characters gives "Mínimo de 10 caracteres (4/10)" marked short; 12 gives
  // "12/10 caracteres".
  if (n < minimum) {
    return Counter{QStringLiteral("Mínimo de %1 caracteres (%2/%1)").arg(minimum).arg(n), true};
  }
  return Counter{QStringLiteral("%1/%2 caracteres").arg(n).arg(minimum), false};
}

QJsonObject ReasonField::snapshot() const {
  QJsonArray options;
  for (const auto &reason : choices()) {
    options.append(QJsonObject{{"id", reason.id}, {"nome", reason.nome}});
  }
  const auto count = counter();
  // "escolha" is null rather than empty when nothing is chosen; "modo" reads "aberto" while
  // loading.
  return QJsonObject{
      {"loading", loading()},
      {"modo", list_ && list_->config.modo == ReasonMode::Catalogo ? QStringLiteral("catalogo")
                                                                   : QStringLiteral("aberto")},
      {"minCaracteres", list_ ? list_->config.minCaracteres : 0},
      {"opcoes", options},
      {"escolha", choice_.isEmpty() ? QJsonValue() : QJsonValue(choice_)},
      {"texto", typed_},
      {"digitando", typing()},
      {"valor", value()},
      {"valido", valid()},
      {"contador", count
                       ? QJsonValue(QJsonObject{{"texto", count->text}, {"curto", count->tooShort}})
                       : QJsonValue()},
  };
}

}  // namespace velatto::sales
