import { Badge } from '../../../components/Badge';
import { Button } from '../../../components/Button';
import { Spinner } from '../../../components/Spinner';
import { formatMoney } from '../../../format';
import { maskCep, maskCpf, maskPhone } from '../masks';
import { SyncedInput, SyncedTextArea } from '../SyncedInput';
import { act } from '../useSales';
import type { CampingArea, CartLine, GuestKey, LodgingSnapshot, Occupancy, RoomPanel, RoomType, StayPrice } from './types';
import { useLodging } from './useLodging';
import './lodging.css';

type Snapshot = Required<Pick<LodgingSnapshot, 'periodo' | 'carrinho'>> & LodgingSnapshot;

/** A count typed into a number field: what the core receives (it applies the limits). */
function count(text: string): number | null {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : null;
}

/** Check-in and check-out, shared by every reservation of the order. */
function StayFields({ snapshot, camping }: { snapshot: Snapshot; camping: boolean }) {
  const stay = snapshot.periodo;
  const send = (checkin: string | null, checkout: string | null) => act('lodging.setStay', { checkin: checkin || null, checkout: checkout || null });
  return (
    <div class="stay-period">
      <div class="stay-dates">
        <div class="field">
          <label for="stay-checkin">Check-in</label>
          <input id="stay-checkin" type="date" value={stay.checkin ?? ''} disabled={stay.bloqueado} onChange={(e) => send(e.currentTarget.value, stay.checkout)} />
        </div>
        <div class="field">
          <label for="stay-checkout">Check-out</label>
          <input
            id="stay-checkout"
            type="date"
            value={stay.checkout ?? ''}
            min={camping ? (stay.checkin ?? undefined) : undefined}
            disabled={stay.bloqueado}
            onChange={(e) => send(stay.checkin, e.currentTarget.value)}
          />
        </div>
      </div>
      {stay.nota && <p class="notice notice-info">{stay.nota}</p>}
    </div>
  );
}

/** Adults, children and one age per child. */
function OccupancyFields({
  idPrefix,
  occupancy,
  command,
  adultsLabel = 'Adultos',
  agesLabel,
  agePlaceholder,
  maxAdults,
  maxChildren,
}: {
  idPrefix: string;
  occupancy: Occupancy;
  command: string;
  adultsLabel?: string;
  agesLabel: string;
  agePlaceholder: (n: number) => string;
  maxAdults?: number;
  maxChildren?: number;
}) {
  const send = (next: Partial<Occupancy>) => act(command, { ...occupancy, ...next });
  return (
    <div class="stay-occupancy">
      <div class="field field-short">
        <label for={`${idPrefix}-adultos`}>{adultsLabel}</label>
        <SyncedInput
          id={`${idPrefix}-adultos`}
          type="number"
          min={1}
          max={maxAdults}
          value={String(occupancy.adultos)}
          onText={(t) => {
            const n = count(t);
            if (n !== null) send({ adultos: n });
          }}
        />
        {maxAdults !== undefined && <p class="field-hint">Máx: {maxAdults}</p>}
      </div>
      <div class="field field-short">
        <label for={`${idPrefix}-criancas`}>Crianças</label>
        <SyncedInput
          id={`${idPrefix}-criancas`}
          type="number"
          min={0}
          max={maxChildren}
          value={String(occupancy.criancas)}
          onText={(t) => {
            const n = count(t);
            if (n !== null) send({ criancas: n });
          }}
        />
        {maxChildren !== undefined && <p class="field-hint">Máx: {maxChildren}</p>}
      </div>
      {occupancy.criancas > 0 && (
        <fieldset class="stay-ages">
          <legend>{agesLabel}</legend>
          {occupancy.idades.map((age, i) => (
            <input
              key={i}
              class="input"
              type="number"
              min={0}
              max={17}
              aria-label={`Idade da criança ${i + 1}`}
              placeholder={agePlaceholder(i + 1)}
              value={String(age)}
              onChange={(e) => {
                const n = count(e.currentTarget.value);
                if (n === null) return;
                const idades = occupancy.idades.slice();
                idades[i] = n;
                send({ idades });
              }}
            />
          ))}
        </fieldset>
      )}
    </div>
  );
}

