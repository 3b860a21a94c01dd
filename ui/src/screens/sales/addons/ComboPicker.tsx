import { Badge } from '../../../components/Badge';
import { Button } from '../../../components/Button';
import { Spinner } from '../../../components/Spinner';
import { act } from '../useSales';
import type { AddonsSnapshot, ComboCardView } from './types';

function ComboCard({ combo, day }: { combo: ComboCardView; day: string }) {
  const step = (passo: number) => act('combos.step', { comboId: combo.id, passo });
  const id = `combo-qtd-${combo.id}`;
  return (
    <article class={`combo-card${combo.destaque ? ' combo-highlight' : ''}`} data-combo={combo.id} aria-label={combo.nome}>
      <div class="combo-head">
        <strong class="combo-name">{combo.nome}</strong>
        <Badge>COMBO</Badge>
        {combo.destaque && <Badge tone="success">Destaque</Badge>}
      </div>
      <p class="small combo-composition">{combo.composicao}</p>
      <p class="muted small">{combo.ingressosTexto}</p>
      {combo.brindes && (
        <p class="small combo-gifts">
          <strong>Brinde incluso:</strong> {combo.brindes}
        </p>
      )}
      <div class="combo-prices tabular">
        {combo.precoOriginalTexto && <s class="muted">{combo.precoOriginalTexto}</s>}
        <span class="combo-price">{combo.precoTexto}</span>
        {combo.economiaTexto && <span class="combo-saving small">{combo.economiaTexto}</span>}
      </div>
      <div class="combo-foot">
        <div class="stepper">
          <span id={id} class="muted small">
            Qtd
          </span>
          <button type="button" class="btn btn-secondary icon-button" aria-label="Diminuir" disabled={!combo.podeDiminuir} onClick={() => step(-1)}>
            −
          </button>
          <span class="addon-qty tabular" aria-labelledby={id}>
            {combo.quantidade}
          </span>
          <button type="button" class="btn btn-secondary icon-button" aria-label="Aumentar" disabled={!combo.podeAumentar} onClick={() => step(1)}>
            +
          </button>
          <span class="muted small">{combo.maximoTexto}</span>
        </div>
        <Button onClick={() => act('combos.add', { data: day, comboId: combo.id })}>Adicionar</Button>
      </div>
    </article>
  );
}

/** "Combos do dia": the day's combos, priced and limited by the core. */
export function ComboPicker({ addons }: { addons: AddonsSnapshot }) {
  const { combos } = addons;
  if (!combos.visivel || !combos.data) return null;
  if (combos.carregando) {
    return (
      <div class="loading-line">
        <Spinner size={16} /> Carregando combos...
      </div>
    );
  }
  if (combos.ofertas.length === 0) return null;
  return (
    <section class="combos" aria-labelledby="combos-titulo">
      <h3 class="section-title" id="combos-titulo">
        Combos do dia
      </h3>
      <p class="muted small">Pacotes com preço fechado. O combo entra no carrinho já dividido nos ingressos que o compõem.</p>
      <div class="combo-grid">
        {combos.ofertas.map((combo) => (
          <ComboCard key={combo.id} combo={combo} day={combos.data as string} />
        ))}
      </div>
    </section>
  );
}
