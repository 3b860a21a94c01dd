import { useEffect, useState } from 'preact/hooks';
import { call } from '../../bridge';
import './inicio.css';

interface AppInfo {
  product: string;
  version: string;
  identifier: string;
}

export function InicioScreen() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [erro, setErro] = useState<string | null>(null);

  useEffect(() => {
    call<AppInfo>('app.info').then(setInfo, (e: Error) => setErro(e.message));
  }, []);

  return (
    <main class="inicio">
      <img class="inicio-logo" src="/logo_colorida_svg.svg" alt="Velatto" />
      {info && (
        <p class="inicio-versao tabular" data-testid="versao">
          {info.product} {info.version}
        </p>
      )}
      {erro && <p role="alert">{erro}</p>}
    </main>
  );
}
