import { Button } from '../../../components/Button';
import { formatMoney } from '../../../format';
import { usePatchedSnapshot, useSnapshot } from '../../../snapshot';
import { DiscountBox } from '../discount/DiscountBox';
import { ReasonInput } from '../ReasonInput';
import { act } from '../useSales';
import { PaymentDialog } from './PaymentDialog';
import { PaymentList } from './PaymentList';
import { TerminalChooser, TerminalWait } from './TerminalDialogs';
import type { CartRow, ChargeDetails, ChargeSnapshot, InstalmentOption, PaymentSnapshot } from './types';

const useCharge = () => usePatchedSnapshot<ChargeSnapshot>('charge');
const usePayment = () => useSnapshot<PaymentSnapshot>('payment', 'payments.snapshot');

function Options({ options }: { options: InstalmentOption[] }) {
  return (
    <ul class="instalments tabular">
      {options.map((o) => (
        <li key={o.n}>
          <span>
            {o.n}x de {formatMoney(o.valorParcela)}
            {o.semJuros && <span class="badge badge-success">sem juros</span>}
          </span>
          <span>{formatMoney(o.total)}</span>
        </li>
      ))}
    </ul>
  );
}

function CartRowView({ row, disabled }: { row: CartRow; disabled: boolean }) {
  let name: string;
  let detail: string;
  let remove: () => void;
  let label: string;
  if (row.tipo === 'hospedagem') {
    name = row.nome;
    detail = `${row.plano} · ${row.hospedes} hóspede(s)`;
    remove = () => act('sale.removeLodgingItem', { itemId: row.itemId });
    label = `Remover ${row.nome}`;
  } else if (row.tipo === 'combo') {
    name = row.nome;
    detail = `${row.combos}× combo · ${formatMoney(row.total)}`;
    remove = () => act('sale.removeCombo', { grupoId: row.grupoId });
    label = `Remover ${row.nome}`;
  } else {
    name = row.nome;
    detail = `${row.quantidade}× ${formatMoney(row.unitario)} · ${formatMoney(row.total)}${row.lote ? ` · ${row.lote}` : ''}`;
    remove = () => act('sale.removeLine', { itemId: row.itemId });
    label = 'Remover item';
  }
  return (
    <li class="cart-row">
      <div>
        <div class="cart-name">{name}</div>
        <div class="small muted tabular">{detail}</div>
      </div>
      {row.tipo === 'hospedagem' && <span class="tabular">{formatMoney(row.total)}</span>}
      <button type="button" class="icon-button" aria-label={label} disabled={disabled} onClick={remove}>
        ×
      </button>
    </li>
  );
}

function Simulation({ simulation, totalDue }: { simulation: NonNullable<ChargeSnapshot['simulacao']>; totalDue: number }) {
  const order = simulation.pedido;
  const pix = order.promocaoPix;
  const card = order.promocaoCartao;
  return (
    <details class="simulation">
      <summary>Simulação de pagamento</summary>
      {simulation.ingressos && (
        <details>
          <summary>
            Ingressos (isolado) <span class="tabular">{formatMoney(simulation.ingressos.valor)}</span>
          </summary>
          <Options options={simulation.ingressos.opcoes} />
        </details>
      )}
      {simulation.adicionais && (
        <details>
          <summary>
            Adicionais (isolado) <span class="tabular">{formatMoney(simulation.adicionais.valor)}</span>
          </summary>
          <Options options={simulation.adicionais.opcoes} />
        </details>
      )}
      <details open>
        <summary>
          Pedido inteiro (o que o cliente paga) <span class="tabular">{formatMoney(order.pix)}</span> <span class="badge">PIX</span>
        </summary>
        {pix ? (
          <p class="simulation-pix tabular">
            <span>
              PIX · {pix.nome ?? 'Desconto'} <span class="badge badge-success">−{pix.percentual}%</span>
            </span>
            <span>
              <s class="muted">{formatMoney(totalDue)}</s> {formatMoney(pix.totalFinal)}
            </span>
          </p>
        ) : (
          <p class="simulation-pix tabular">
            <span>PIX</span>
            <span>{formatMoney(order.pix)}</span>
          </p>
        )}
        {order.cartao && (
          <>
            <h4 class="section-title">
              Cartão de crédito{' '}
              {card && (
                <span class="badge badge-success">
                  −{card.percentual}% · {card.nome ?? 'promo'}
                </span>
              )}
            </h4>
            <Options options={order.cartao} />
          </>
        )}
      </details>
    </details>
  );
}

