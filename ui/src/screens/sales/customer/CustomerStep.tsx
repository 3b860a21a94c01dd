import { Button } from '../../../components/Button';
import { act } from '../useSales';
import type { SaleSnapshot } from '../types';

/**
 * Card "1. Cliente": the chosen customer with "Trocar". The search and the customer dialogs
 * render into this card (`#busca-cliente` receives the focus on F2).
 */
export function CustomerStep({ customer }: { customer: SaleSnapshot['customer'] }) {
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
        <div id="busca-cliente" class="customer-search" tabIndex={-1} />
      )}
    </section>
  );
}
