import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../bridge';
import { Badge } from '../../components/Badge';
import { Icon } from '../../components/Icon';
import { openExternal, router } from '../../shell/router';
import { UpdateButton } from '../update/UpdateGate';
import type { SessionSnapshot, ThemeChoice } from './session';
import { nextTheme, themeName } from './theme';

function useOnline(): boolean {
  const [online, setOnline] = useState(navigator.onLine);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}

interface HeaderProps {
  session: SessionSnapshot;
  theme: ThemeChoice;
  onTheme: (choice: ThemeChoice) => void;
}

export function Header({ session, theme, onTheme }: HeaderProps) {
  const online = useOnline();
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const profile = session.profile;
  const dark = document.documentElement.classList.contains('dark');
  const displayName = profile?.nome || (profile?.email ?? '').split('@')[0];

  useEffect(() => {
    if (!menuOpen) return;
    const close = (e: MouseEvent) => {
      if (!menu.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    const escape = (e: KeyboardEvent) => e.key === 'Escape' && setMenuOpen(false);
    document.addEventListener('mousedown', close);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('mousedown', close);
      document.removeEventListener('keydown', escape);
    };
  }, [menuOpen]);

  return (
    <header class="shell-header">
      <a
        href="/painel/vendas"
        class="shell-logo"
        onClick={(e) => {
          e.preventDefault();
          router.push('/painel/vendas');
        }}
      >
        <img src={dark ? '/logo_branca_svg.svg' : '/logo_colorida_svg.svg'} alt="Velatto" />
      </a>
      <div class="shell-title">
        <h1>Vendas</h1>
        {profile?.tenantNome && <p data-testid="tenant-nome">{profile.tenantNome}</p>}
      </div>
      <div class="shell-actions">
        <UpdateButton />
        {!online && <Badge tone="destructive">Sem internet</Badge>}
        <button type="button" class="btn btn-ghost" title={`Tema: ${themeName[theme]}`} aria-label={`Tema: ${themeName[theme]}`} onClick={() => onTheme(nextTheme[theme])}>
          <Icon name={theme === 'light' ? 'sun' : theme === 'dark' ? 'moon' : 'monitor'} />
        </button>
        <div class="user-menu" ref={menu}>
          <button type="button" class="btn btn-ghost" aria-haspopup="menu" aria-expanded={menuOpen} onClick={() => setMenuOpen((v) => !v)}>
            {displayName}
          </button>
          {menuOpen && (
            <div class="user-menu-panel" role="menu">
              <div class="user-menu-identity">
                <strong>{displayName}</strong>
                <span>{profile?.email}</span>
              </div>
              <button type="button" role="menuitem" onClick={() => router.push('/painel/perfil')}>
                Perfil
              </button>
              <button type="button" role="menuitem" onClick={() => openExternal('/painel')}>
                Abrir painel completo
              </button>
              <p class="user-menu-section">Aparência</p>
              {(['light', 'dark', 'system'] as ThemeChoice[]).map((choice) => (
                <button type="button" role="menuitemradio" aria-checked={theme === choice} key={choice} onClick={() => onTheme(choice)}>
                  {theme === choice ? '✓ ' : ''}
                  {choice === 'light' ? 'Claro' : choice === 'dark' ? 'Escuro' : 'Sistema'}
                </button>
              ))}
              <button type="button" role="menuitem" class="user-menu-danger" onClick={() => call('session.signOut').catch(() => {})}>
                Sair
              </button>
            </div>
          )}
        </div>
      </div>
    </header>
  );
}
