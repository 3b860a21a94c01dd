import { useEffect, useRef, useState } from 'preact/hooks';
import { onHostEvent } from '../bridge';
import { Icon } from './Icon';

export type ToastKind = 'success' | 'error' | 'warning' | 'info' | 'loading';

export interface ToastMessage {
  kind: ToastKind;
  text: string;
  id?: string;
  /** A second, smaller line under the text. */
  description?: string;
  /** How long it stays, in milliseconds (the usual time when absent). */
  duration?: number;
}

interface ShownToast extends ToastMessage {
  key: string;
}

const lifetimeMs = 4500;
let counter = 0;
const localListeners = new Set<(t: ToastMessage) => void>();

/** Toasts raised by the page itself (the core sends its own through the `toast` event). */
export function showToast(toast: ToastMessage) {
  localListeners.forEach((listener) => listener(toast));
}

export function Toaster() {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const dismissRef = useRef<(key: string) => void>(() => {});

  useEffect(() => {
    const timers = new Map<string, ReturnType<typeof setTimeout>>();
    const dismiss = (key: string) => {
      setToasts((list) => list.filter((t) => t.key !== key));
      const timer = timers.get(key);
      if (timer) clearTimeout(timer);
      timers.delete(key);
    };
    dismissRef.current = dismiss;
    const add = (toast: ToastMessage) => {
      // A toast with the id of an earlier one replaces it (loading → result).
      const key = toast.id ? `id:${toast.id}` : `n:${++counter}`;
      setToasts((list) => [...list.filter((t) => t.key !== key), { ...toast, key }]);
      const old = timers.get(key);
      if (old) clearTimeout(old);
      if (toast.kind !== 'loading') timers.set(key, setTimeout(() => dismiss(key), toast.duration ?? lifetimeMs));
    };
    localListeners.add(add);
    const off = onHostEvent('toast', (payload) => add(payload as ToastMessage));
    return () => {
      localListeners.delete(add);
      off();
      timers.forEach(clearTimeout);
    };
  }, []);

  return (
    <div class="toaster" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.key} class={`toast toast-${toast.kind}`} role={toast.kind === 'error' ? 'alert' : 'status'} data-kind={toast.kind}>
          {toast.kind === 'loading' && <span class="spinner" style={{ width: 14, height: 14 }} />}
          {toast.description ? (
            <span class="toast-body toast-text">
              <span>{toast.text}</span>
              <span class="toast-description">{toast.description}</span>
            </span>
          ) : (
            <span class="toast-text">{toast.text}</span>
          )}
          <button type="button" class="toast-close" aria-label="Fechar aviso" title="Fechar aviso" onClick={() => dismissRef.current(toast.key)}>
            <Icon name="close" size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
