/*
 * Works out, for each admitted person of the draft, which form fields apply, which show as
 * required and whether the person is complete. The free functions give a line's sorted fields, map
 * field types to participant members and compute age and CPF exemption. Roster runs them once per
 * line and person in its constructor and keeps statuses parallel to pessoas, finding people later
 * by item id and index. It holds a pointer to the draft's pessoas, so that list must stay
 * unchanged while the roster is used.
 */
#include "app/sales/draft/participants.h"

#include <algorithm>

namespace velatto::sales::participants {

ParticipantForm defaultForm() {
  const auto field = [](const char *id, const char *type, const QString &label, bool required,
                        double order) {
    FormField made;
    made.id = QString::fromLatin1(id);
    made.tipo = QString::fromLatin1(type);
    made.label = label;
    made.obrigatorio = required;
    made.ordem = order;
    return made;
  };
  return ParticipantForm{
      {field("nome", "nome", QStringLiteral("Nome Completo"), true, 0),
       field("data_nascimento", "data", QStringLiteral("Data de Aniversário"), true, 1),
       field("cpf", "cpf", QStringLiteral("CPF"), false, 2)}};
}

QList<FormField> formFields(const TicketLine &line) {
  // Built on the first call; a line with no form, or an empty one, gets a copy of it.
  static const QList<FormField> defaults = defaultForm().campos;
  if (!line.formConfig || line.formConfig->campos.isEmpty()) return defaults;
  auto fields = line.formConfig->campos;
  // stable_sort keeps fields of equal ordem in their given order.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const FormField &a, const FormField &b) { return a.ordem < b.ordem; });
  return fields;
}

FieldTarget fieldTarget(const FormField &field) {
  if (field.tipo == u"nome") return FieldTarget::Nome;
  if (field.tipo == u"data") return FieldTarget::DataNascimento;
  if (field.tipo == u"cpf") return FieldTarget::Cpf;
  if (field.tipo == u"texto" || field.tipo == u"radio") return FieldTarget::CampoAdicional;
  // A type the item list cannot show cannot be filled either, so it never holds a sale back.
  return FieldTarget::None;
}

std::optional<int> ageOn(const std::optional<QString> &birthDate, QDate today) {
  if (!birthDate) return std::nullopt;
  const auto born = QDate::fromString(birthDate->trimmed(), Qt::ISODate);
  if (!born.isValid() || !today.isValid()) return std::nullopt;
  int years = today.year() - born.year();
  // A year comes off while this year's birthday is still ahead: someone born on the 10th of May is
  // one year under the year difference when checked on the 9th of May.
  if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day())) {
    --years;
  }
  return years;
}

bool cpfExempt(const TicketLine &line, const Participant &participant, QDate today) {
  if (!line.cpfOpcionalIdadeMax) return false;
  const auto age = ageOn(participant.dataNascimento, today);
  // An unknown age never exempts. With a line limit of 12, a person aged 12 is exempt and one aged
  // 13 is not.
  return age && *age <= *line.cpfOpcionalIdadeMax;
}

namespace {

bool filled(const std::optional<QString> &value) {
  return value && !value->trimmed().isEmpty();
}

bool isFilled(FieldTarget target, const FormField &field, const Participant &participant) {
  switch (target) {
    case FieldTarget::Nome:
      return !participant.nome.trimmed().isEmpty();
    case FieldTarget::DataNascimento:
      return filled(participant.dataNascimento);
    case FieldTarget::Cpf:
      return filled(participant.cpf);
    case FieldTarget::CampoAdicional:
      // An absent additional field reads as an empty string, so it counts as unfilled.
      return !participant.camposAdicionais.value(field.id).trimmed().isEmpty();
    case FieldTarget::None:
      break;
  }
  // A None field has nothing to fill, so it counts as filled.
  return true;
}

QString personKey(const QString &itemId, int index) {
  // Gives "L1#0" for item L1 and index 0, the key of the lookup in find.
  return itemId + u'#' + QString::number(index);
}

}  // namespace

