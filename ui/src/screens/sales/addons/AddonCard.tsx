import { Badge } from '../../../components/Badge';
import { act } from '../useSales';
import { AddonIcon } from './AddonIcon';
import type { AddonCardView, AddonCategoryView } from './types';

function CategoryRow({ list, addon, category }: { list: string; addon: AddonCardView; category: AddonCategoryView }) {
  const step = (passo: number) => act('addons.step', { lista: list, adicionalId: addon.id, passo, categoriaId: category.id });
  return (
    <div class="addon-category" data-category={category.id}>
      <div class="addon-category-label">
        <span class="addon-category-name">{category.nome}</span>
        <span class="muted small tabular addon-category-price">{category.precoTexto}</span>
      </div>
      <div class="stepper">
        <button type="button" class="btn btn-secondary icon-button" aria-label={`Diminuir ${category.nome}`} disabled={!category.podeDiminuir} onClick={() => step(-1)}>
          −
        </button>
        <span class="addon-qty tabular" aria-label={`Quantidade de ${category.nome}`}>
          {category.quantidade}
        </span>
        <button type="button" class="btn btn-secondary icon-button" aria-label={`Aumentar ${category.nome}`} disabled={!category.podeAumentar} onClick={() => step(1)}>
          +
        </button>
      </div>
    </div>
  );
}

/** One add-on of a list (a ticket group's or the stand-alone one). */
export function AddonCard({ list, addon }: { list: string; addon: AddonCardView }) {
  const toggle = () => act('addons.toggle', { lista: list, adicionalId: addon.id });
  const step = (passo: number) => act('addons.step', { lista: list, adicionalId: addon.id, passo });
  const pressable = addon.alternavel;
  const classes = ['addon-card', addon.escolhido ? 'addon-chosen' : '', addon.esgotado ? 'addon-sold-out' : '', addon.destaque ? 'addon-highlight' : ''].filter(Boolean).join(' ');
  return (
    <article
      class={classes}
      data-addon={addon.id}
      aria-label={addon.nome}
      tabIndex={pressable ? 0 : undefined}
      role={pressable ? 'button' : undefined}
      aria-pressed={pressable ? addon.escolhido : undefined}
      onClick={(e) => {
        // Buttons inside the card act on their own.
        if (pressable && !(e.target as HTMLElement).closest('button')) toggle();
      }}
      onKeyDown={(e) => {
        if (pressable && (e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
          e.preventDefault();
          toggle();
        }
      }}
    >
      <div class="addon-picture">{addon.imagemUrl ? <img src={addon.imagemUrl} alt="" /> : <AddonIcon name={addon.icone} />}</div>
      <div class="addon-body">
        <div class="addon-head">
          <strong class="addon-name">{addon.nome}</strong>
          {addon.obrigatorio && <Badge tone="warning">Obrigatório</Badge>}
          {addon.selo && <Badge tone={addon.esgotado ? 'destructive' : 'warning'}>{addon.selo}</Badge>}
        </div>
        {addon.descricao && <p class="muted small addon-description">{addon.descricao}</p>}
        {addon.precoTexto && (
          <p class="addon-price tabular">
            {addon.precoTexto}
            {addon.unidade && <span class="muted small"> {addon.unidade}</span>}
          </p>
        )}
        {addon.dica && <p class="addon-hint small">{addon.dica}</p>}
        {addon.categorias && (
          <div class="addon-categories">
            {addon.categorias.map((category) => (
              <CategoryRow key={category.id} list={list} addon={addon} category={category} />
            ))}
            {addon.subtotalTexto && (
              <p class="addon-subtotal tabular">
                Subtotal <strong>{addon.subtotalTexto}</strong>
              </p>
            )}
          </div>
        )}
        {addon.controle && (
          <div class="addon-foot">
            <span class="small addon-summary">{addon.resumo}</span>
            {addon.controle === 'stepper' ? (
              <div class="stepper">
                <button type="button" class="btn btn-secondary icon-button" aria-label={`Diminuir ${addon.nome}`} disabled={!addon.podeDiminuir} onClick={() => step(-1)}>
                  −
                </button>
                <span class="addon-qty tabular" aria-label={`Quantidade de ${addon.nome}`}>
                  {addon.quantidade}
                </span>
                <button type="button" class="btn btn-secondary icon-button" aria-label={`Aumentar ${addon.nome}`} disabled={!addon.podeAumentar} onClick={() => step(1)}>
                  +
                </button>
              </div>
            ) : (
              <button type="button" class={`btn ${addon.escolhido ? 'btn-secondary' : 'btn-primary'} addon-toggle`} disabled={!addon.botaoHabilitado} onClick={toggle}>
                {addon.botao}
              </button>
            )}
          </div>
        )}
      </div>
    </article>
  );
}
