import { useEffect, useRef } from 'preact/hooks';
import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { formatMoney } from '../../../format';
import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import type { PaymentDialogView } from './types';

const digitsAndCommas = (typed: string) => typed.replace(/[^\d,]/g, '');

/** "Pagamento - …": one payment registered by hand or charged on the terminal. */
export function PaymentDialog({ view }: { view: PaymentDialogView | undefined }) {
  const amount = useRef<HTMLInputElement>(null);
  const open = !!view;
  useEffect(() => {
    if (open) amount.current?.focus();
  }, [open]);
  if (!view) return <Dialog open={false} title="" />;
  const noBalance = view.saldo <= 0;
  return (
    <Dialog
      open
      title={view.titulo}
      description={view.descricao}
      onClose={() => act('payments.close')}
      footer={
        <>
          <Button variant="secondary" onClick={() => act('payments.close')}>
            Cancelar
          </Button>
          <Button disabled={!view.podeConfirmar} onClick={() => act('payments.confirm')}>
            {view.confirmar}
          </Button>
        </>
      }
    >
      <dl class="summary-figures tabular payment-summary">
        <dt>Total do Pedido:</dt>
        <dd>{formatMoney(view.total)}</dd>
        {view.pago > 0 && (
          <>
            <dt>Já Pago:</dt>
            <dd>{formatMoney(view.pago)}</dd>
          </>
        )}
        <dt>A Pagar:</dt>
        <dd>{formatMoney(view.saldo)}</dd>
      </dl>
      <div class="field">
        <label for="valor-pagamento">Valor deste pagamento *</label>
        <div class="input-prefixed">
          <span aria-hidden="true">R$</span>
          <SyncedInput
            id="valor-pagamento"
            inputRef={amount}
            class="input tabular"
            inputMode="decimal"
            placeholder="0,00"
            value={view.valorTexto}
            format={digitsAndCommas}
            onText={(texto) => act('payments.amount', { texto })}
            onLeave={() => act('payments.amountLeft')}
          />
        </div>
        {view.excede && <p class="field-error">Valor excede o saldo pendente</p>}
      </div>
      <div class="quick-amounts">
        <Button variant="secondary" disabled={noBalance} onClick={() => act('payments.payAll')}>
          Pagar Tudo ({formatMoney(view.saldo)})
        </Button>
        <p class="small">Dividir pagamento em:</p>
        <div class="split-grid">
          {view.divisoes.map((d) => (
            <Button key={d.n} variant="secondary" disabled={noBalance} onClick={() => act('payments.split', { n: d.n })}>
              ÷{d.n} <span class="small tabular">{formatMoney(d.valor)}</span>
            </Button>
          ))}
          <label class="split-other">
            <SyncedInput
              aria-label="Dividir por"
              class="input"
              inputMode="numeric"
              placeholder="10"
              disabled={noBalance}
              value={view.divisor}
              format={(typed) => typed.replace(/\D/g, '')}
              onText={(texto) => act('payments.divisor', { texto })}
            />
            <span class="small tabular">{view.divisaoOutro !== null ? formatMoney(view.divisaoOutro) : 'Outro valor'}</span>
          </label>
        </div>
      </div>
      {view.resta !== null && (
        <p class="notice notice-warning" role="status">
          <strong>Pagamento parcial:</strong> Após este pagamento, ainda restará {formatMoney(view.resta)} para pagar.
        </p>
      )}
      {view.forma === 'cartao_credito' && (
        <div class="field">
          <label for="parcelas-pagamento">Parcelas</label>
          <select id="parcelas-pagamento" class="input" value={String(view.parcelas)} onChange={(e) => act('payments.instalments', { n: Number(e.currentTarget.value) })}>
            {view.opcoesParcelas.map((o) => (
              <option key={o.n} value={String(o.n)}>
                {o.n}x de {formatMoney(o.valor)}
              </option>
            ))}
          </select>
        </div>
      )}
      {view.pedeCodigo && (
        <div class="field">
          <label for="codigo-autorizacao">Código de Autorização *</label>
          <SyncedInput id="codigo-autorizacao" class="input" placeholder="Digite o código da maquininha..." value={view.codigo} onText={(texto) => act('payments.code', { texto })} />
        </div>
      )}
      <div class="field">
        <label for="nome-pagador">Nome do Pagador (opcional)</label>
        <SyncedInput id="nome-pagador" class="input" placeholder="Ex: João, Maria..." value={view.pagador} onText={(texto) => act('payments.payer', { texto })} />
        <p class="field-hint">Útil para identificar quem pagou (split de conta)</p>
      </div>
    </Dialog>
  );
}