Roster::Roster(const SaleDraft &draft, QDate today) {
  QHash<QString, qsizetype> lineIndex;
  QHash<QString, QString> holderLineOfGroup;  // single-QR combo group id -> its first line id
  lineIndex.reserve(draft.itens.size());
  lines_.reserve(draft.itens.size());
  const auto describe = [](const TicketLine &line) {
    LineInfo info;
    info.fields = formFields(line);
    for (const auto &field : info.fields) {
      const auto target = fieldTarget(field);
      info.targets.append(target);
      if (!field.obrigatorio) continue;
      info.requiredOfHolder.append(field.id);
      if (target != FieldTarget::Cpf) info.requiredOfExemptHolder.append(field.id);
    }
    return info;
  };
  // Most ticket types use the default form: describe it once and share it.
  static const LineInfo defaultInfo = describe(TicketLine{});
  for (qsizetype i = 0; i < draft.itens.size(); ++i) {
    const auto &line = draft.itens.at(i);
    lineIndex.insert(line.itemId, i);
    const bool ownForm = line.formConfig && !line.formConfig->campos.isEmpty();
    lines_.append(ownForm ? describe(line) : defaultInfo);
    // The holder line of a single-QR group is the group's first line in cart order.
    if (line.combo && line.combo->modoQrcode == QrMode::Unico &&
        !holderLineOfGroup.contains(line.combo->grupoId)) {
      holderLineOfGroup.insert(line.combo->grupoId, line.itemId);
    }
  }

  people_ = &draft.pessoas;
  statuses_.reserve(draft.pessoas.size());
  for (const auto &person : draft.pessoas) {
    PersonStatus status;
    const auto found = lineIndex.constFind(person.itemId);
    if (found == lineIndex.constEnd()) {
      // A person whose line is gone is not shown and not counted.
      statuses_.append(std::move(status));
      continue;
    }
    status.line = *found;
    const auto &line = draft.itens.at(status.line);
    const auto &info = lines_.at(status.line);
    // holder starts true, so outside a single-QR combo everyone is a holder. Inside one, only
    // index 0 of the group's first line is.
    if (line.combo && line.combo->modoQrcode == QrMode::Unico) {
      status.holder =
          person.index == 0 && holderLineOfGroup.value(line.combo->grupoId) == person.itemId;
    }
    status.cpfExempt = cpfExempt(line, person, today);
    // Non-holders keep an empty required list, so no red mark shows for them.
    if (status.holder) {
      status.required = status.cpfExempt ? info.requiredOfExemptHolder : info.requiredOfHolder;
    }
    // Completeness is checked only for holders on lines that collect participants mandatorily;
    // everyone else stays complete. An exempt person's CPF is skipped.
    if (status.holder && line.modoColetaParticipantes == CollectionMode::Obrigatorio) {
      for (qsizetype f = 0; f < info.fields.size(); ++f) {
        const auto &field = info.fields.at(f);
        const bool required =
            field.obrigatorio && !(info.targets.at(f) == FieldTarget::Cpf && status.cpfExempt);
        if (required && !isFilled(info.targets.at(f), field, person)) {
          status.complete = false;
          break;
        }
      }
    }
    // Only people with a line are counted, so allComplete compares counts that leave orphans out.
    ++total_;
    if (status.complete) ++complete_;
    statuses_.append(std::move(status));
  }
}

const PersonStatus *Roster::find(const Participant &participant) const {
  // Built on the first question by person: the snapshot walks the statuses by position instead.
  if (personIndex_.isEmpty()) {
    for (qsizetype i = 0; i < people_->size(); ++i) {
      if (statuses_.at(i).line < 0) continue;
      personIndex_.insert(personKey(people_->at(i).itemId, people_->at(i).index), i);
    }
  }
  const auto found = personIndex_.constFind(personKey(participant.itemId, participant.index));
  return found == personIndex_.constEnd() ? nullptr : &statuses_.at(*found);
}

bool Roster::isHolder(const Participant &participant) const {
  const auto *status = find(participant);
  // A person the roster cannot find counts as a holder and as complete, but isRequired shows no
  // field as required for them.
  return !status || status->holder;
}

bool Roster::isComplete(const Participant &participant) const {
  const auto *status = find(participant);
  return !status || status->complete;
}

bool Roster::isRequired(const FormField &field, const Participant &participant) const {
  const auto *status = find(participant);
  return status && status->required.contains(field.id);
}

QString incompleteNotice(int remaining) {
  return QStringLiteral("Preencha o nome das %1 pessoas restantes antes de finalizar.")
      .arg(remaining);
}

}  // namespace velatto::sales::participants
