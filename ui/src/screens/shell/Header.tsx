import { useEffect, useState } from 'preact/hooks';
import { Badge } from '../../components/Badge';
import { Icon } from '../../components/Icon';
import { router } from '../../shell/router';
import { UpdateButton } from '../update/UpdateGate';
import type { SessionSnapshot } from './session';
import { chooseTheme, nextTheme, themeName, useTheme } from './theme';
import { UserMenu } from './UserMenu';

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
}

export function Header({ session }: HeaderProps) {
  const online = useOnline();
  const { choice, dark } = useTheme();
  const profile = session.profile;
  const title = `Tema: ${themeName[choice]}`;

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
        <button type="button" class="btn btn-ghost" title={title} aria-label={title} onClick={() => chooseTheme(nextTheme[choice])}>
          <Icon name={choice === 'light' ? 'sun' : choice === 'dark' ? 'moon' : 'monitor'} />
        </button>
        <UserMenu profile={profile} theme={choice} onTheme={chooseTheme} />
      </div>
    </header>
  );
}
