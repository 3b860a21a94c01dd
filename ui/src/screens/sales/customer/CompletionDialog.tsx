import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { Spinner } from '../../../components/Spinner';
import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import { maskCepDigits, maskCompletionPhone, maskCpf, maskDocument, maskForeignPhone, maskUf } from './customerMasks';
import { EmailInput } from './EmailInput';
import type { CompletionView } from './types';

interface Props {
  campo: string;
  label: string;
  view: CompletionView;
  placeholder?: string;
  maxLength?: number;
  format?: (text: string) => string;
  busy?: boolean;
}

function CompletionField({ campo, label, view, placeholder, maxLength, format, busy }: Props) {
  const id = `completar-${campo}`;
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <div class="input-with-spinner">
        <SyncedInput
          id={id}
          class="input"
          autoComplete="off"
          placeholder={placeholder}
          maxLength={maxLength}
          format={format}
          value={view.campos?.[campo] ?? ''}
          onText={(valor) => act('customer.type', { dialogo: 'completar', campo, valor })}
        />
        {busy && <Spinner size={14} label="Buscando" />}
      </div>
    </div>
  );
}

/** "Complete o cadastro do cliente": only the data a payment link still needs. */
export function CompletionDialog({ view }: { view: CompletionView }) {
  const saving = !!view.salvando;
  const shows = (key: string) => view.mostrar?.includes(key) ?? false;
  const cancel = () => act('customer.cancelCompletion');
  return (
    <Dialog
      open={view.aberto}
      wide
      mandatory={saving}
      title="Complete o cadastro do cliente"
      description="A Pagar.me exige estes dados para autorizar PIX e cartão. Preencha para gerar o link."
      onClose={cancel}
      footer={
        <>
          <Button variant="secondary" disabled={saving} onClick={cancel}>
            Cancelar
          </Button>
          <Button disabled={!view.podeSalvar} loading={saving} onClick={() => act('customer.saveCompletion')}>
            Salvar e continuar
          </Button>
        </>
      }
    >
      <p class="notice notice-warning" data-testid="completar-resumo">
        {view.nome} está com <strong>{view.quantidade}</strong> {view.faltando}: {view.itens}.
      </p>
      {shows('nome') && <CompletionField campo="nome" label="Nome" view={view} />}
      {shows('email') && view.email && <EmailInput id="completar-email" label="Email" dialog="completar" view={view.email} />}
      {shows('documento') && <CompletionField campo="documento" label="Passaporte / documento" placeholder="AB123456" maxLength={20} format={maskDocument} view={view} />}
      {shows('cpf') && <CompletionField campo="cpf" label="CPF" placeholder="000.000.000-00" maxLength={14} format={maskCpf} view={view} />}
      {shows('telefone') && (
        <CompletionField
          campo="telefone"
          label="WhatsApp"
          placeholder="(11) 91234-5678"
          format={view.brasileiro ? maskCompletionPhone : maskForeignPhone}
          view={view}
        />
      )}
      {view.endereco && (
        <>
          <div class="form-grid">
            <CompletionField campo="cep" label="CEP" placeholder="00000000" maxLength={8} format={maskCepDigits} view={view} busy={view.buscandoCep} />
            <CompletionField campo="rua" label="Rua" view={view} />
          </div>
          <div class="form-grid">
            <CompletionField campo="numero" label="Número" view={view} />
            <CompletionField campo="complemento" label="Complemento" view={view} />
          </div>
          <div class="form-grid">
            <CompletionField campo="bairro" label="Bairro" view={view} />
            <CompletionField campo="cidade" label="Cidade" view={view} />
          </div>
          <CompletionField campo="estado" label="UF" placeholder="SP" maxLength={2} format={maskUf} view={view} />
        </>
      )}
    </Dialog>
  );
}
