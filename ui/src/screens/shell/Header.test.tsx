// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { accessibleName, installHost, press, removeHost, settle, text, type FakeHost } from '../../testing/fakeHost';
import { Header } from './Header';
import type { SessionSnapshot, ThemeChoice } from './session';
import { startTheme, type SystemPreference } from './theme';

/** A system colour preference the test can flip, as the desktop's setting would. */
class FakePreference implements SystemPreference {
  private listeners = new Set<() => void>();
  constructor(public matches: boolean) {}
  addEventListener(_type: 'change', listener: () => void) {
    this.listeners.add(listener);
  }
  removeEventListener(_type: 'change', listener: () => void) {
    this.listeners.delete(listener);
  }
  async flip(dark: boolean) {
    this.matches = dark;
    await act(() => this.listeners.forEach((listener) => listener()));
  }
}

const session: SessionSnapshot = {
  loading: false,
  isAuthenticated: true,
  isAdminMaster: false,
  isAdminTenant: true,
  isImpersonating: false,
  profile: { nome: 'Olívia Operadora', email: 'operador@parquedemo.com.br', role: 'admin_tenant', tenantNome: 'Parque Demo' },
  mustChangePassword: false,
};

let root: HTMLElement;
let host: FakeHost;
let system: FakePreference;

async function mount(choice: ThemeChoice, systemDark = false) {
  system = new FakePreference(systemDark);
  startTheme(choice, system);
  await act(() => render(<Header session={session} />, root));
  await settle();
}

beforeEach(() => {
  host = installHost({ 'theme.set': null, 'shell.navigate': { inside: false }, 'shell.openExternal': null, 'session.signOut': null });
  root = document.createElement('div');
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
  removeHost();
});

const logo = () => root.querySelector<HTMLImageElement>('.shell-logo img')!.getAttribute('src');
const themeButton = () => root.querySelector<HTMLButtonElement>('button[title^="Tema:"]')!;
const rootIsDark = () => document.documentElement.classList.contains('dark');
const white = '/logo_branca_svg.svg';
const coloured = '/logo_colorida_svg.svg';

describe('the header logo follows the theme at once', () => {
  it('on every click of the theme button, in the same render as the palette', async () => {
    await mount('light', true);
    expect([logo(), rootIsDark()]).toEqual([coloured, false]);
    const steps: [string, string, boolean][] = [
      // light → dark → system (the system prefers dark here) → light
      ['Tema: escuro', white, true],
      ['Tema: sistema', white, true],
      ['Tema: claro', coloured, false],
    ];
    for (const [title, src, dark] of steps) {
      await act(() => themeButton().click());
      expect([themeButton().title, logo(), rootIsDark()]).toEqual([title, src, dark]);
    }
    expect(host.sent('theme.set').map((a) => a.tema)).toEqual(['dark', 'system', 'light']);
  });

  it.each([
    // choice, what the system turns to, logo before, logo after
    ['system', true, coloured, white],
    ['system', false, white, coloured],
    ['light', true, coloured, coloured],
    ['dark', false, white, white],
  ] as const)('choice %s, the system turns dark=%s', async (choice, turnsDark, before, after) => {
    await mount(choice, !turnsDark);
    expect(logo()).toBe(before);
    await system.flip(turnsDark);
    expect(logo()).toBe(after);
    expect(rootIsDark()).toBe(after === white);
  });
});

