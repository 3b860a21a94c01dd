#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace velatto::sales {

// The coupon applied to the sale (`cupomAplicado`), as the backend validated it.
struct AppliedCoupon {
  QString cupom_id;
  QString codigo;
  std::optional<QString> nome;
  QString tipo_desconto;  // percentual, or anything else for an amount in reais
  double valor = 0;
  double valor_desconto = 0;
  std::optional<double> valor_maximo_desconto;
  bool aplicar_em_adicionais = false;
  std::optional<QStringList> adicionais_elegiveis;  // none: every add-on
  QJsonValue mensagem_aviso;                        // text or null
  bool acumulavel = true;                           // false only when the backend says false
  bool operator==(const AppliedCoupon &) const = default;
};

}  // namespace velatto::sales