/** Card price with tax, the struck price before a promotion, and the PIX price. */
function PriceBlock({ price }: { price: StayPrice }) {
  return (
    <div class="stay-price tabular">
      {price.rotulo && <p class="stay-price-label">{price.rotulo}</p>}
      <p>
        {price.promo && <Badge tone="success">Promo</Badge>}{' '}
        {price.cartaoSemPromo !== null && <s>{formatMoney(price.cartaoSemPromo)}</s>} <strong>{formatMoney(price.cartao)}</strong> cartão
      </p>
      {price.pix !== null && (
        <p>
          {price.pixSemPromo != null && <s>{formatMoney(price.pixSemPromo)}</s>} <strong>{formatMoney(price.pix)}</strong> {price.pixRotulo}
        </p>
      )}
      {price.detalhe && <p class="stay-price-detail">{price.detalhe}</p>}
    </div>
  );
}

const GUEST_FIELDS: { key: GuestKey; label: string; placeholder?: string; type?: string; format?: (t: string) => string }[] = [
  { key: 'nome', label: 'Nome completo *', placeholder: 'Nome completo' },
  { key: 'data_nascimento', label: 'Data de nascimento', type: 'date' },
  { key: 'cpf', label: 'CPF', placeholder: '000.000.000-00', format: maskCpf },
  { key: 'telefone', label: 'Telefone', placeholder: '(00) 00000-0000', format: maskPhone },
  { key: 'email', label: 'E-mail', placeholder: 'cliente@email.com', type: 'email' },
];
const ADDRESS_FIELDS: typeof GUEST_FIELDS = [
  { key: 'cep', label: 'CEP', placeholder: '00000-000', format: maskCep },
  { key: 'rua', label: 'Rua / Logradouro', placeholder: 'Av. Brasil' },
  { key: 'numero', label: 'Número', placeholder: '123' },
  { key: 'complemento', label: 'Complemento', placeholder: 'Apto 12' },
  { key: 'bairro', label: 'Bairro', placeholder: 'Centro' },
  { key: 'cidade', label: 'Cidade', placeholder: 'São Paulo' },
  { key: 'estado', label: 'Estado (UF)', placeholder: 'SP', format: (t) => t.replace(/[^a-zA-Z]/g, '').slice(0, 2).toUpperCase() },
];

function GuestField({ panel, field }: { panel: RoomPanel; field: (typeof GUEST_FIELDS)[number] }) {
  const id = `hospede-${field.key}`;
  const value = field.key === 'cpf' ? panel.hospede.cpfFormatado : (panel.hospede[field.key] ?? '');
  return (
    <div class="field">
      <label for={id}>{field.label}</label>
      <SyncedInput
        id={id}
        type={field.type ?? 'text'}
        placeholder={field.placeholder}
        maxLength={field.key === 'estado' ? 2 : undefined}
        value={value}
        format={field.format}
        onText={(t) => act('lodging.setGuest', { campos: { [field.key]: t } })}
      />
    </div>
  );
}

