// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { accessibleName, installHost, removeHost, text, type FakeHost } from '../testing/fakeHost';
import { Toaster } from './Toaster';

let root: HTMLElement;
let host: FakeHost;
beforeEach(async () => {
  host = installHost();
  root = document.createElement('div');
  document.body.appendChild(root);
  await act(() => render(<Toaster />, root));
});
afterEach(() => {
  render(null, root);
  root.remove();
  removeHost();
});

const shown = () => Array.from(root.querySelectorAll('.toast')).map((t) => [t.getAttribute('role'), text(t)]);
const closeButton = (message: string) =>
  Array.from(root.querySelectorAll('.toast'))
    .find((t) => text(t) === message)!
    .querySelector<HTMLButtonElement>('button')!;

describe('toasts', () => {
  it('each has a close button, which removes only its own toast, loading ones included', async () => {
    await host.emit('toast', { kind: 'success', text: 'Pedido salvo' });
    await host.emit('toast', { kind: 'error', text: 'Falha ao salvar' });
    await host.emit('toast', { kind: 'loading', text: 'Gerando...', id: 'pdf' });
    expect(shown()).toEqual([
      ['status', 'Pedido salvo'],
      ['alert', 'Falha ao salvar'],
      ['status', 'Gerando...'],
    ]);
    expect(accessibleName(closeButton('Falha ao salvar'))).toBe('Fechar aviso');

    await act(() => closeButton('Falha ao salvar').click());
    await act(() => closeButton('Gerando...').click());
    expect(shown()).toEqual([['status', 'Pedido salvo']]);

    // The result of a dismissed loading toast still shows.
    await host.emit('toast', { kind: 'success', text: 'PDF gerado', id: 'pdf' });
    expect(shown()).toEqual([
      ['status', 'Pedido salvo'],
      ['status', 'PDF gerado'],
    ]);
  });
});