describe('the user menu', () => {
  const menuButton = () => root.querySelector<HTMLButtonElement>('button[aria-haspopup="menu"]')!;
  const menu = () => root.querySelector('[role="menu"]');
  const focused = () => accessibleName(document.activeElement);
  const item = (name: string) =>
    Array.from(root.querySelectorAll<HTMLElement>('[role^="menuitem"]')).find((el) => accessibleName(el) === name)!;

  it('says it opens a menu and names it by the button', async () => {
    await mount('light');
    expect(text(menuButton())).toBe('Olívia Operadora');
    expect(menuButton().getAttribute('aria-expanded')).toBe('false');
    await act(() => menuButton().click());
    expect(menuButton().getAttribute('aria-expanded')).toBe('true');
    expect(menu()?.getAttribute('aria-labelledby')).toBe(menuButton().id);
    expect(menuButton().getAttribute('aria-controls')).toBe(menu()?.id);
    expect(Array.from(menu()!.querySelectorAll('[role^="menuitem"]')).map(accessibleName)).toEqual([
      'Perfil',
      'Abrir painel completo',
      'Claro',
      'Escuro',
      'Sistema',
      'Sair',
    ]);
    expect(Array.from(menu()!.querySelectorAll('[aria-checked="true"]')).map(text)).toEqual(['✓Claro']);
  });

  it.each([
    ['Enter', 'Perfil'],
    [' ', 'Perfil'],
    ['ArrowDown', 'Perfil'],
    ['ArrowUp', 'Sair'],
  ])('opens from the keyboard with %j on %s', async (key, first) => {
    await mount('light');
    menuButton().focus();
    await press(key);
    expect(menu()).not.toBeNull();
    expect(focused()).toBe(first);
  });

  it('moves with the arrows, Home and End, wrapping at both ends, and Escape closes it onto its button', async () => {
    await mount('light');
    menuButton().focus();
    await press('Enter');
    const walk: [string, string][] = [
      ['ArrowDown', 'Abrir painel completo'],
      ['ArrowDown', 'Claro'],
      ['ArrowUp', 'Abrir painel completo'],
      ['End', 'Sair'],
      ['ArrowDown', 'Perfil'],
      ['ArrowUp', 'Sair'],
      ['Home', 'Perfil'],
    ];
    for (const [key, expected] of walk) {
      await press(key);
      expect([key, focused()]).toEqual([key, expected]);
    }
    await press('Escape');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(menuButton());
    expect(menuButton().getAttribute('aria-expanded')).toBe('false');
  });

  it.each([
    ['Perfil', 'shell.navigate', { url: '/painel/perfil' }],
    ['Abrir painel completo', 'shell.openExternal', { url: '/painel' }],
    ['Escuro', 'theme.set', { tema: 'dark' }],
    ['Sair', 'session.signOut', {}],
  ])('closes after "%s" and gives the focus back to its button', async (name, command, args) => {
    await mount('light');
    await act(() => menuButton().click());
    await act(() => item(name).click());
    await settle();
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(menuButton());
    expect(host.sent(command)[0]).toMatchObject(args);
  });

  it('a theme chosen in the menu changes the logo at once', async () => {
    await mount('light');
    await act(() => menuButton().click());
    await act(() => item('Escuro').click());
    expect(logo()).toBe(white);
    await act(() => menuButton().click());
    expect(item('Escuro').getAttribute('aria-checked')).toBe('true');
  });

  it('closes on a click outside and when the focus leaves it', async () => {
    await mount('light');
    await act(() => menuButton().click());
    await act(() => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(menu()).toBeNull();

    const outside = document.createElement('input');
    document.body.appendChild(outside);
    await act(() => menuButton().click());
    expect(menu()).not.toBeNull();
    await act(() => outside.focus());
    expect(menu()).toBeNull();
    outside.remove();
  });
});

describe('connection badge', () => {
  const badge = () => Array.from(root.querySelectorAll('.badge')).find((node) => node.textContent === 'Sem internet') ?? null;

  it('says "Sem internet" while the window is offline and goes away when it is back', async () => {
    const onLine = Object.getOwnPropertyDescriptor(Navigator.prototype, 'onLine') ?? Object.getOwnPropertyDescriptor(navigator, 'onLine');
    let online = true;
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
    try {
      await mount('light');
      expect(badge()).toBeNull();
      online = false;
      await act(() => {
        window.dispatchEvent(new Event('offline'));
      });
      expect(badge()).not.toBeNull();
      online = true;
      await act(() => {
        window.dispatchEvent(new Event('online'));
      });
      expect(badge()).toBeNull();
    } finally {
      if (onLine) Object.defineProperty(navigator, 'onLine', onLine);
    }
  });
});