/** The open room: its occupancy and price, the main guest, observations and the confirmation. */
function RoomPanelForm({ panel }: { panel: RoomPanel }) {
  return (
    <form
      class="room-panel"
      aria-label={`Reserva: ${panel.nome}`}
      onSubmit={(e) => {
        e.preventDefault();
        act('lodging.confirmRoom');
      }}
    >
      <h4>Hóspedes deste quarto</h4>
      <OccupancyFields
        idPrefix="quarto"
        occupancy={panel.ocupacao}
        command="lodging.setRoomOccupancy"
        agesLabel="Idades das crianças"
        agePlaceholder={(n) => `Cça ${n}`}
        maxAdults={panel.maxAdultos}
        maxChildren={panel.maxCriancas}
      />
      {panel.preco ? <PriceBlock price={panel.preco} /> : <p class="stay-no-rate">Sem tarifa</p>}
      <p class="room-panel-intro">Dados do hóspede principal (pré-preenchidos com o cliente — edite se for outra pessoa)</p>
      <fieldset class="room-panel-group">
        <legend>Identificação</legend>
        {GUEST_FIELDS.map((field) => (
          <GuestField key={field.key} panel={panel} field={field} />
        ))}
      </fieldset>
      <fieldset class="room-panel-group">
        <legend>Endereço completo</legend>
        {ADDRESS_FIELDS.map((field) => (
          <GuestField key={field.key} panel={panel} field={field} />
        ))}
      </fieldset>
      <div class="field">
        <label for="hospede-observacoes">Observações</label>
        <SyncedTextArea class="input stay-notes" id="hospede-observacoes" placeholder="Pedidos especiais, restrições alimentares…" value={panel.observacoes} onText={(texto) => act('lodging.setObservations', { texto })} />
      </div>
      <div class="room-panel-actions">
        <Button variant="secondary" onClick={() => act('lodging.closeRoom')}>
          Cancelar
        </Button>
        <Button type="submit">Confirmar reserva</Button>
      </div>
    </form>
  );
}

function RoomCard({ type, panel }: { type: RoomType; panel: RoomPanel | null }) {
  return (
    <li class="stay-card">
      <div class="stay-card-main">
        {type.imagem && <img class="stay-card-image" src={type.imagem} alt="" />}
        <div class="stay-card-info">
          <h3>{type.nome}</h3>
          <p class="stay-card-text">{type.capacidade}</p>
          {type.planos.length > 1 ? (
            <div class="field">
              <label for={`plano-${type.id}`}>Plano</label>
              <select class="input" id={`plano-${type.id}`} value={type.planoId ?? ''} onChange={(e) => act('lodging.choosePlan', { acomodacaoId: type.id, planoTarifarioId: e.currentTarget.value })}>
                {type.planos.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.nome}
                  </option>
                ))}
              </select>
            </div>
          ) : (
            <Badge>{type.planoRotulo}</Badge>
          )}
        </div>
        <div class="stay-card-side">
          {type.preco ? <PriceBlock price={type.preco} /> : <p class="stay-no-rate">Sem tarifa</p>}
          <Button variant={type.aberto ? 'secondary' : 'primary'} disabled={!type.preco && !type.aberto} aria-expanded={type.aberto} onClick={() => act('lodging.toggleRoom', { acomodacaoId: type.id })}>
            {type.aberto ? 'Fechar' : 'Adicionar'}
          </Button>
        </div>
      </div>
      {type.aberto && panel && <RoomPanelForm panel={panel} />}
    </li>
  );
}

