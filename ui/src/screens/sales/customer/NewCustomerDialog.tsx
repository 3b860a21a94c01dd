import type { ComponentChildren } from 'preact';
import { Badge } from '../../../components/Badge';
import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { Spinner } from '../../../components/Spinner';
import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import { CountryPicker } from './CountryPicker';
import { maskCepDigits, maskCpf, maskDate, maskDocument, maskForeignPhone, maskUf, maskWhatsapp } from './customerMasks';
import { EmailInput } from './EmailInput';
import type { NewCustomerView } from './types';

interface TypedFieldProps {
  campo: string;
  label: string;
  placeholder?: string;
  maxLength?: number;
  format?: (text: string) => string;
  view: NewCustomerView;
  busy?: boolean;
  hint?: ComponentChildren;
}

/** One typed field of the form: the core keeps the value, its inline error and spinner. */
function TypedField({ campo, label, placeholder, maxLength, format, view, busy, hint }: TypedFieldProps) {
  const id = `novo-cliente-${campo}`;
  const error = view.erro?.campo === campo ? view.erro.mensagem : null;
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
          aria-invalid={error ? true : undefined}
          value={view.campos?.[campo] ?? ''}
          onText={(valor) => act('customer.type', { dialogo: 'novo', campo, valor })}
        />
        {busy && <Spinner size={14} label="Buscando" />}
      </div>
      {hint && <p class="field-hint">{hint}</p>}
      {error && (
        <p class="field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

/** "Cadastrar Novo Cliente": the form, the duplicate finder and the creation. */
export function NewCustomerDialog({ view }: { view: NewCustomerView }) {
  const creating = !!view.criando;
  const foreign = !!view.estrangeiro;
  const close = () => act('customer.closeNew');
  return (
    <Dialog
      open={view.aberto}
      wide
      mandatory={creating}
      title="Cadastrar Novo Cliente"
      description="Preencha os dados do cliente"
      onClose={close}
      footer={
        <>
          <Button variant="secondary" disabled={creating} onClick={close}>
            Cancelar
          </Button>
          <Button disabled={!view.podeCriar} loading={creating} onClick={() => act('customer.create')}>
            {creating ? 'Criando...' : 'Criar Cliente'}
          </Button>
        </>
      }
    >
      <form
        class="customer-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (view.podeCriar) act('customer.create');
        }}
      >
        <p class="notice notice-info">
          <strong>Dica:</strong> Comece preenchendo o CPF. Se o cliente já estiver cadastrado, o sistema irá encontrá-lo automaticamente e você poderá selecioná-lo sem precisar cadastrar novamente.
        </p>
        {(view.duplicados?.length ?? 0) > 0 && (
          <div class="duplicates" aria-label="Clientes encontrados">
            <strong>Clientes encontrados:</strong>
            <ul>
              {view.duplicados!.map((person) => (
                <li key={person.id}>
                  <button type="button" class="duplicate" onClick={() => act('customer.pickDuplicate', { id: person.id })}>
                    <span class="duplicate-name">
                      {person.nome} {person.papel && <Badge tone="warning">{person.papel}</Badge>}
                    </span>
                    <span class="muted small">
                      {person.email}
                      {person.cpf && ` • CPF: ${person.cpf}`}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
        )}
        <div class="form-grid">
          <TypedField campo="nome" label="Nome *" placeholder="Primeiro nome" view={view} busy={view.buscandoDuplicados} />
          <TypedField campo="sobrenome" label="Sobrenome *" placeholder="Sobrenome" view={view} />
        </div>
        {view.email && <EmailInput id="novo-cliente-email" label="Email *" dialog="novo" view={view.email} />}
        {foreign ? (
          <TypedField campo="documento" label={view.documentoRotulo ?? 'Passaporte *'} placeholder="AB123456" maxLength={20} format={maskDocument} view={view} />
        ) : (
          <TypedField campo="cpf" label="CPF *" placeholder="000.000.000-00" maxLength={14} format={maskCpf} view={view} busy={view.buscandoDuplicados} />
        )}
        {view.estrangeiroPermitido && (
          <button type="button" class="link-button" onClick={() => act('customer.setDocumentType', { tipo: foreign ? 'cpf' : 'passaporte' })}>
            {foreign ? 'Cliente tem CPF' : 'Cliente estrangeiro (sem CPF)'}
          </button>
        )}
        {foreign && (
          <div class="foreign-box form-grid">
            <div class="field">
              <label for="novo-cliente-pais">País *</label>
              <CountryPicker id="novo-cliente-pais" code={view.campos?.pais ?? ''} name={view.campos?.paisNome ?? ''} />
              {view.erro?.campo === 'pais' && (
                <p class="field-error" role="alert">
                  {view.erro.mensagem}
                </p>
              )}
            </div>
            <div class="field">
              <label for="novo-cliente-tipo">Tipo de documento *</label>
              <select id="novo-cliente-tipo" class="input" value={view.tipoDocumento} onChange={(e) => act('customer.setDocumentType', { tipo: e.currentTarget.value })}>
                <option value="passaporte">Passaporte</option>
                <option value="doc_estrangeiro">Documento de identidade</option>
              </select>
            </div>
          </div>
        )}
        <div class="form-grid">
          <TypedField
            campo="whatsapp"
            label={foreign && view.campos?.ddi ? `WhatsApp * (+${view.campos.ddi})` : 'WhatsApp *'}
            placeholder="(99) 9 9999-9999"
            format={view.brasileiro ? maskWhatsapp : maskForeignPhone}
            view={view}
          />
          <TypedField campo="dataNascimento" label="Data de Nascimento *" placeholder="dd/mm/aaaa" maxLength={10} format={maskDate} view={view} hint="O cliente precisa ter pelo menos 18 anos" />
        </div>
        <h3 class="section-title">Endereço de Cobrança</h3>
        <div class="form-grid">
          <TypedField campo="cep" label="CEP *" placeholder="00000000" format={view.brasileiro ? maskCepDigits : undefined} view={view} busy={view.buscandoCep} />
          <TypedField campo="estado" label="Estado *" placeholder="SP" maxLength={2} format={maskUf} view={view} />
        </div>
        <TypedField campo="cidade" label="Cidade *" placeholder="Nome da cidade" view={view} />
        <div class="form-grid">
          <TypedField campo="rua" label="Rua *" placeholder="Nome da rua" view={view} />
          <TypedField campo="numero" label="Número *" placeholder="123" view={view} />
        </div>
        <div class="form-grid">
          <TypedField campo="bairro" label="Bairro *" placeholder="Nome do bairro" view={view} />
          <TypedField campo="complemento" label="Complemento" placeholder="Apto, bloco, etc. (opcional)" view={view} />
        </div>
      </form>
    </Dialog>
  );
}
