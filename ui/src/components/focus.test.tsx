// @vitest-environment happy-dom
// Where the focus lands when a form or a dialog opens.
import { render, type ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LoginPage } from '../screens/login/LoginPage';
import { MaintenancePage } from '../screens/maintenance/MaintenancePage';
import { accessibleName, installHost, removeHost, settle, type FakeHost } from '../testing/fakeHost';
import { Button } from './Button';
import { ConfirmDialogHost } from './ConfirmDialog';
import { Dialog } from './Dialog';

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.appendChild(root);
  window.history.replaceState(null, '', '/login');
});
afterEach(() => {
  render(null, root);
  root.remove();
  removeHost();
});

async function show(node: ComponentChildren) {
  await act(() => render(<>{node}</>, root));
  await settle();
}

const focusedName = () => {
  const el = document.activeElement as HTMLElement | null;
  return el?.id ? `#${el.id}` : accessibleName(el);
};

describe('a dialog opens on', () => {
  const footer = (
    <>
      <Button variant="secondary">Voltar</Button>
      <Button variant="destructive">Apagar</Button>
    </>
  );
  it.each([
    ['its first field, not the close button', <input id="primeiro" />, undefined, '#primeiro'],
    ['its first enabled field', [<input id="a" disabled />, <select id="b" />], undefined, '#b'],
    ['the marked control before any field', [<input id="c" />, <button data-autofocus>Marcado</button>], undefined, 'Marcado'],
    ['its first control when it has no field', <button>Escolher</button>, footer, 'Escolher'],
    ['the first footer button when that is all it has', null, footer, 'Voltar'],
  ])('%s', async (_name, body, foot, expected) => {
    await show(
      <Dialog open title="Teste" footer={foot}>
        {body}
      </Dialog>,
    );
    expect(focusedName()).toBe(expected);
  });

  it('and gives the focus back to what had it when it closes', async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button id="abrir" onClick={() => setOpen(true)}>
            Abrir
          </button>
          <Dialog open={open} title="Teste" onClose={() => setOpen(false)}>
            <input id="campo" />
          </Dialog>
        </>
      );
    }
    await show(<Opener />);
    const opener = root.querySelector<HTMLButtonElement>('#abrir')!;
    opener.focus();
    await act(() => opener.click());
    expect(focusedName()).toBe('#campo');
    await act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(document.activeElement).toBe(opener);
  });
});

describe('a confirmation from the core', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installHost({ 'dialog.answer': null });
  });

  it('opens on its safe choice, also for the next request in the queue, and answers false from it', async () => {
    await show(<ConfirmDialogHost />);
    const ask = { title: 'Remover item?', confirmLabel: 'Remover', destructive: true };
    await host.emit('confirm', { id: 'c1', ...ask });
    await host.emit('confirm', { id: 'c2', ...ask, cancelLabel: 'Manter' });
    expect(focusedName()).toBe('Cancelar');

    await act(() => (document.activeElement as HTMLElement).click());
    await settle();
    expect(focusedName()).toBe('Manter');
    // Enter on the focused button keeps the item: the destructive choice needs a deliberate move.
    await act(() => (document.activeElement as HTMLElement).click());
    await settle();
    expect(host.sent('dialog.answer')).toEqual([
      { id: 'c1', answer: false },
      { id: 'c2', answer: false },
    ]);
  });
});

describe('forms open ready to type', () => {
  it('the login page focuses the e-mail field', async () => {
    installHost({ 'login.visit': { destination: null } });
    await show(<LoginPage />);
    expect(focusedName()).toBe('#login-email');
  });

  it('the maintenance page focuses its password field, and again after a refused attempt', async () => {
    const host = installHost({ 'maintenance.submitPassword': { granted: false, clearField: true } });
    await show(<MaintenancePage view={{ message: 'Voltamos logo.', showForm: true, logo: '/logo.svg', contacts: [] }} />);
    expect(focusedName()).toBe('#senha-manutencao');

    const field = root.querySelector<HTMLInputElement>('#senha-manutencao')!;
    await act(() => {
      field.value = 'errada';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    root.querySelector<HTMLButtonElement>('button[type="submit"]')!.focus();
    await act(() => {
      root.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    await settle();
    expect(host.sent('maintenance.submitPassword')).toEqual([{ senha: 'errada' }]);
    expect(field.value).toBe('');
    expect(focusedName()).toBe('#senha-manutencao');
  });
});
