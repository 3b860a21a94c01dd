import { useEffect, useState } from 'preact/hooks';
import { call } from '../../../bridge';
import { Button } from '../../../components/Button';
import { Spinner } from '../../../components/Spinner';
import { useSnapshot } from '../../../snapshot';
import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import type { SaleSnapshot } from '../types';
import { CompletionDialog } from './CompletionDialog';
import { NewCustomerDialog } from './NewCustomerDialog';
import type { CustomerSnapshot } from './types';
import './customer.css';

const useCustomer = () => useSnapshot<CustomerSnapshot>('customer', 'customer.snapshot');

/** The search field with its results: arrows move, Enter picks. */
function CustomerSearch({ text, view }: { text: string; view: CustomerSnapshot['busca'] }) {
  const [active, setActive] = useState(0);
  const results = view.resultados;
  useEffect(() => setActive(0), [results]);
  const pick = (id: string) => act('sale.selectCustomer', { id });
  return (
    <div id="busca-cliente" class="customer-search">
      <div class="customer-search-row">
        <div class="input-with-spinner customer-search-input">
          <SyncedInput
            class="input"
            type="search"
            aria-label="Buscar cliente"
            role="combobox"
            aria-expanded={results.length > 0}
            aria-controls="busca-cliente-resultados"
            aria-activedescendant={results[active] ? `cliente-${results[active].id}` : undefined}
            autoComplete="off"
            placeholder="Buscar por nome, CPF ou email..."
            value={text}
            onText={(texto) => act('sale.setCustomerSearch', { texto })}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown' && results.length) {
                e.preventDefault();
                setActive((active + 1) % results.length);
              } else if (e.key === 'ArrowUp' && results.length) {
                e.preventDefault();
                setActive((active - 1 + results.length) % results.length);
              } else if (e.key === 'Enter' && results[active]) {
                e.preventDefault();
                pick(results[active].id);
              }
            }}
          />
          {view.buscando && (
            <span class="loading-inline">
              <Spinner size={14} label="Buscando" /> Buscando...
            </span>
          )}
        </div>
        <Button variant="secondary" onClick={() => act('customer.openNew')}>
          Novo
        </Button>
      </div>
      {results.length > 0 && (
        <ul id="busca-cliente-resultados" class="customer-results" role="listbox" aria-label="Clientes">
          {results.map((customer, i) => (
            <li
              key={customer.id}
              id={`cliente-${customer.id}`}
              role="option"
              aria-selected={i === active}
              class={`customer-result${i === active ? ' active' : ''}`}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(customer.id);
              }}
              onMouseEnter={() => setActive(i)}
            >
              <strong>{customer.nome}</strong>
              <span class="muted small">{customer.email}</span>
              {customer.cpf && <span class="muted small tabular">CPF: {customer.cpf}</span>}
            </li>
          ))}
        </ul>
      )}
      {view.vazio && !view.buscando && <p class="muted customer-empty">{view.vazio}</p>}
    </div>
  );
}

/** A new customer's temporary password, when the welcome e-mail could not carry it. */
function TemporaryPassword({ password }: { password: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => setCopied(false), [password]);
  return (
    <div class="notice notice-warning temporary-password" role="status">
      <span>
        Senha temporária do cliente: <code data-testid="senha-temporaria">{password}</code>
      </span>
      <Button
        variant="secondary"
        onClick={async () => {
          try {
            const answer = await call<{ copiado: boolean }>('clipboard.writeText', { texto: password });
            setCopied(answer.copiado);
          } catch {
            setCopied(false);
          }
        }}
      >
        {copied ? 'Copiada' : 'Copiar'}
      </Button>
      <Button variant="ghost" aria-label="Dispensar" onClick={() => act('customer.dismissPassword')}>
        ×
      </Button>
    </div>
  );
}

/** Card "1. Cliente": the search or the chosen customer, and the customer dialogs. */
export function CustomerStep({ customer, search }: { customer: SaleSnapshot['customer']; search: string }) {
  const view = useCustomer();
  return (
    <section class="card sales-card" aria-labelledby="cliente-titulo">
      <h2 class="card-title" id="cliente-titulo">
        1. Cliente
      </h2>
      <p class="card-text">Busque ou cadastre o cliente</p>
      {customer ? (
        <div class="customer-chosen" data-testid="cliente-escolhido">
          <div>
            <strong class="customer-name">{customer.nome}</strong>
            <div class="muted">{customer.email}</div>
            {customer.cpf && <div class="muted tabular">CPF: {customer.cpf}</div>}
          </div>
          <Button variant="secondary" onClick={() => act('sale.clearCustomer')}>
            Trocar
          </Button>
        </div>
      ) : (
        view && <CustomerSearch text={search} view={view.busca} />
      )}
      {view?.senhaTemporaria && <TemporaryPassword password={view.senhaTemporaria.texto} />}
      {view && <NewCustomerDialog view={view.novo} />}
      {view && <CompletionDialog view={view.completar} />}
    </section>
  );
}