function ImmediateDetails({ details, payment }: { details: Extract<ChargeDetails, { modo: 'imediato' }>; payment: PaymentSnapshot | undefined }) {
  const courtesy = details.cortesia;
  return (
    <section class="card sales-side-card" aria-labelledby="detalhes-cobranca">
      <h3 class="card-title" id="detalhes-cobranca">
        Detalhes da cobrança
      </h3>
      <div class="field">
        <label for="forma-pagamento">Forma de pagamento</label>
        <select id="forma-pagamento" class="input" value={details.forma} onChange={(e) => act('sale.setPaymentMethod', { forma: e.currentTarget.value })}>
          {details.formas.map((f) => (
            <option key={f.id} value={f.id}>
              {f.rotulo}
            </option>
          ))}
        </select>
      </div>
      {courtesy && (
        <>
          <ReasonInput
            id="motivo-cortesia"
            label="Motivo *"
            placeholder="Ex: parceria, premiação..."
            lines={2}
            field={courtesy.motivo}
            onChoose={(motivoId) => act('charge.courtesyReason', { motivoId })}
            onType={(texto) => act('charge.courtesyText', { texto })}
          />
          <p class="notice notice-warning small">Registrado em auditoria.</p>
          {courtesy.acimaLimite && (
            <p class="notice notice-destructive small" role="alert">
              Valor acima do limite de cortesia do seu grupo ({formatMoney(courtesy.limite)}). Peça a um usuário com a permissão <code>venda.create_cortesia_high_value</code>.
            </p>
          )}
        </>
      )}
      {details.pagamentos && <PaymentList view={details.pagamentos} blocked={payment?.bloqueado ?? null} />}
    </section>
  );
}

function ValidityDetails({ details }: { details: Extract<ChargeDetails, { modo: 'link' | 'cotacao' }> }) {
  const link = details.modo === 'link';
  const choices = link
    ? [
        [1, '1 hora'],
        [6, '6 horas'],
        [12, '12 horas'],
        [24, '24 horas'],
        [48, '48 horas'],
        [72, '72 horas'],
      ]
    : [
        [24, '24 horas'],
        [48, '48 horas'],
        [72, '72 horas'],
        [168, '7 dias'],
      ];
  return (
    <section class="card sales-side-card" aria-labelledby="detalhes-validade">
      <h3 class="card-title" id="detalhes-validade">
        {link ? 'Detalhes do link' : 'Detalhes da cotação'}
      </h3>
      <div class="field">
        <label for="validade">{link ? 'Validade' : 'Validade da cotação'}</label>
        <select id="validade" class="input" value={String(details.validade)} onChange={(e) => act(link ? 'sale.setLinkValidity' : 'sale.setQuoteValidity', { horas: Number(e.currentTarget.value) })}>
          {choices.map(([value, text]) => (
            <option key={value} value={String(value)}>
              {text}
            </option>
          ))}
        </select>
      </div>
      <p class="small muted">{details.texto}</p>
    </section>
  );
}

