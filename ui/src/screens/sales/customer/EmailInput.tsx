import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import type { EmailFieldView } from './types';

interface EmailInputProps {
  id: string;
  label: string;
  dialog: 'novo' | 'completar';
  view: EmailFieldView;
}

/** The e-mail field both customer dialogs share; its messages and suggestion come from the core. */
export function EmailInput({ id, label, dialog, view }: EmailInputProps) {
  const args = { dialogo: dialog };
  return (
    // Leaving the field is seen here: SyncedInput keeps the input's own blur for itself.
    <div
      class="field"
      onFocusOut={(e) => {
        if ((e.target as HTMLElement | null)?.id === id) act('customer.leaveEmail', args);
      }}
    >
      <label for={id}>{label}</label>
      <SyncedInput
        id={id}
        type="email"
        autoComplete="off"
        placeholder="cliente@email.com"
        value={view.texto}
        onText={(valor) => act('customer.typeEmail', { ...args, valor })}
      />
      {view.erro && (
        <p class="field-error" role="alert">
          {view.erro}
        </p>
      )}
      {view.sugestao && (
        <p class="field-hint email-suggestion">
          Você quis dizer{' '}
          <button type="button" class="link-button" onClick={() => act('customer.acceptEmailSuggestion', args)}>
            {view.sugestao}
          </button>
          ?{' '}
          <button type="button" class="link-button muted" onClick={() => act('customer.dismissEmailSuggestion', args)}>
            não, está certo
          </button>
        </p>
      )}
      {view.confirmar && (
        <>
          <label for={`${id}-confirmacao`}>Domínio pouco comum — digite o e-mail de novo para confirmar</label>
          <SyncedInput
            id={`${id}-confirmacao`}
            type="email"
            autoComplete="off"
            placeholder="repita o e-mail"
            value={view.confirmacao}
            onPaste={(e) => e.preventDefault()}
            onText={(valor) => act('customer.typeEmailConfirmation', { ...args, valor })}
          />
          {view.confirmacaoErro && (
            <p class="field-error" role="alert">
              {view.confirmacaoErro}
            </p>
          )}
        </>
      )}
      {view.aviso && <p class="field-hint field-warning">{view.aviso}</p>}
    </div>
  );
}
