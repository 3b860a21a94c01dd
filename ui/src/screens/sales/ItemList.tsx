import { memo } from 'preact/compat';
import { formatMoney } from '../../format';
import { dateToIso, digitsOnly, isoToDate, maskCpf, maskDate, textMask } from './masks';
import { SyncedInput } from './SyncedInput';
import { act, sameItems } from './useSales';
import type { FormField, Participant, PersonView, SaleSnapshot, TicketLine } from './types';

function displayDay(day: string | null): string {
  return day ? isoToDate(day) : '—';
}

const updatePerson = (person: Participant, campos: Record<string, unknown>) =>
  act('sale.updateParticipant', { itemId: person.itemId, index: person.index, campos });

function FieldLabel({ id, field, required, exemptAge }: { id: string; field: FormField; required: boolean; exemptAge: number | null }) {
  const text = field.tipo === 'cpf' && exemptAge !== null ? `${field.label} (opcional p/ ≤${exemptAge}a)` : field.label;
  return (
    <label for={id}>
      {text}
      {required && <span class="required"> *</span>}
    </label>
  );
}

function PersonField({ person, field, view, line }: { person: Participant; field: FormField; view: PersonView; line: TicketLine }) {
  const id = `p-${person.itemId}-${person.index}-${field.id}`;
  const required = view.required.includes(field.id);
  const exemptAge = field.tipo === 'cpf' && view.cpfExempt ? line.cpfOpcionalIdadeMax : null;
  let control;
  switch (field.tipo) {
    case 'nome':
      control = <SyncedInput id={id} class="input" value={person.nome} placeholder={field.label} onText={(nome) => updatePerson(person, { nome })} />;
      break;
    case 'cpf':
      control = (
        <SyncedInput
          id={id}
          class="input tabular"
          inputMode="numeric"
          placeholder="000.000.000-00"
          value={maskCpf(person.cpf ?? '')}
          format={maskCpf}
          onText={(shown) => updatePerson(person, { cpf: digitsOnly(shown, 11) || null })}
        />
      );
      break;
    case 'data':
      control = (
        <SyncedInput
          id={id}
          class="input tabular"
          inputMode="numeric"
          placeholder="dd/mm/aaaa"
          value={isoToDate(person.dataNascimento)}
          format={maskDate}
          onText={(shown) => updatePerson(person, { dataNascimento: dateToIso(shown) })}
        />
      );
      break;
    case 'radio': {
      const options = Array.isArray(field.opcoes) ? field.opcoes.map(String) : [];
      const chosen = person.camposAdicionais?.[field.id] ?? '';
      control = (
        <select id={id} class="input" value={chosen} onChange={(e) => updatePerson(person, { camposAdicionais: { [field.id]: e.currentTarget.value } })}>
          <option value="">Selecione...</option>
          {options.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
      );
      break;
    }
    default: {
      const mask = textMask(field.mascara);
      control = (
        <SyncedInput
          id={id}
          class="input"
          placeholder={mask.placeholder ?? field.label}
          value={person.camposAdicionais?.[field.id] ?? ''}
          format={mask.format}
          onText={(shown) => updatePerson(person, { camposAdicionais: { [field.id]: shown } })}
        />
      );
    }
  }
  return (
    <div class="field person-field" data-field={field.id}>
      <FieldLabel id={id} field={field} required={required} exemptAge={exemptAge} />
      {control}
    </div>
  );
}

const mainTypes = ['nome', 'data', 'cpf'];

function PersonBox({ person, view, line, fields }: { person: Participant; view: PersonView; line: TicketLine; fields: FormField[] }) {
  const single = line.combo?.modoQrcode === 'unico';
  const role = single ? (view.holder ? ' · responsável do combo' : ' · acompanhante (opcional)') : '';
  const ordered = [...fields.filter((f) => mainTypes.includes(f.tipo)), ...fields.filter((f) => !mainTypes.includes(f.tipo))];
  return (
    <fieldset class={`person${view.complete ? ' person-complete' : ''}`} data-person={`${person.itemId}:${person.index}`}>
      <legend>
        Pessoa {person.index + 1}
        {role}
      </legend>
      <div class="person-fields">
        {ordered.map((field) => (
          <PersonField key={field.id} person={person} field={field} view={view} line={line} />
        ))}
      </div>
    </fieldset>
  );
}

interface LineProps {
  line: TicketLine;
  people: Participant[];
  views: PersonView[];
  fields: FormField[];
  overridePrice: boolean;
  removable: boolean;
}

function LineBlockView({ line, people, views, fields, overridePrice, removable }: LineProps) {
  const combo = line.combo;
  const overridden = line.precoOriginal !== undefined && Math.abs(line.precoOriginal - line.precoUnitario) >= 0.009;
  return (
    <li class="line" data-line={line.itemId}>
      {combo && (
        <div class="line-combo">
          {combo.comboNome}
          {combo.modoQrcode === 'unico' && ' · QR único do grupo'}
        </div>
      )}
      <div class="line-head">
        <div>
          <div class="line-name">
            {line.tipoIngressoNome}
            {line.loteNome && ` · ${line.loteNome}`}
          </div>
          <div class="muted small tabular line-unit">
            {displayDay(line.data)} · unit{' '}
            {overridePrice ? (
              <>
                {overridden && <s class="muted">{formatMoney(line.precoOriginal!)}</s>}{' '}
                <input
                  class="input price tabular"
                  type="number"
                  min={0}
                  step={0.01}
                  aria-label="Preço unitário"
                  value={line.precoUnitario}
                  onChange={(e) => act('sale.setUnitPrice', { itemId: line.itemId, preco: e.currentTarget.value })}
                />
              </>
            ) : (
              formatMoney(line.precoUnitario)
            )}
          </div>
        </div>
        <div class="line-amounts">
          {combo ? (
            <span class="tabular">
              {line.quantidade}× {formatMoney(line.precoTotal)}
            </span>
          ) : (
            <>
              <button type="button" class="btn btn-secondary icon-button" aria-label="Diminuir quantidade" disabled={line.quantidade <= 1} onClick={() => act('sale.adjustQuantity', { itemId: line.itemId, passo: -1 })}>
                −
              </button>
              <span class="tabular line-quantity" aria-label="Quantidade">
                {line.quantidade}
              </span>
              <button type="button" class="btn btn-secondary icon-button" aria-label="Aumentar quantidade" onClick={() => act('sale.adjustQuantity', { itemId: line.itemId, passo: 1 })}>
                +
              </button>
              <span class="tabular line-total">{formatMoney(line.precoTotal)}</span>
              <button type="button" class="btn btn-ghost icon-button" aria-label={`Remover ${line.tipoIngressoNome}`} disabled={!removable} onClick={() => act('sale.removeLine', { itemId: line.itemId })}>
                ×
              </button>
            </>
          )}
        </div>
      </div>
      {line.modoColetaParticipantes === 'pos_pagamento' ? (
        <p class="notice notice-info">Os dados dos participantes serão preenchidos depois pelo cliente na página do pedido. O QR Code é liberado quando cada participante é preenchido.</p>
      ) : (
        <div class="people">
          {line.modoColetaParticipantes === 'opcional' && <p class="hint">Campos opcionais — em branco vira "Participante N".</p>}
          {people.map((person, i) => (
            <PersonBox key={person.index} person={person} view={views[i]} line={line} fields={fields} />
          ))}
        </div>
      )}
    </li>
  );
}

// A line renders again only when something it shows changed.
const LineBlock = memo(
  LineBlockView,
  (a, b) => a.overridePrice === b.overridePrice && a.removable === b.removable && a.line === b.line && a.fields === b.fields && sameItems(a.people, b.people) && sameItems(a.views, b.views),
);

/** "Itens do pedido": the ticket lines with their quantity and price controls and participants. */
export function ItemList({ sale }: { sale: SaleSnapshot }) {
  const lines = sale.rascunho.itens;
  if (lines.length === 0) return null;
  const peopleOf = new Map<string, Participant[]>();
  for (const person of sale.rascunho.pessoas) {
    const list = peopleOf.get(person.itemId) ?? [];
    list.push(person);
    peopleOf.set(person.itemId, list);
  }
  const viewsOf = new Map<string, Map<number, PersonView>>();
  for (const view of sale.participants.people) {
    const map = viewsOf.get(view.itemId) ?? new Map<number, PersonView>();
    map.set(view.index, view);
    viewsOf.set(view.itemId, map);
  }
  const fieldsOf = new Map(sale.participants.lines.map((l) => [l.itemId, l.fields]));
  return (
    <section class="item-list" aria-labelledby="itens-titulo">
      <h3 class="section-title" id="itens-titulo">
        Itens do pedido ({lines.length})
      </h3>
      <ol class="lines">
        {lines.map((line) => {
          const people = (peopleOf.get(line.itemId) ?? []).sort((a, b) => a.index - b.index);
          const views = viewsOf.get(line.itemId);
          return (
            <LineBlock
              key={line.itemId}
              line={line}
              people={people}
              views={people.map((p) => views?.get(p.index) ?? { itemId: p.itemId, index: p.index, holder: true, complete: false, required: [], cpfExempt: false })}
              fields={fieldsOf.get(line.itemId) ?? []}
              overridePrice={sale.allowed.overridePrice}
              removable={sale.allowed.removeItems}
            />
          );
        })}
      </ol>
    </section>
  );
}
