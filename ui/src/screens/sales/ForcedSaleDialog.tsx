import { Button } from '../../components/Button';
import { Dialog } from '../../components/Dialog';
import { SyncedTextArea } from './SyncedInput';
import { act, useForcedSale } from './useSales';
import type { ReasonFieldView } from './types';

interface ReasonInputProps {
  id: string;
  dialogId: string;
  label: string;
  placeholder: string;
  lines: number;
  field: ReasonFieldView;
}

/** The reason field as the core keeps it: a list with "Outros", or free text, with its counter. */
function ReasonInput({ id, dialogId, label, placeholder, lines, field }: ReasonInputProps) {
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
          <select id={listId} class="input" value={field.escolha ?? ''} onChange={(e) => act('forcedSale.choose', { id: dialogId, motivoId: e.currentTarget.value || null })}>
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
          onText={(texto) => act('forcedSale.type', { id: dialogId, texto })}
        />
      )}
      {field.contador && <p class={`field-hint${field.contador.curto ? ' field-short' : ''}`}>{field.contador.texto}</p>}
    </div>
  );
}

/** "Vender ingresso bloqueado": shown while the core asks for a forced sale's reason. */
export function ForcedSaleDialog() {
  const dialog = useForcedSale();
  const open = !!dialog?.aberto && !!dialog.id;
  const id = dialog?.id ?? '';
  const cancel = () => act('forcedSale.cancel', { id });
  return (
    <Dialog
      open={open}
      title={dialog?.titulo ?? ''}
      onClose={cancel}
      description={
        dialog?.nome ? (
          <>
            Você está prestes a forçar a venda de <strong>{dialog.nome}</strong>.
          </>
        ) : (
          dialog?.texto
        )
      }
      footer={
        <>
          <Button variant="secondary" onClick={cancel}>
            {dialog?.cancelar}
          </Button>
          <Button variant="destructive" disabled={!dialog?.motivo?.valido} onClick={() => act('forcedSale.confirm', { id })}>
            {dialog?.confirmar}
          </Button>
        </>
      }
    >
      {dialog?.estoque && (
        <p class="notice notice-destructive">
          <strong>{dialog.estoque.titulo}</strong>
          {dialog.estoque.texto}
        </p>
      )}
      {dialog?.encerramento && (
        <p class="notice notice-warning">
          <strong>{dialog.encerramento.titulo}</strong>
          {dialog.encerramento.texto}
        </p>
      )}
      {dialog?.motivo && (
        <ReasonInput id="motivo-override" dialogId={id} label={dialog.rotulo ?? ''} placeholder={dialog.placeholder ?? ''} lines={dialog.linhas ?? 2} field={dialog.motivo} />
      )}
      <p class="field-hint">{dialog?.ajuda}</p>
    </Dialog>
  );
}
