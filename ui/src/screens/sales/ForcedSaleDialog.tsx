import { Button } from '../../components/Button';
import { Dialog } from '../../components/Dialog';
import { ReasonInput } from './ReasonInput';
import { act, useForcedSale } from './useSales';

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
        <ReasonInput
          id="motivo-override"
          label={dialog.rotulo ?? ''}
          placeholder={dialog.placeholder ?? ''}
          lines={dialog.linhas ?? 2}
          field={dialog.motivo}
          onChoose={(motivoId) => act('forcedSale.choose', { id, motivoId })}
          onType={(texto) => act('forcedSale.type', { id, texto })}
        />
      )}
      <p class="field-hint">{dialog?.ajuda}</p>
    </Dialog>
  );
}
