import { act } from './useSales';
import type { SaleSnapshot } from './types';

type Kind = 'ingressos' | 'hospedagem' | 'camping';

/** Card "2. Tipo de venda": the core asks before a switch that empties the cart. */
export function KindCard({ sale }: { sale: SaleSnapshot }) {
  const draft = sale.rascunho;
  const chosen: Kind | null =
    draft.tipoProduto === 'hospedagem' ? (draft.hospedagem.modalidade === 'camping' ? 'camping' : 'hospedagem') : draft.tipoProduto === 'ingressos' ? 'ingressos' : null;
  const tiles: { kind: Kind; title: string; text: string; shown: boolean }[] = [
    { kind: 'ingressos', title: 'Ingressos', text: 'Vendas de ingressos por data (day use, eventos).', shown: true },
    { kind: 'hospedagem', title: 'Hospedagem', text: 'Reserva de acomodações com check-in e check-out.', shown: sale.kinds.hospedagem },
    { kind: 'camping', title: 'Camping', text: 'Reserva de vagas de camping por noite.', shown: sale.kinds.camping },
  ];
  return (
    <section class="card sales-card" aria-labelledby="tipo-titulo">
      <h2 class="card-title" id="tipo-titulo">
        2. Tipo de venda
      </h2>
      <p class="card-text">Escolha o que vai ser vendido. Trocar depois limpa o carrinho.</p>
      <div class="tiles" role="radiogroup" aria-label="Tipo de venda">
        {tiles
          .filter((t) => t.shown)
          .map((t) => (
            <button
              key={t.kind}
              type="button"
              role="radio"
              aria-checked={chosen === t.kind}
              class={`tile${chosen === t.kind ? ' tile-chosen' : ''}`}
              onClick={() => act('sale.chooseKind', { tipo: t.kind })}
            >
              <span class="tile-title">
                {t.title}
                {chosen === t.kind && <span class="tile-check">✓</span>}
              </span>
              <span class="tile-text">{t.text}</span>
            </button>
          ))}
      </div>
    </section>
  );
}
