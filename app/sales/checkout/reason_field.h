#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The reason asked for a forced sale or a courtesy: free text, or a choice from the tenant's list
// with "Outros" for anything else, with an optional minimum length.
namespace velatto::sales {

inline const QString kForcedSaleModule = QStringLiteral("pdv_override_venda");
inline const QString kCourtesyModule = QStringLiteral("cortesia");

enum class ReasonMode { Aberto, Catalogo };

struct ReasonConfig {
  ReasonMode modo = ReasonMode::Aberto;
  int minCaracteres = 0;  // 0: no minimum
  bool operator==(const ReasonConfig &) const = default;
};

struct Reason {
  QString id;
  QString nome;
  bool imutavel = false;
  bool operator==(const Reason &) const = default;
};

// A tenant's reasons for one module: the configuration (free text without a minimum when the
// tenant has none) and the active reasons by name.
struct ReasonList {
  ReasonConfig config;
  QList<Reason> motivos;
  bool operator==(const ReasonList &) const = default;
};

// The field's state: the list (none while it loads), the reason chosen and the text typed.
class ReasonField {
 public:
  static inline const QString kOthers = QStringLiteral("Outros");

  explicit ReasonField(bool required = true) : required_(required) {}

  // The loaded list, with the field set from `current` the way the field opens on a value: free
  // text takes it; in a list an empty value chooses nothing, a listed name chooses that reason and
  // any other value chooses "Outros" with the value typed.
  void setList(const ReasonList &list, const QString &current = {});
  void reset();

  // A listed reason's id, the id of "Outros", or empty for none. Choosing anything but "Outros"
  // empties the typed text. Unknown ids are refused.
  bool choose(const QString &reasonId);
  void type(const QString &text) { typed_ = text; }

  [[nodiscard]] bool loading() const { return !list_; }
  // The choices of a list: the reasons that are not built-in, by name, then "Outros".
  [[nodiscard]] QList<Reason> choices() const;
  // Whether the text area shows: free text, or "Outros" chosen.
  [[nodiscard]] bool typing() const;
  // What the field gives: the trimmed text when typing, else the chosen reason's name.
  [[nodiscard]] QString value() const;
  [[nodiscard]] bool valid() const;
  // Under the text area when a minimum is set; `short` while the typed text is below it.
  struct Counter {
    QString text;
    bool tooShort = false;
  };
  [[nodiscard]] std::optional<Counter> counter() const;

  // {loading, modo, minCaracteres, opcoes [{id, nome}], escolha, texto, digitando, valor, valido,
  //  contador {texto, curto} | null}
  [[nodiscard]] QJsonObject snapshot() const;

 private:
  [[nodiscard]] const Reason *others() const;

  bool required_;
  std::optional<ReasonList> list_;
  QString choice_;
  QString typed_;
};

}  // namespace velatto::sales
