import { useEffect, useRef } from 'preact/hooks';
import { Button } from '../../components/Button';
import { Spinner } from '../../components/Spinner';
import { act } from './useSales';
import type { CatalogueSnapshot, LotView, TicketView } from './types';

function LotRow({ ticket, lot, day }: { ticket: TicketView; lot: LotView; day: string }) {
  const id = `qtd-${lot.id}`;
  const step = (passo: number) => act('catalogue.stepLot', { loteId: lot.id, passo });
  return (
    <div class="lot" data-lot={lot.id}>
      <div class="lot-info">
        <span class="lot-name">{lot.nome}</span>
        {lot.descricao && <span class="muted small">{lot.descricao}</span>}
        <span class="lot-price tabular">{lot.precoTexto}</span>
      </div>
      <div class="stepper">
        <label for={id} class="muted small">
          Qtd
        </label>
        <button type="button" class="btn btn-secondary icon-button" aria-label="Diminuir" disabled={!lot.podeDiminuir} onClick={() => step(-1)}>
          −
        </button>
        <input
          id={id}
          class="input qty tabular"
          type="number"
          min={0}
          max={lot.maximo}
          inputMode="numeric"
          aria-label={`Quantidade de ${lot.nome ?? 'lote'}`}
          value={lot.quantidade}
          onFocus={(e) => e.currentTarget.select()}
          onInput={(e) => act('catalogue.setLotQuantity', { loteId: lot.id, quantidade: e.currentTarget.value })}
          onKeyDown={(e) => {
            if (e.key === 'ArrowUp' || e.key === '+') {
              e.preventDefault();
              step(1);
            } else if (e.key === 'ArrowDown' || e.key === '-') {
              e.preventDefault();
              step(-1);
            } else if (e.key === 'Enter') {
              e.preventDefault();
              if (ticket.podeAdicionar) act('catalogue.add', { data: day, tipoIngressoId: ticket.id });
            }
          }}
        />
        <button type="button" class="btn btn-secondary icon-button" aria-label="Aumentar" disabled={!lot.podeAumentar} onClick={() => step(1)}>
          +
        </button>
      </div>
    </div>
  );
}

function TicketCard({ ticket, day }: { ticket: TicketView; day: string }) {
  const add = () => act('catalogue.add', { data: day, tipoIngressoId: ticket.id });
  return (
    <article class={`ticket-card${ticket.aberto ? ' ticket-open' : ''}`} data-ticket={ticket.id}>
      <button type="button" class="ticket-head" aria-expanded={ticket.aberto} onClick={() => act('catalogue.toggleTicket', { tipoIngressoId: ticket.id })}>
        {ticket.imagemUrl && <img class="ticket-image" src={ticket.imagemUrl} alt="" />}
        <span class="ticket-title">
          <strong>{ticket.nome}</strong>
          {ticket.horario && <span class="muted small tabular">{ticket.horario}</span>}
          <span class="muted small">{ticket.estoqueTexto}</span>
          {ticket.encerrado && <span class="badge badge-warning">Vendas encerradas</span>}
        </span>
        <span class="ticket-price tabular">{ticket.precoTexto}</span>
      </button>
      {ticket.aberto && (
        <div class="ticket-lots">
          {ticket.descricao && <p class="muted small">{ticket.descricao}</p>}
          {ticket.lotes.map((lot) => (
            <LotRow key={lot.id} ticket={ticket} lot={lot} day={day} />
          ))}
          <div class="ticket-foot">
            <span class="muted" aria-live="polite">
              {ticket.resumo}
            </span>
            <Button disabled={!ticket.podeAdicionar} onClick={add}>
              Adicionar
            </Button>
          </div>
        </div>
      )}
    </article>
  );
}

/** The tickets of the selected day with their lots; prices and stock come from the core. */
export function TicketPicker({ catalogue }: { catalogue: CatalogueSnapshot }) {
  const list = useRef<HTMLDivElement>(null);
  const loading = catalogue.loadingIngressos;
  const wasLoading = useRef(false);

  useEffect(() => {
    // 100 ms after a day's tickets arrive, the list scrolls into view.
    if (wasLoading.current && !loading) {
      const timer = setTimeout(() => list.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' }), 100);
      wasLoading.current = loading;
      return () => clearTimeout(timer);
    }
    wasLoading.current = loading;
    return undefined;
  }, [loading]);

  const day = catalogue.dataSelecionada;
  if (!day) return null;
  return (
    <div class="ticket-list" ref={list} aria-busy={loading}>
      <h3 class="section-title">{catalogue.dataTitulo}</h3>
      {loading && (
        <div class="loading-line">
          <Spinner size={16} /> Carregando ingressos...
        </div>
      )}
      {catalogue.vazio && <p class="muted">{catalogue.vazio}</p>}
      <div class={`tickets${catalogue.ingressos.length > 1 ? ' tickets-two' : ''}`}>
        {catalogue.ingressos.map((ticket) => (
          <TicketCard key={ticket.id} ticket={ticket} day={day} />
        ))}
      </div>
    </div>
  );
}
