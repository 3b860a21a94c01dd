/*
 * Validates coupon codes on the backend's validar_cupom against the current sale and applies the
 * answer to the sale screen. apply refuses blank codes, a missing tenant and a second code while
 * one is being validated. It marks the code through setValidating, awaits validate, and discards
 * the reply if the desk is gone, generation_ moved on, or the tenant or user changed. A valid
 * record is parsed, and when couponConflict finds non-cumulative promotions the operator is asked
 * before screen.applyCoupon. recheck reruns validate for the coupon already applied.
 */
#include "app/sales/promotions/coupon_desk.h"

#include "app/sales/common/money.h"
#include "app/sales/draft/sale_draft_json.h"

#include <QJsonArray>
#include <QPointer>

namespace velatto::sales {

namespace {

using platform::ToastKind;

// An empty list is sent as JSON null rather than an empty array.
QJsonValue listOrNull(const QStringList &values) {
  return values.isEmpty() ? QJsonValue(QJsonValue::Null)
                          : QJsonValue(QJsonArray::fromStringList(values));
}

// The reply is one record, or a list whose first record counts.
QJsonObject firstRecord(const QJsonValue &reply) {
  // An empty list gives an empty object. Its "valido" reads as false, so apply treats it as an
  // invalid coupon.
  if (reply.isArray()) {
    const QJsonArray rows = reply.toArray();
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
  }
  return reply.toObject();
}

}  // namespace

// Lodging drafts send the days of their nights and null product ids. Other drafts send each line's
// ticket type (an empty one included) and use day, each once. p_cpf is always null.
QJsonObject couponValidationParams(const QString &code, const QString &tenantId,
                                   const SaleDraft &draft, double subtotal) {
  QStringList types;
  QStringList days;
  if (draft.isLodging()) {
    for (const auto &item : draft.hospedagem.itens) {
      for (const auto &night : item.diarias) {
        if (!night.data.isEmpty() && !days.contains(night.data)) days.append(night.data);
      }
    }
  } else {
    for (const auto &line : draft.itens) {
      if (!types.contains(line.tipoIngressoId)) types.append(line.tipoIngressoId);
      if (!line.data.isEmpty() && !days.contains(line.data)) days.append(line.data);
    }
  }
  // The customer is null unless the draft has a client with a non-empty id.
  QJsonValue customer(QJsonValue::Null);
  if (draft.cliente) {
    const QString id = draft.cliente->value("id").toString();
    if (!id.isEmpty()) customer = id;
  }
  return QJsonObject{{"p_codigo", code},
                     {"p_tenant_id", tenantId},
                     {"p_cliente_id", customer},
                     {"p_cpf", QJsonValue(QJsonValue::Null)},
                     {"p_valor_pedido", subtotal},
                     {"p_produtos_ids", listOrNull(types)},
                     {"p_datas_uso", listOrNull(days)}};
}

// Returns no question when the coupon is cumulative or there is no promotion result. Otherwise it
// sums the non-cumulative applied promotions; for example, two with discounts 10 and 5 give "A, B"
// and 15 in the text. If none is non-cumulative, there is no question either.
std::optional<platform::ConfirmationRequest> couponConflict(
    const AppliedCoupon &coupon, const std::optional<PromotionResult> &promotions) {
  if (coupon.acumulavel || !promotions) return std::nullopt;
  QStringList names;
  double discount = 0;
  for (const auto &promotion : promotions->promocoesAplicadas) {
    if (promotion.acumulavel) continue;
    names.append(promotion.promocaoNome);
    discount += promotion.descontoValor;
  }
  if (names.isEmpty()) return std::nullopt;
  platform::ConfirmationRequest request;
  request.title = QStringLiteral("Promoção não acumulável");
  request.description = QStringLiteral("A promoção \"") + names.join(QStringLiteral(", ")) +
                        QStringLiteral("\" (") + money::formatCurrency(discount) +
                        QStringLiteral(" de desconto) não acumula com o cupom ") + coupon.codigo +
                        QStringLiteral(" (") + money::formatCurrency(coupon.valor_desconto) +
                        QStringLiteral(" de desconto). Aplicar o cupom substitui a promoção.");
  request.confirmLabel = QStringLiteral("Usar o cupom");
  request.cancelLabel = QStringLiteral("Manter promoção");
  return request;
}

CouponDesk::CouponDesk(Services services, QObject *parent) : QObject(parent), services_(services) {}

// changed is emitted only when the code really changes.
void CouponDesk::setValidating(const QString &code) {
  if (validating_ == code) return;
  validating_ = code;
  emit changed();
}

// Tenant, draft and subtotal are read at call time. A transport error is passed through, and a
// success is reduced to its first record.
QCoro::Task<backend::BackendResult<QJsonObject>> CouponDesk::validate(QString code) {
  const auto &screen = services_.screen;
  backend::RpcCall call(
      QStringLiteral("validar_cupom"),
      couponValidationParams(code, screen.tenantId(), screen.draft(), screen.totals().subtotal));
  const auto reply = co_await services_.backend.client.rpc(std::move(call));
  if (!reply) co_return std::unexpected(reply.error());
  co_return firstRecord(*reply);
}

QCoro::Task<CouponDesk::Outcome> CouponDesk::apply(QString typed, Source source) {
  auto &notifier = services_.notifier;
  // For example, " abc " becomes "ABC", and that normalized code is what is validated.
  const QString code = typed.trimmed().toUpper();
  if (code.isEmpty()) {
    notifier.toast(ToastKind::Error, kBlank);
    co_return Outcome::Refused;
  }
  if (services_.screen.tenantId().isEmpty()) {
    notifier.toast(ToastKind::Error, kNoTenant);
    co_return Outcome::Refused;
  }
  // Refused without a toast while another code is validating.
  if (!validating_.isEmpty()) co_return Outcome::Refused;

  // The QPointer tells whether the desk was destroyed during the awaits below.
  const QPointer<CouponDesk> alive(this);
  const quint64 generation = ++generation_;
  const QString tenant = services_.screen.tenantId();
  const QString user = services_.screen.userId();
  setValidating(code);
  auto validation = validate(code);
  const auto reply = co_await std::move(validation);
  // A destroyed desk, or a generation other than the one taken above, discards the reply.
  if (alive.isNull() || generation != generation_) co_return Outcome::Refused;
  setValidating(QString());
  // Another operator or tenant took the screen meanwhile: the answer is not theirs.
  if (services_.screen.tenantId() != tenant || services_.screen.userId() != user)
    co_return Outcome::Refused;

  if (!reply) {
    const QString message = reply.error().message;
    notifier.toast(ToastKind::Error, message.isEmpty() ? kCallFailed : message);
    co_return Outcome::Refused;
  }
  const QJsonObject record = *reply;
  // "valido" must be exactly true; missing or any other value counts as invalid.
  if (record.value("valido").toBool() != true) {
    QString text = record.value("erro").toString();
    // For typed codes an empty "erro" falls back to "mensagem". Listed codes use only "erro".
    if (text.isEmpty() && source == Source::Typed) text = record.value("mensagem").toString();
    notifier.toast(ToastKind::Error, text.isEmpty() ? kInvalid : text);
    co_return Outcome::Refused;
  }
  auto parsed = appliedCouponFromJson(record);
  if (!parsed) {
    notifier.toast(ToastKind::Error, kInvalid);
    co_return Outcome::Refused;
  }
  AppliedCoupon coupon = std::move(*parsed);
  // A record without a code keeps the normalized code that was validated.
  if (coupon.codigo.isEmpty()) coupon.codigo = code;

  if (const auto question = couponConflict(coupon, services_.screen.draft().resultadoPromocoes)) {
    auto asking = notifier.confirm(*question);
    const bool use = co_await std::move(asking);
    // Declining, or a desk destroyed while asking, returns Kept and applies nothing.
    if (alive.isNull() || !use) co_return Outcome::Kept;
  }
  services_.screen.applyCoupon(coupon);
  notifier.toast(ToastKind::Success, source == Source::Typed
                                         ? kApplied
                                         : QStringLiteral("Cupom %1 aplicado.").arg(coupon.codigo));
  co_return Outcome::Applied;
}

void CouponDesk::remove() {
  services_.screen.removeCoupon();
}

// No applied coupon counts as success without any request.
QCoro::Task<std::expected<void, QString>> CouponDesk::recheck() {
  const auto applied = services_.screen.draft().cupomAplicado;
  if (!applied) co_return std::expected<void, QString>();
  const QPointer<CouponDesk> alive(this);
  auto validation = validate(applied->codigo);
  const auto reply = co_await std::move(validation);
  if (alive.isNull()) co_return std::unexpected(kCallFailed);
  if (!reply) {
    const QString message = reply.error().message;
    co_return std::unexpected(message.isEmpty() ? kCallFailed : message);
  }
  if (reply->value("valido").toBool() != true) {
    // "erro" is used when it is a string, otherwise "mensagem", regardless of how the coupon was
    // entered.
    const QString text = reply->value("erro").toString(reply->value("mensagem").toString());
    co_return std::unexpected(text.isEmpty() ? kInvalid : text);
  }
  co_return std::expected<void, QString>();
}

}  // namespace velatto::sales
