import { act } from './useSales';
import type { SaleSnapshot } from './types';

type Mode = 'imediato' | 'link' | 'cotacao';

/** Card "Forma de cobrança": the three modes, each gated by the operator's permissions. */
export function ChargingCard({ sale, number }: { sale: SaleSnapshot; number: number }) {
  const lodging = sale.rascunho.tipoProduto === 'hospedagem';
  const modes: { mode: Mode; title: string; text: string }[] = [
    { mode: 'imediato', title: 'Venda Balcão', text: 'Cobrança imediata: dinheiro, cartão, PIX local ou cortesia.' },
    { mode: 'link', title: 'Link de Pagamento', text: 'Link de pagamento enviado por WhatsApp/email. PIX, cartão até 12x.' },
    {
      mode: 'cotacao',
      title: 'Cotação',
      text: lodging
        ? 'Envia link de proposta ao cliente. Ele escolhe uma opção e reserva na hora.'
        : 'Envia link ao cliente com os ingressos cotados. Ele clica Comprar e paga.',
    },
  ];
  const chosen = sale.rascunho.modo;
  return (
    <section class="card sales-card" aria-labelledby="cobranca-titulo">
      <h2 class="card-title" id="cobranca-titulo">
        {number}. Forma de cobrança
      </h2>
      <p class="card-text">Escolha como o cliente vai pagar.</p>
      {sale.participants.notice && (
        <p class="notice notice-warning" role="status">
          {sale.participants.notice}
        </p>
      )}
      <div class="tiles tiles-3" role="radiogroup" aria-label="Forma de cobrança">
        {modes.map((m) => {
          const enabled = sale.allowed.chargingModes[m.mode];
          return (
            <button
              key={m.mode}
              type="button"
              role="radio"
              aria-checked={chosen === m.mode}
              disabled={!enabled}
              class={`tile${chosen === m.mode ? ' tile-chosen' : ''}`}
              onClick={() => act('sale.setChargingMode', { modo: m.mode })}
            >
              <span class="tile-title">
                {m.title}
                {chosen === m.mode && <span class="tile-check">✓</span>}
                {!enabled && <span class="badge">sem permissão</span>}
              </span>
              <span class="tile-text">{m.text}</span>
            </button>
          );
        })}
      </div>
      {chosen && <p class="hint">Preencha os detalhes da cobrança no resumo ao lado →</p>}
      {sale.allowed.finalizeBlockedByPermissions && (
        <p class="notice notice-destructive" role="alert">
          Você não tem permissão para finalizar vendas. Peça ao administrador para liberar <code>venda.cobrar_imediato</code> ou{' '}
          <code>venda.gerar_link</code>.
        </p>
      )}
    </section>
  );
}
