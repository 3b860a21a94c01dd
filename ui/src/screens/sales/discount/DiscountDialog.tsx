import { useEffect, useState } from 'preact/hooks';
import { Badge } from '../../../components/Badge';
import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { Field } from '../../../components/Field';
import { usePatchedSnapshot } from '../../../snapshot';
import { SyncedInput } from '../SyncedInput';
import { act } from '../useSales';
import { PromotionIcon } from './PromotionIcon';
import type { DiscountSnapshot, WarningText } from './types';
import './discount.css';

export const useDiscounts = () => usePatchedSnapshot<DiscountSnapshot>('discounts');

type Tab = 'aplicadas' | 'disponiveis' | 'cupons' | 'manual';

interface DiscountDialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * "Descontos disponíveis hoje": what is applied, today's offers, the coupon field and the manual
 * discount. The page sends only the typed code, the typed amount and the two choices.
 */
export function DiscountDialog({ open, onClose }: DiscountDialogProps) {
  const snapshot = useDiscounts();
  const [tab, setTab] = useState<Tab>('aplicadas');

  useEffect(() => {
    if (!open) return;
    setTab('aplicadas');
    void act('discounts.open');
  }, [open]);

  if (!open || !snapshot) return null;
  const tabs: { id: Tab; label: string }[] = [
    { id: 'aplicadas', label: `Aplicadas (${snapshot.abas.aplicadas})` },
    { id: 'disponiveis', label: `Disponíveis (${snapshot.abas.disponiveis})` },
    { id: 'cupons', label: `Cupons (${snapshot.abas.cupons})` },
  ];
  if (snapshot.abas.manual) tabs.push({ id: 'manual', label: 'Manual' });
  const current = tab === 'manual' && !snapshot.abas.manual ? 'aplicadas' : tab;

  return (
    <Dialog
      open={open}
      onClose={onClose}
      title="Descontos disponíveis hoje"
      description="Promoções automáticas, cupons cadastrados e o que já está aplicado neste pedido."
    >
      <div class="discount-tabs" role="tablist" aria-label="Descontos">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`desconto-aba-${t.id}`}
            aria-selected={current === t.id}
            aria-controls={`desconto-painel-${t.id}`}
            class={`discount-tab${current === t.id ? ' is-active' : ''}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div class="discount-panel" role="tabpanel" id={`desconto-painel-${current}`} aria-labelledby={`desconto-aba-${current}`}>
        {current === 'aplicadas' && <AppliedTab snapshot={snapshot} />}
        {current === 'disponiveis' && <AvailableTab snapshot={snapshot} />}
        {current === 'cupons' && <CouponsTab snapshot={snapshot} onListedApplied={onClose} />}
        {current === 'manual' && <ManualTab snapshot={snapshot} />}
      </div>
    </Dialog>
  );
}

/** The full applied-discounts card ("Descontos Aplicados"), or the compact one of the summary. */
export function AppliedDiscounts({ snapshot, compact = false }: { snapshot: DiscountSnapshot; compact?: boolean }) {
  const applied = snapshot.aplicadas;
  if (!applied) return null;
  return (
    <div class={`applied-discounts${compact ? ' is-compact' : ''}`}>
      {!compact && <h3 class="applied-title">Descontos Aplicados</h3>}
      <ul class="applied-list">
        {applied.itens.map((item) => (
          <li key={`${item.tipo}-${item.id}`} class="applied-item">
            <PromotionIcon name={item.icone} />
            <span class="applied-name">
              {item.nome}
              {!compact && item.detalhes && <small class="applied-detail">{item.detalhes}</small>}
            </span>
            <span class="money">{item.valorTexto}</span>
            {!compact && item.percentualTexto && <small class="applied-percent">{item.percentualTexto}</small>}
          </li>
        ))}
      </ul>
      {applied.brindes.length > 0 && (
        <>
          {!compact && <hr />}
          {!compact && <h4 class="applied-gifts-title">Brindes</h4>}
          <ul class="applied-list">
            {applied.brindes.map((gift, i) => (
              <li key={`brinde-${i}`} class="applied-item">
                {compact ? <PromotionIcon name="presente" /> : <Badge>{gift.quantidadeTexto}</Badge>}
                <span class="applied-name">
                  {compact ? `${gift.quantidadeTexto} ${gift.nome}` : gift.nome}
                  {!compact && gift.loteNome && ` (${gift.loteNome})`}
                  {!compact && gift.complemento && <small class="applied-detail">{gift.complemento}</small>}
                </span>
                <Badge tone="success">{compact ? 'GRATIS' : gift.selo}</Badge>
                <span class="money">{compact ? gift.valorTexto : gift.economiaTexto}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {!compact && (
        <div class="applied-footer">
          <span>Economia Total</span>
          <strong class="money">{applied.totalTexto}</strong>
        </div>
      )}
    </div>
  );
}

function AppliedTab({ snapshot }: { snapshot: DiscountSnapshot }) {
  if (!snapshot.aplicadas) return <p class="discount-empty">Nenhum desconto aplicado neste pedido.</p>;
  return <AppliedDiscounts snapshot={snapshot} />;
}

function AvailableTab({ snapshot }: { snapshot: DiscountSnapshot }) {
  if (snapshot.carregando.promocoes) return <p class="discount-empty">Carregando…</p>;
  if (snapshot.disponiveis.length === 0) {
    return <p class="discount-empty">Nenhuma promoção cadastrada disponível além das já aplicadas.</p>;
  }
  return (
    <ul class="offer-list">
      {snapshot.disponiveis.map((promo) => (
        <li key={promo.id} class="offer-row">
          <PromotionIcon name={promo.icone} />
          <div class="offer-text">
            <strong>{promo.nome}</strong>
            <small>{promo.rotulo}</small>
            <small>
              Vale para: <span>{promo.valePara}</span>
            </small>
          </div>
          <Badge>Auto</Badge>
        </li>
      ))}
    </ul>
  );
}

function Warning({ aviso }: { aviso: WarningText }) {
  // Markup comes cleaned by the core: a few formatting elements, no attribute at all.
  if (aviso.html) return <div class="coupon-warning" dangerouslySetInnerHTML={{ __html: aviso.texto }} />;
  return <div class="coupon-warning is-plain">{aviso.texto}</div>;
}

function CouponsTab({ snapshot, onListedApplied }: { snapshot: DiscountSnapshot; onListedApplied: () => void }) {
  const [code, setCode] = useState('');
  const validating = snapshot.validando !== null;
  const applyTyped = async () => {
    // A blank code still goes to the core, which answers with its notice.
    if (validating) return;
    const answer = await act<{ status: string }>('coupon.apply', { codigo: code });
    if (answer?.status === 'aplicado') setCode('');
  };
  const applyListed = async (codigo: string) => {
    if (validating) return;
    const answer = await act<{ status: string }>('coupon.apply', { codigo, lista: true });
    if (answer?.status === 'aplicado') onListedApplied();
  };
  const applied = snapshot.cupomAplicado;
  return (
    <div class="coupons">
      {applied ? (
        <div class="coupon-card">
          <div class="coupon-card-text">
            <strong>{applied.titulo}</strong>
            <small>{applied.descricao}</small>
            {applied.aviso && <Warning aviso={applied.aviso} />}
          </div>
          <button type="button" class="coupon-remove" aria-label="Remover cupom" onClick={() => void act('coupon.remove')}>
            ×
          </button>
        </div>
      ) : (
        <form
          class="coupon-form"
          onSubmit={(e) => {
            e.preventDefault();
            void applyTyped();
          }}
        >
          <Field id="cupom-codigo" label="Cupom de desconto">
            <div class="coupon-field">
              <input
                id="cupom-codigo"
                type="text"
                maxLength={32}
                placeholder="Digite o código"
                autoComplete="off"
                value={code}
                onInput={(e) => {
                  const upper = e.currentTarget.value.toUpperCase();
                  e.currentTarget.value = upper;
                  setCode(upper);
                }}
              />
              <Button type="submit" loading={validating && snapshot.validando === code.trim().toUpperCase()} disabled={validating || code.trim() === ''}>
                Aplicar
              </Button>
            </div>
          </Field>
        </form>
      )}
      {snapshot.carregando.cupons ? (
        <p class="discount-empty">Carregando…</p>
      ) : snapshot.cupons.length === 0 ? (
        <p class="discount-empty">Nenhum cupom válido para este pedido hoje.</p>
      ) : (
        <ul class="offer-list">
          {snapshot.cupons.map((coupon) => (
            <li key={coupon.id} class={`offer-row${coupon.aplicado ? ' is-applied' : ''}`}>
              <PromotionIcon name="etiqueta" />
              <div class="offer-text">
                <strong class="coupon-code">{coupon.codigo}</strong>
                <small>{coupon.descricao}</small>
                {coupon.nome && <small>{coupon.nome}</small>}
              </div>
              {coupon.aplicado ? (
                <Badge tone="success">Aplicado</Badge>
              ) : (
                <Button variant="secondary" disabled={validating} aria-label={`Aplicar ${coupon.codigo}`} onClick={() => void applyListed(coupon.codigo)}>
                  {snapshot.validando === coupon.codigo ? '...' : 'Aplicar'}
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function ManualTab({ snapshot }: { snapshot: DiscountSnapshot }) {
  const manual = snapshot.manual;
  const automatic = manual.automatico;
  return (
    <div class="manual-discount">
      <Field id="desconto-manual" label="Desconto manual (R$)" hint={manual.limiteTexto}>
        <SyncedInput
          id="desconto-manual"
          type="number"
          min={0}
          step={0.01}
          max={manual.maximo}
          inputMode="decimal"
          value={manual.valor > 0 ? String(manual.valor) : ''}
          onText={(texto) => void act('sale.setManualDiscount', { texto })}
        />
      </Field>
      {automatic && (
        <fieldset class="manual-mode">
          <legend>{automatic.pergunta}</legend>
          <p>
            {automatic.antes}
            <strong class="money">{automatic.valorTexto}</strong>
            {automatic.depois}
          </p>
          <label class="manual-choice">
            <input type="radio" name="modo-desconto" value="somar" checked={automatic.modo === 'somar'} onChange={() => void act('sale.setDiscountMode', { modo: 'somar' })} />
            <span>
              <strong>Somar</strong> — o desconto manual acumula com a promoção.
            </span>
          </label>
          <label class="manual-choice">
            <input type="radio" name="modo-desconto" value="substituir" checked={automatic.modo === 'substituir'} onChange={() => void act('sale.setDiscountMode', { modo: 'substituir' })} />
            <span>
              <strong>Substituir</strong> — ignora a promoção. Só o valor manual vale como desconto.
            </span>
          </label>
        </fieldset>
      )}
    </div>
  );
}