function CartList({ cart }: { cart: NonNullable<LodgingSnapshot['carrinho']> }) {
  if (cart.itens.length === 0) return null;
  return (
    <section class="stay-cart" aria-labelledby="stay-cart-title">
      <h3 id="stay-cart-title">{cart.titulo}</h3>
      <ul>
        {cart.itens.map((line: CartLine) => (
          <li key={line.itemId} class="stay-cart-line">
            <div>
              <strong>{line.nome}</strong>
              <p class="stay-card-text">{line.detalhe}</p>
              {line.hospede && <p class="stay-card-text">{line.hospede}</p>}
            </div>
            <div class="stay-cart-prices tabular">
              <p>
                <strong>{formatMoney(line.cartao)}</strong> cartão
              </p>
              {line.pix !== null && <p>{formatMoney(line.pix)} PIX</p>}
            </div>
            <Button variant="ghost" aria-label={`Remover ${line.nome}`} onClick={() => act('lodging.removeItem', { itemId: line.itemId })}>
              Remover
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function RoomForm({ snapshot }: { snapshot: Snapshot }) {
  const rooms = snapshot.hospedagem!;
  const panel = 'acomodacaoId' in rooms.painel ? (rooms.painel as RoomPanel) : null;
  return (
    <>
      <StayFields snapshot={snapshot} camping={false} />
      {snapshot.periodo.valido && (
        <div class="stay-bar">
          <span class="stay-nights">{snapshot.periodo.noitesTexto}</span>
          <OccupancyFields idPrefix="busca" occupancy={rooms.busca} command="lodging.setOccupancy" agesLabel="Idades:" agePlaceholder={(n) => `#${n}`} />
        </div>
      )}
      {rooms.mensagem ? (
        <p class="stay-message" role="status">
          {rooms.mensagem}
        </p>
      ) : (
        <ul class="stay-list" aria-label="Acomodações">
          {rooms.tipos.map((type) => (
            <RoomCard key={type.id} type={type} panel={panel} />
          ))}
        </ul>
      )}
      <CartList cart={snapshot.carrinho} />
    </>
  );
}

function AreaCard({ area }: { area: CampingArea }) {
  return (
    <li class="stay-card">
      <div class="stay-card-main">
        {area.imagem && <img class="stay-card-image" src={area.imagem} alt="" />}
        <div class="stay-card-info">
          <h3>{area.nome}</h3>
          <p class="stay-card-text">
            {area.descricao}
            {area.veiculo && (
              <span class="stay-icon" title="Aceita veículo" aria-label="Aceita veículo">
                🚗
              </span>
            )}
            {area.energia && (
              <span class="stay-icon" title="Energia elétrica" aria-label="Energia elétrica">
                ⚡
              </span>
            )}
            {area.pet && (
              <span class="stay-icon" title="Aceita pets" aria-label="Aceita pets">
                🐾
              </span>
            )}
          </p>
        </div>
        <div class="stay-card-side">
          <p class="stay-price tabular">{area.total !== undefined ? <strong>{formatMoney(area.total)}</strong> : area.precoTexto}</p>
          <Button disabled={!area.podeAdicionar} aria-label={`Adicionar ${area.nome}`} onClick={() => act('camping.add', { acomodacaoId: area.id })}>
            Adicionar
          </Button>
        </div>
      </div>
    </li>
  );
}

function CampingForm({ snapshot }: { snapshot: Snapshot }) {
  const camping = snapshot.camping!;
  return (
    <>
      <StayFields snapshot={snapshot} camping />
      {snapshot.periodo.valido && (
        <div class="stay-bar">
          <span class="stay-nights">{snapshot.periodo.noitesTexto}</span>
          <OccupancyFields idPrefix="camping" occupancy={camping.busca} command="camping.setOccupancy" agesLabel="Idades:" agePlaceholder={(n) => `#${n}`} />
        </div>
      )}
      {camping.carregando ? (
        <Spinner />
      ) : camping.mensagem ? (
        <p class="stay-message" role="status">
          {camping.mensagem}
        </p>
      ) : (
        <ul class="stay-list" aria-label="Áreas de camping">
          {camping.areas.map((area) => (
            <AreaCard key={area.id} area={area} />
          ))}
        </ul>
      )}
      <CartList cart={snapshot.carrinho} />
    </>
  );
}

/** The product card of a stay sale: the room form or the camping form, as the core shows them. */
export function LodgingCard({ number, camping }: { number: number; camping: boolean }) {
  const snapshot = useLodging();
  const ready = snapshot && snapshot.periodo && snapshot.carrinho && snapshot.modalidade === (camping ? 'camping' : 'hospedagem');
  return (
    <section class="card sales-card" aria-labelledby="produto-titulo">
      <h2 class="card-title" id="produto-titulo">
        {number}. {camping ? 'Camping' : 'Hospedagem'}
      </h2>
      <p class="card-text">{camping ? 'Período, ocupação, áreas de camping e dados do hóspede.' : 'Período, ocupação, acomodações e dados do hóspede.'}</p>
      {!ready ? <Spinner /> : camping ? <CampingForm snapshot={snapshot as Snapshot} /> : <RoomForm snapshot={snapshot as Snapshot} />}
    </section>
  );
}
