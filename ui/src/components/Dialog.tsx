import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

interface DialogProps {
  open: boolean;
  title: string;
  description?: ComponentChildren;
  /** Mandatory dialogs ignore Escape and clicks outside and show no close button. */
  mandatory?: boolean;
  /** A wider panel that scrolls within the window (long forms). */
  wide?: boolean;
  onClose?: () => void;
  children?: ComponentChildren;
  footer?: ComponentChildren;
}

const focusable = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
const fields = 'input:not([type="hidden"]), select, textarea';

/**
 * Where the focus goes when a dialog opens: the element marked `data-autofocus` (a confirmation's
 * safe choice), else the first field of its form, else its first control other than the close
 * button, else the panel itself.
 */
export function openingFocus(panel: HTMLElement): HTMLElement {
  const usable = (el: HTMLElement) => !el.hasAttribute('disabled') && !el.classList.contains('dialog-close');
  const first = (selector: string) => Array.from(panel.querySelectorAll<HTMLElement>(selector)).find(usable);
  return first('[data-autofocus]') ?? first(fields) ?? first(focusable) ?? panel;
}

export function Dialog({ open, title, description, mandatory = false, wide = false, onClose, children, footer }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    if (panel.current) openingFocus(panel.current).focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        if (!mandatory) onClose?.();
      } else if (e.key === 'Tab' && panel.current) {
        const items = Array.from(panel.current.querySelectorAll<HTMLElement>(focusable)).filter((el) => !el.hasAttribute('disabled'));
        if (items.length === 0) return;
        const [head, tail] = [items[0], items[items.length - 1]];
        if (e.shiftKey && document.activeElement === head) {
          e.preventDefault();
          tail.focus();
        } else if (!e.shiftKey && document.activeElement === tail) {
          e.preventDefault();
          head.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      // The cleanup runs after the dialog has left the page: give the focus back only if nothing
      // took it meanwhile (a shortcut pressed right after closing keeps its target).
      const active = document.activeElement;
      if (!active || active === document.body || panel.current?.contains(active)) previous?.focus?.();
    };
  }, [open, mandatory]);

  if (!open) return null;
  return (
    <div class="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && !mandatory && onClose?.()}>
      <div class={wide ? 'dialog dialog-wide' : 'dialog'} role="dialog" aria-modal="true" aria-labelledby="dialog-title" ref={panel} tabIndex={-1}>
        {!mandatory && (
          <button type="button" class="dialog-close" aria-label="Fechar" onClick={() => onClose?.()}>
            ×
          </button>
        )}
        <h2 id="dialog-title" class="dialog-title">
          {title}
        </h2>
        {description && <div class="dialog-description">{description}</div>}
        {children}
        {footer && <div class="dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}
