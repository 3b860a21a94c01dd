import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../bridge';
import { openExternal, router } from '../../shell/router';
import type { SessionSnapshot, ThemeChoice } from './session';

const itemSelector = '[role="menuitem"], [role="menuitemradio"]';

const choices: { value: ThemeChoice; label: string }[] = [
  { value: 'light', label: 'Claro' },
  { value: 'dark', label: 'Escuro' },
  { value: 'system', label: 'Sistema' },
];

interface UserMenuProps {
  profile: SessionSnapshot['profile'];
  theme: ThemeChoice;
  onTheme: (choice: ThemeChoice) => void;
}

/**
 * The member's menu in the header, a menu button: Enter, Space or the arrows open it on an item,
 * the arrows, Home and End move between items, Escape closes it back onto its button, and every
 * action closes it.
 */
export function UserMenu({ profile, theme, onTheme }: UserMenuProps) {
  // Which item takes the focus when the menu opens: the first, the last, or none (closed).
  const [openAt, setOpenAt] = useState<'first' | 'last' | null>(null);
  const open = openAt !== null;
  const wrapper = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const displayName = profile?.nome || (profile?.email ?? '').split('@')[0];

  const items = () => Array.from(wrapper.current?.querySelectorAll<HTMLElement>(itemSelector) ?? []);

  useEffect(() => {
    if (!openAt) return;
    const list = items();
    (openAt === 'first' ? list[0] : list[list.length - 1])?.focus();
  }, [openAt]);

  useEffect(() => {
    if (!open) return;
    const outside = (e: Event) => {
      if (!wrapper.current?.contains(e.target as Node)) setOpenAt(null);
    };
    document.addEventListener('mousedown', outside);
    // Focus that leaves the menu (Tab, a dialog opening) closes it too.
    document.addEventListener('focusin', outside);
    return () => {
      document.removeEventListener('mousedown', outside);
      document.removeEventListener('focusin', outside);
    };
  }, [open]);

  const close = (refocus: boolean) => {
    setOpenAt(null);
    if (refocus) button.current?.focus();
  };

  /** Runs an item's action with the menu closed; the focus goes back to the button. */
  const act = (action: () => void) => () => {
    close(true);
    action();
  };

  const onButtonKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') {
      e.preventDefault();
      setOpenAt('first');
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setOpenAt('last');
    }
  };

  const onMenuKey = (e: KeyboardEvent) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    const move = (index: number) => {
      e.preventDefault();
      list[(index + list.length) % list.length]?.focus();
    };
    switch (e.key) {
      case 'ArrowDown':
        return move(at + 1);
      case 'ArrowUp':
        return move(at < 0 ? -1 : at - 1);
      case 'Home':
        return move(0);
      case 'End':
        return move(-1);
      case 'Escape':
        e.preventDefault();
        e.stopPropagation();
        return close(true);
      case 'Tab':
        return setOpenAt(null);
    }
  };

  return (
    <div class="user-menu" ref={wrapper}>
      <button
        type="button"
        class="btn btn-ghost"
        id="user-menu-button"
        ref={button}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? 'user-menu-panel' : undefined}
        onClick={() => setOpenAt(open ? null : 'first')}
        onKeyDown={onButtonKey}
      >
        {displayName}
      </button>
      {open && (
        <div class="user-menu-panel" id="user-menu-panel" role="menu" tabIndex={-1} aria-labelledby="user-menu-button" onKeyDown={onMenuKey}>
          <div class="user-menu-identity" role="none">
            <strong>{displayName}</strong>
            <span>{profile?.email}</span>
          </div>
          <button type="button" role="menuitem" tabIndex={-1} onClick={act(() => router.push('/painel/perfil'))}>
            Perfil
          </button>
          <button type="button" role="menuitem" tabIndex={-1} onClick={act(() => openExternal('/painel'))}>
            Abrir painel completo
          </button>
          <div role="group" aria-labelledby="user-menu-aparencia">
            <p class="user-menu-section" id="user-menu-aparencia" role="none">
              Aparência
            </p>
            {choices.map(({ value, label }) => (
              <button type="button" role="menuitemradio" tabIndex={-1} aria-checked={theme === value} key={value} onClick={act(() => onTheme(value))}>
                <span class="user-menu-check" aria-hidden="true">
                  {theme === value ? '✓' : ''}
                </span>
                {label}
              </button>
            ))}
          </div>
          <button type="button" role="menuitem" tabIndex={-1} class="user-menu-danger" onClick={act(() => call('session.signOut').catch(() => {}))}>
            Sair
          </button>
        </div>
      )}
    </div>
  );
}
