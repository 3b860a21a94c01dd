import { Button } from '../../../components/Button';
import { Spinner } from '../../../components/Spinner';
import { formatMoney } from '../../../format';
import { act } from '../useSales';
import type { PaymentRow, PaymentsView } from './types';

const statusText: Record<PaymentRow['status'], string> = {
  aprovado: 'Aprovado',
  pendente: 'Pendente',
  processando: 'Processando',
  recusado: 'Recusado',
};

function PaymentStatus({ status }: { status: PaymentRow['status'] }) {
  return (
    <span class={`payment-status payment-status-${status}`}>
      {status === 'aprovado' && <span aria-hidden="true">✓ </span>}
      {status === 'processando' && <Spinner size={12} delayMs={0} label="Processando" />}
      {statusText[status]}
    </span>
  );
}

function PaymentItem({ payment }: { payment: PaymentRow }) {
  return (
    <li class={`payment payment-${payment.status}`} data-payment-id={payment.id}>
      <span class={`method-dot method-${payment.forma}`} aria-hidden="true" />
      <div class="payment-body">
        <div class="payment-head">
          <strong class="tabular">{formatMoney(payment.valor)}</strong>
          <span>
            {payment.rotulo} {payment.parcelas > 1 ? `${payment.parcelas}x` : ''}
          </span>
        </div>
        {payment.pagador && <div class="small muted">{payment.pagador}</div>}
        {payment.codigo && <div class="small muted">Auth: {payment.codigo}</div>}
      </div>
      <PaymentStatus status={payment.status} />
      {payment.verificavel && (
        <Button variant="secondary" class="small" onClick={() => act('payments.recheck', { id: payment.id })}>
          Verificar novamente
        </Button>
      )}
      {payment.removivel && (
        <button type="button" class="icon-button" aria-label="Remover pagamento" onClick={() => act('payments.remove', { id: payment.id })}>
          ×
        </button>
      )}
    </li>
  );
}

/** The payments of a counter sale, what is paid and what is left, and the buttons to pay. */
export function PaymentList({ view, blocked }: { view: PaymentsView; blocked: string | null }) {
  const count = view.aprovados;
  const plural = count === 1 ? '' : 's';
  return (
    <div class="payments" aria-label="Pagamentos">
      {view.lista.length === 0 ? (
        <p class="muted small">Nenhum pagamento adicionado</p>
      ) : (
        <>
          <h3 class="section-title">Pagamentos registrados</h3>
          <ul class="payment-list">
            {view.lista.map((p) => (
              <PaymentItem key={p.id} payment={p} />
            ))}
          </ul>
          {view.lista.length > 1 && (
            <p class="payment-footer small">
              <span>
                {count} pagamento{plural} aprovado{plural}
              </span>
              <strong class="tabular">{formatMoney(view.pago)}</strong>
            </p>
          )}
          <dl class="summary-figures tabular">
            <dt>Pago</dt>
            <dd data-testid="pago">{formatMoney(view.pago)}</dd>
            <dt>Falta</dt>
            <dd data-testid="falta" class={view.falta > 0 ? 'amount-due' : 'amount-settled'}>
              {formatMoney(view.falta)}
            </dd>
          </dl>
        </>
      )}
      {blocked && (
        <p class="notice notice-warning" role="status">
          {blocked}
        </p>
      )}
      {(view.botoes.terminal !== undefined || view.botoes.manual) && (
        <div class="payment-buttons">
          {view.botoes.terminal !== undefined && (
            <Button onClick={() => act('payments.open', { modo: 'terminal' })} disabled={!view.botoes.terminal} loading={view.botoes.terminal === false && !blocked}>
              Pagar no Terminal
            </Button>
          )}
          {view.botoes.manual && (
            <Button variant={view.botoes.terminal !== undefined ? 'secondary' : 'primary'} onClick={() => act('payments.open', { modo: 'manual' })}>
              {view.botoes.manual}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
