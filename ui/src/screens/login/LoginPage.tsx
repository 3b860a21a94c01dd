import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../bridge';
import { Button } from '../../components/Button';
import { Icon } from '../../components/Icon';
import { Card } from '../../components/Card';
import { Field } from '../../components/Field';
import { Spinner } from '../../components/Spinner';
import { openExternal, router, useQueryParam } from '../../shell/router';
import './login.css';

interface SubmitAnswer {
  error?: string;
  /** A full page load to this in-app path, or none (then the shell takes over). */
  destination?: string | null;
}

export function LoginPage() {
  const [mounted, setMounted] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [capsLock, setCapsLock] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const redirect = useQueryParam('redirect');
  const emailField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setMounted(true);
    // Someone already signed in is sent on (at most once per 15 s, decided by the core).
    call<{ destination: string | null }>('login.visit', { redirect }).then(
      (answer) => answer.destination && window.location.assign(answer.destination),
      () => {},
    );
  }, []);

  // The form opens ready to type, also after a sign-out has brought the page back.
  useEffect(() => {
    if (mounted) emailField.current?.focus();
  }, [mounted]);

  if (!mounted) {
    return (
      <div class="full-screen-center">
        <Spinner delayMs={0} />
      </div>
    );
  }

  const trackCapsLock = (e: KeyboardEvent) => setCapsLock(e.getModifierState?.('CapsLock') ?? false);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await call<SubmitAnswer>('login.submit', { email, password, redirect });
      if (answer.error) {
        setError(answer.error);
        return;
      }
      setEmail('');
      setPassword('');
      if (answer.destination) window.location.assign(answer.destination);
      else router.replace('/painel/vendas');
    } catch (err) {
      setError((err as Error).message || 'Falha no login (erro de rede)');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="login">
      <aside class="login-aside">
        <img src="/logo_branca_svg.svg" alt="Velatto" class="login-aside-logo" />
        <p class="login-aside-title">Sua bilheteria completa online.</p>
        <p class="login-aside-text">Acesse o painel administrativo.</p>
      </aside>
      <main class="login-main">
        <Card title="Entrar no painel" class="login-card">
          <form onSubmit={submit} noValidate>
            {error && (
              <div class="login-error" role="alert">
                {error}
              </div>
            )}
            <Field id="login-email" label="Email">
              <input
                id="login-email"
                ref={emailField}
                type="email"
                autoComplete="username"
                placeholder="voce@parque.com.br"
                value={email}
                onInput={(e) => setEmail(e.currentTarget.value)}
                onKeyUp={trackCapsLock}
              />
            </Field>
            <Field id="login-senha" label="Senha" hint={capsLock ? 'Caps Lock está ativado' : undefined}>
              <div class="login-password">
                <input
                  id="login-senha"
                  type={showPassword ? 'text' : 'password'}
                  autoComplete="current-password"
                  placeholder="••••••••"
                  value={password}
                  onInput={(e) => setPassword(e.currentTarget.value)}
                  onKeyUp={trackCapsLock}
                  onKeyDown={trackCapsLock}
                />
                <button
                  type="button"
                  class="login-toggle"
                  aria-label={showPassword ? 'Ocultar senha' : 'Mostrar senha'}
                  title={showPassword ? 'Ocultar senha' : 'Mostrar senha'}
                  onClick={() => setShowPassword((v) => !v)}
                >
                  <Icon name={showPassword ? 'eyeOff' : 'eye'} />
                </button>
              </div>
            </Field>
            <div class="login-links">
              <a
                href="/esqueci-senha"
                onClick={(e) => {
                  e.preventDefault();
                  openExternal('/esqueci-senha');
                }}
              >
                Esqueci minha senha
              </a>
            </div>
            <Button type="submit" loading={busy} class="login-submit">
              {busy ? 'Entrando...' : 'Entrar'}
            </Button>
          </form>
        </Card>
      </main>
    </div>
  );
}
