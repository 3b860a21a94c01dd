import { useState } from 'preact/hooks';
import { Button } from '../../../components/Button';
import { AppliedDiscounts, DiscountDialog, useDiscounts } from './DiscountDialog';

/**
 * The summary's discount box: "Descontos", the button that opens the dialog, the compact card of
 * what is applied and the manual discount. The summary shows it for a ticket sale with a subtotal
 * when the counter method is not a courtesy.
 */
export function DiscountBox({ disabled = false }: { disabled?: boolean }) {
  const snapshot = useDiscounts();
  const [open, setOpen] = useState(false);
  if (!snapshot) return null;
  const box = snapshot.caixa;
  return (
    <div class="discount-box">
      <div class="discount-box-head">
        <h3>Descontos</h3>
        <Button variant="ghost" disabled={disabled} onClick={() => setOpen(true)}>
          {box.botao}
        </Button>
      </div>
      <AppliedDiscounts snapshot={snapshot} compact />
      {box.manualTexto && (
        <div class="applied-item">
          <span class="applied-name">Desconto manual</span>
          <span class="money">{box.manualTexto}</span>
        </div>
      )}
      {box.vazio && <p class="discount-empty">Nenhum desconto aplicado.</p>}
      <DiscountDialog open={open} onClose={() => setOpen(false)} />
    </div>
  );
}
