import { SyncedTextArea } from './SyncedInput';
import type { ReasonFieldView } from './types';

interface ReasonInputProps {
  id: string;
  label: string;
  placeholder: string;
  lines: number;
  field: ReasonFieldView;
  onChoose: (motivoId: string | null) => void;
  onType: (texto: string) => void;
}

/** The reason field as the core keeps it: a list with "Outros", or free text, with its counter. */
export function ReasonInput({ id, label, placeholder, lines, field, onChoose, onType }: ReasonInputProps) {
  if (field.loading) {
    return (
      <div class="field">
        <label>{label}</label>
        <div class="placeholder-bar" aria-busy="true" />
      </div>
    );
  }
  const listId = `${id}-lista`;
  return (
    <div class="field">
      {field.modo === 'catalogo' ? (
        <>
          <label for={listId}>{label}</label>
          <select id={listId} class="input" value={field.escolha ?? ''} onChange={(e) => onChoose(e.currentTarget.value || null)}>
            <option value="">Selecione um motivo</option>
            {field.opcoes.map((o) => (
              <option key={o.id} value={o.id}>
                {o.nome}
              </option>
            ))}
          </select>
        </>
      ) : (
        <label for={id}>{label}</label>
      )}
      {field.digitando && (
        <SyncedTextArea
          id={id}
          aria-label={field.modo === 'catalogo' ? `${label} (outro)` : undefined}
          class="input textarea"
          rows={lines}
          placeholder={placeholder}
          value={field.texto}
          onText={onType}
        />
      )}
      {field.contador && <p class={`field-hint${field.contador.curto ? ' field-short' : ''}`}>{field.contador.texto}</p>}
    </div>
  );
}

