#pragma once

#include "app/sales/draft/sale_draft.h"

#include <QDate>
#include <QList>
#include <QString>

// Who must fill what for each admitted person of the ticket lines, and when a person is complete.
namespace velatto::sales::participants {

// The form asked when a ticket type has none: name and birth date required, CPF optional.
[[nodiscard]] ParticipantForm defaultForm();

// The fields a line asks for, sorted by `ordem` (the default form when it has none).
[[nodiscard]] QList<FormField> formFields(const TicketLine &line);

// What a field of each type fills on the participant.
enum class FieldTarget { Nome, DataNascimento, Cpf, CampoAdicional, None };
[[nodiscard]] FieldTarget fieldTarget(const FormField &field);

// Whole years from a yyyy-MM-dd birth date to `today`; unknown for a missing or invalid date.
[[nodiscard]] std::optional<int> ageOn(const std::optional<QString> &birthDate, QDate today);

// A person's CPF may stay empty when their age is known and not above the line's limit.
[[nodiscard]] bool cpfExempt(const TicketLine &line, const Participant &participant, QDate today);

// Where a person stands, worked out once per draft state.
struct PersonStatus {
  qsizetype line = -1;  // position of the person's line in the cart; -1 when the line is gone
  bool holder = true;
  bool complete = true;
  bool cpfExempt = false;
  QStringList required;  // ids of the fields that show as required for this person
};

// Answers for the participants of one draft: indexes the lines, finds the holder of every
// single-QR combo group, and settles each person's status in one pass. It refers to the draft it
// was built from, which must outlive it.
class Roster {
 public:
  Roster(const SaleDraft &draft, QDate today);

  // Everyone is a holder except, in a combo issued with one QR code, all but the first person of
  // the group's first line.
  [[nodiscard]] bool isHolder(const Participant &participant) const;
  [[nodiscard]] bool isComplete(const Participant &participant) const;
  // Whether a field shows as required for this person (the red "*").
  [[nodiscard]] bool isRequired(const FormField &field, const Participant &participant) const;

  // The status of the person at this position of the draft's `pessoas`.
  [[nodiscard]] const PersonStatus &statusAt(qsizetype position) const {
    return statuses_.at(position);
  }
  // The sorted fields of a line of this draft.
  [[nodiscard]] const QList<FormField> &fieldsOf(qsizetype line) const {
    return lines_.at(line).fields;
  }

  [[nodiscard]] int total() const { return total_; }
  [[nodiscard]] int complete() const { return complete_; }
  [[nodiscard]] bool allComplete() const { return complete_ == total_; }

 private:
  struct LineInfo {
    QList<FormField> fields;
    QList<FieldTarget> targets;          // parallel to the fields
    QStringList requiredOfHolder;        // every required field
    QStringList requiredOfExemptHolder;  // the same without the CPF
  };
  [[nodiscard]] const PersonStatus *find(const Participant &participant) const;

  QList<LineInfo> lines_;
  const QList<Participant> *people_ = nullptr;
  QList<PersonStatus> statuses_;  // parallel to the draft's participants
  mutable QHash<QString, qsizetype> personIndex_;
  int total_ = 0;
  int complete_ = 0;
};

// "Preencha o nome das {n} pessoas restantes antes de finalizar." while someone is incomplete.
[[nodiscard]] QString incompleteNotice(int remaining);

}  // namespace velatto::sales::participants
