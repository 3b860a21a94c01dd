import { useEffect } from 'preact/hooks';
import { ErrorBoundary } from '../../components/ErrorBoundary';
import { FullScreenSpinner } from '../../components/Spinner';
import { Calendar } from './Calendar';
import { ComboPicker, StandaloneAddons, TicketAddonLists, useAddons } from './addons';
import { ChargingCard } from './ChargingCard';
import { ChargePanel } from './charge/ChargePanel';
import { CustomerStep } from './customer/CustomerStep';
import { ForcedSaleDialog } from './ForcedSaleDialog';
import { ItemList } from './ItemList';
import { KindCard } from './KindCard';
import { LeaveGuard } from './LeaveGuard';
import { LodgingCard } from './lodging/StayForms';
import { PostSaleView } from './postsale/PostSaleView';
import { Shortcuts } from './Shortcuts';
import { StepBar } from './StepBar';
import { TicketPicker } from './TicketPicker';
import { act, useCatalogue, usePostSale, useSale } from './useSales';
import './sales.css';
import './charge/charge.css';

/** How the address opens the screen: `?tipoProduto=hospedagem&checkin=…&checkout=…`. */
function opening(): Record<string, unknown> {
  const query = new URLSearchParams(window.location.search);
  if (query.get('tipoProduto') !== 'hospedagem') return {};
  const day = (name: string) => (/^\d{4}-\d{2}-\d{2}$/.test(query.get(name) ?? '') ? query.get(name) : null);
  return { hospedagem: true, checkin: day('checkin'), checkout: day('checkout') };
}

/** The counter's working screen: customer, kind of sale, products and charging mode. */
export function SalesScreen() {
  const sale = useSale();
  const catalogue = useCatalogue();
  const addons = useAddons();
  const postSale = usePostSale();
  useEffect(() => {
    act('sale.open', opening());
  }, []);
  // After a sale the order takes the screen's place until "Nova venda".
  if (postSale) {
    return (
      <div class="sales-screen">
        <PostSaleView view={postSale} />
        <LeaveGuard active={sale?.leaveGuard ?? false} />
        <Shortcuts />
      </div>
    );
  }
  if (!sale) return <FullScreenSpinner />;

  const draft = sale.rascunho;
  const hasCustomer = !!sale.customer;
  const sellsStays = sale.kinds.hospedagem || sale.kinds.camping;
  const lodging = draft.tipoProduto === 'hospedagem';
  const productNumber = sellsStays ? 3 : 2;
  const showTickets = hasCustomer && !lodging && (draft.tipoProduto === 'ingressos' || !sellsStays);
  const hasProducts = lodging ? draft.hospedagem.itens.length > 0 : draft.itens.length > 0 || (draft.adicionaisAvulsos?.length ?? 0) > 0;

  return (
    <div class={`sales-screen${hasCustomer ? ' with-side' : ''}`} data-leave-guard={sale.leaveGuard}>
      <div class="sales-main">
        <StepBar steps={sale.steps} />
        <CustomerStep customer={sale.customer} search={sale.buscaCliente ?? ''} />
        {hasCustomer && sellsStays && <KindCard sale={sale} />}
        {hasCustomer && lodging && <LodgingCard number={productNumber} camping={draft.hospedagem.modalidade === 'camping'} />}
        {showTickets && (
          <section class="card sales-card" aria-labelledby="ingressos-titulo">
            <h2 class="card-title" id="ingressos-titulo">
              {productNumber}. Ingressos
            </h2>
            <p class="card-text">Escolha a data e os lotes. Preencha os dados das pessoas.</p>
            {catalogue && (
              <div class="picker">
                <Calendar catalogue={catalogue} />
                <TicketPicker catalogue={catalogue} />
              </div>
            )}
            {addons && <ComboPicker addons={addons} />}
            <ItemList sale={sale} />
            {addons && <TicketAddonLists addons={addons} />}
            {addons && <StandaloneAddons addons={addons} />}
          </section>
        )}
        {hasCustomer && hasProducts && <ChargingCard sale={sale} number={productNumber + 1} />}
      </div>
      {hasCustomer && <ChargePanel lodging={lodging} />}
      <ForcedSaleDialog />
      <LeaveGuard active={sale.leaveGuard} />
      <Shortcuts />
    </div>
  );
}

/** The sales area with its render-failure boundary. */
export function SalesArea() {
  return (
    <section class="vendas-area" aria-label="Vendas">
      <ErrorBoundary area="vendas">
        <SalesScreen />
      </ErrorBoundary>
    </section>
  );
}