/** The right-hand column: what is in the cart, what the customer pays, and how. */
export function ChargePanel({ lodging }: { lodging: boolean }) {
  const charge = useCharge();
  const payment = usePayment();
  if (!charge) return <aside class="card sales-side" aria-label="Resumo do pedido" aria-busy="true" />;
  const details = charge.detalhes;
  const locked = !charge.podeAlterar;
  const lodgingTotals = charge.totaisHospedagem;
  return (
    <aside class="sales-side" aria-label="Resumo do pedido">
      <section class="card">
        <div class="card-head">
          <h2 class="card-title">Resumo do pedido</h2>
          {charge.limpar && (
            <Button variant="ghost" class="small" disabled={locked} onClick={() => act('sale.clearCart')}>
              Limpar
            </Button>
          )}
        </div>
        {charge.vazio ? (
          <p class="muted small">{charge.vazio}</p>
        ) : (
          <ul class="cart-rows">
            {charge.itens.map((row) => (
              <CartRowView key={row.tipo === 'combo' ? row.grupoId : row.itemId} row={row} disabled={locked} />
            ))}
          </ul>
        )}
        {charge.caixaDesconto && <DiscountBox disabled={locked} />}
        <dl class="summary-figures tabular">
          <dt>Itens</dt>
          <dd>{charge.contagem}</dd>
          {charge.pessoas && (
            <>
              <dt>Pessoas</dt>
              <dd>
                {charge.pessoas.completas} / {charge.pessoas.total}
              </dd>
            </>
          )}
          <dt>Subtotal</dt>
          <dd data-testid="subtotal">{formatMoney(lodgingTotals ? lodgingTotals.subtotal : charge.subtotal)}</dd>
          {lodgingTotals && lodgingTotals.impostos > 0 && (
            <>
              <dt>Impostos e taxas</dt>
              <dd>+ {formatMoney(lodgingTotals.impostos)}</dd>
            </>
          )}
          {charge.adicionais !== null && (
            <>
              <dt>Adicionais (inclusos)</dt>
              <dd>+ {formatMoney(charge.adicionais)}</dd>
            </>
          )}
          {charge.desconsiderada !== null && (
            <>
              <dt>Promoção desconsiderada</dt>
              <dd class="muted">({formatMoney(charge.desconsiderada)})</dd>
            </>
          )}
          {charge.promocoes !== null && (
            <>
              <dt>
                Desconto promoções{' '}
                <button type="button" class="link small" title="Remover desconto automatico e cobrar valor cheio" onClick={() => act('sale.setAutomaticDiscountRemoved', { removido: true })}>
                  remover
                </button>
              </dt>
              <dd class="discount">− {formatMoney(charge.promocoes)}</dd>
            </>
          )}
          {charge.removido !== null && (
            <>
              <dt>
                Desconto automático removido{' '}
                <button type="button" class="link small" onClick={() => act('sale.setAutomaticDiscountRemoved', { removido: false })}>
                  reaplicar
                </button>
              </dt>
              <dd class="muted">({formatMoney(charge.removido)})</dd>
            </>
          )}
          {charge.cupom && (
            <>
              <dt>Cupom {charge.cupom.codigo}</dt>
              <dd class="discount">− {formatMoney(charge.cupom.valor)}</dd>
            </>
          )}
          {charge.manual !== null && (
            <>
              <dt>Desconto manual</dt>
              <dd class="discount">− {formatMoney(charge.manual)}</dd>
            </>
          )}
        </dl>
        {lodgingTotals && lodgingTotals.temOpcoes ? (
          <div class="lodging-totals">
            {lodgingTotals.cartao && (
              <>
                <h4 class="section-title">Cartão de crédito</h4>
                <Options options={lodgingTotals.cartao} />
              </>
            )}
            {lodgingTotals.pix !== null && (
              <p class="total-row tabular">
                <span>Total no PIX</span>
                <strong>{formatMoney(lodgingTotals.pix)}</strong>
              </p>
            )}
          </div>
        ) : (
          <p class="total-row tabular">
            <span>Total</span>
            <strong data-testid="total">{formatMoney(charge.total)}</strong>
          </p>
        )}
        {!lodging && charge.simulacao && <Simulation simulation={charge.simulacao} totalDue={charge.total} />}
      </section>
      {'modo' in details && details.modo === 'imediato' && <ImmediateDetails details={details} payment={payment} />}
      {'modo' in details && (details.modo === 'link' || details.modo === 'cotacao') && <ValidityDetails details={details} />}
      {charge.concluir.mostrar && (
        <div class="finalize">
          <Button class="finalize-button" disabled={!charge.concluir.habilitado} loading={charge.concluir.processando} onClick={() => act('checkout.finalize')}>
            {charge.concluir.rotulo}
          </Button>
        </div>
      )}
      {charge.concluir.nota && <p class="small muted finalize-note">{charge.concluir.nota}</p>}
      <PaymentDialog view={payment?.dialogo} />
      <TerminalChooser chooser={payment?.escolhaTerminal} />
      <TerminalWait wait={payment?.espera} />
    </aside>
  );
}
