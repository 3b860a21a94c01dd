import { Spinner } from '../../../components/Spinner';
import { AddonCard } from './AddonCard';
import { STANDALONE } from './useAddons';
import type { AddonsSnapshot, TicketAddonsView } from './types';

function TicketAddons({ group }: { group: TicketAddonsView }) {
  if (group.carregando) {
    return (
      <div class="loading-line">
        <Spinner size={16} /> Carregando adicionais...
      </div>
    );
  }
  if (group.adicionais.length === 0) return null;
  const titleId = `adicionais-${group.chave}`;
  return (
    <section class="addon-list" data-group={group.chave} aria-labelledby={titleId}>
      <h3 class="section-title" id={titleId}>
        Adicionais disponíveis
        <span class="muted small addon-group-of">
          {' '}
          · {group.ingressoNome} · {group.dataTexto}
        </span>
      </h3>
      <p class="muted small">Ofereça estes itens extras ao cliente</p>
      <div class="addon-grid">
        {group.adicionais.map((addon) => (
          <AddonCard key={addon.id} list={group.chave} addon={addon} />
        ))}
      </div>
      {group.totalTexto && (
        <p class="addon-total tabular">
          Total de Adicionais: <strong>{group.totalTexto}</strong>
        </p>
      )}
    </section>
  );
}

/** One add-on picker per ticket group of the cart that has a day. */
export function TicketAddonLists({ addons }: { addons: AddonsSnapshot }) {
  return (
    <>
      {addons.porIngresso.map((group) => (
        <TicketAddons key={group.chave} group={group} />
      ))}
    </>
  );
}

/** The add-ons sold without a ticket on the selected day. */
export function StandaloneAddons({ addons }: { addons: AddonsSnapshot }) {
  const list = addons.avulsos;
  if (!list.visivel) return null;
  if (list.carregando) return <Spinner size={16} />;
  if (list.adicionais.length === 0) return null;
  return (
    <section class="addon-list" data-group={STANDALONE} aria-labelledby="avulsos-titulo">
      <h3 class="section-title" id="avulsos-titulo">
        {list.titulo}
      </h3>
      <p class="muted small">{list.texto}</p>
      <div class="addon-grid">
        {list.adicionais.map((addon) => (
          <AddonCard key={addon.id} list={STANDALONE} addon={addon} />
        ))}
      </div>
    </section>
  );
}
