// A stand-in for the desktop host in component tests: it records the commands the page sends,
// answers them from a table and lets the test publish events.
import { act } from 'preact/test-utils';

export interface FakeHost {
  calls: { command: string; args: Record<string, unknown> }[];
  emit(topic: string, payload: unknown): Promise<void>;
  sent(command: string): Record<string, unknown>[];
}

export function installHost(answers: Record<string, unknown> = {}): FakeHost {
  const calls: FakeHost['calls'] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  (window as unknown as { velatto: unknown }).velatto = {
    call: async (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      if (!(command in answers)) return { ok: false, error: { code: 'desconhecido', message: command } };
      return { ok: true, data: answers[command] };
    },
    on: (topic: string, listener: (payload: unknown) => void) => {
      if (!listeners.has(topic)) listeners.set(topic, new Set());
      listeners.get(topic)!.add(listener);
      return () => listeners.get(topic)!.delete(listener);
    },
  };
  return {
    calls,
    sent: (command) => calls.filter((c) => c.command === command).map((c) => c.args),
    emit: (topic, payload) =>
      act(async () => {
        listeners.get(topic)?.forEach((listener) => listener(payload));
      }),
  };
}

export function removeHost() {
  delete (window as unknown as { velatto?: unknown }).velatto;
}

/** Lets pending answers and effects run. */
export const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

/** Presses a key on an element (or the focused one) as the keyboard would. */
export const press = (key: string, target: Element | null = document.activeElement) =>
  act(() => {
    target?.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });

export const text = (el: Element | null | undefined) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();

/** What a screen reader calls the element: its label, else its text without the hidden parts. */
export function accessibleName(el: Element | null | undefined): string {
  if (!el) return '';
  const label = el.getAttribute('aria-label');
  if (label) return label;
  const copy = el.cloneNode(true) as Element;
  copy.querySelectorAll('[aria-hidden="true"]').forEach((hidden) => hidden.remove());
  return text(copy);
}
