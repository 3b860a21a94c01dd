import { useEffect, useState } from 'preact/hooks';
import { Button } from '../../components/Button';
import { Dialog } from '../../components/Dialog';

/** Where each shortcut puts the focus (the first element found), or what it presses. */
export const shortcuts: { keys: string; label: string; target?: string; press?: string }[] = [
  { keys: 'F2', label: 'Cliente: buscar ou trocar', target: '#busca-cliente input, [data-testid="cliente-escolhido"] button' },
  { keys: 'F4', label: 'Calendário (setas mudam o dia, PageUp/PageDown o mês, Home volta a hoje, Enter escolhe)', target: '.calendar-grid [tabindex="0"]' },
  { keys: 'F6', label: 'Primeiro ingresso do dia (Enter abre os lotes)', target: '.ticket-head' },
  { keys: '↑ ↓ ou + −', label: 'No campo Qtd: diminui ou aumenta a quantidade' },
  { keys: 'Enter', label: 'No campo Qtd: adiciona ao carrinho' },
  { keys: 'F8', label: 'Concluir a venda (no resumo)', press: '[data-shortcut="finalizar"]' },
  { keys: 'F9', label: 'Nova venda (depois de concluir)', press: '[data-shortcut="nova-venda"]' },
  { keys: 'Esc', label: 'Fecha a janela de diálogo aberta' },
  { keys: 'F1 ou ?', label: 'Mostra esta lista' },
];

function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !['button', 'checkbox', 'radio'].includes(target.type);
}

function visible(selector: string): HTMLElement | null {
  for (const element of Array.from(document.querySelectorAll<HTMLElement>(selector))) {
    if (element.getClientRects().length > 0 && !element.hasAttribute('disabled')) return element;
  }
  return null;
}

/**
 * The counter's keyboard: function keys work everywhere, "?" only outside fields. Shortcuts do
 * nothing while a dialog is open (it has the keyboard).
 */
export function Shortcuts() {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const functionKey = /^F\d+$/.test(e.key);
      if (!functionKey && (typingIn(e.target) || e.key !== '?')) return;
      if (e.key === 'F1' || e.key === '?') {
        e.preventDefault();
        setOpen(true);
        return;
      }
      if (document.querySelector('[role="dialog"]')) return;
      const shortcut = shortcuts.find((s) => s.keys === e.key);
      if (!shortcut) return;
      e.preventDefault();
      if (shortcut.target) visible(shortcut.target)?.focus();
      if (shortcut.press) visible(shortcut.press)?.click();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <Dialog
      open={open}
      title="Atalhos"
      onClose={() => setOpen(false)}
      footer={
        <Button variant="secondary" onClick={() => setOpen(false)}>
          Fechar
        </Button>
      }
    >
      <dl class="shortcut-list">
        {shortcuts.map((s) => (
          <div key={s.keys} class="shortcut">
            <dt>
              <kbd>{s.keys}</kbd>
            </dt>
            <dd>{s.label}</dd>
          </div>
        ))}
      </dl>
    </Dialog>
  );
}
