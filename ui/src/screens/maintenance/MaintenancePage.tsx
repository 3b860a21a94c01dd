import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../bridge';
import { Button } from '../../components/Button';
import { Field } from '../../components/Field';
import './maintenance.css';

export interface MaintenanceView {
  message: string;
  showForm: boolean;
  logo: string;
  contacts: { label: string; href: string }[];
}

interface SubmitAnswer {
  granted: boolean;
  clearField: boolean;
}

export function MaintenancePage({ view }: { view: MaintenanceView }) {
  const [senha, setSenha] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  // The password field has the focus when the form shows and again after a refused attempt
  // (it is disabled, and so loses the focus, while the attempt runs).
  useEffect(() => {
    if (view.showForm && !busy) field.current?.focus();
  }, [view.showForm, busy]);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      // The core shows the outcome and, when granted, reloads the program shortly after.
      const answer = await call<SubmitAnswer>('maintenance.submitPassword', { senha });
      if (answer.clearField) setSenha('');
    } catch {
      setSenha('');
    } finally {
      setBusy(false);
    }
  };

  return (
    <main class="maintenance">
      <img class="maintenance-logo" src={view.logo} alt="" />
      <img class="maintenance-animation" src="/manutencao.svg" alt="" />
      <h1>Oops!</h1>
      <h2>Em Manutenção</h2>
      <p class="maintenance-message">{view.message}</p>
      {view.showForm && (
        <form class="maintenance-form" onSubmit={submit} noValidate>
          <Field id="senha-manutencao" label="Senha de Acesso">
            <input id="senha-manutencao" ref={field} type="password" placeholder="Digite a senha..." value={senha} disabled={busy} onInput={(e) => setSenha(e.currentTarget.value)} />
          </Field>
          <Button type="submit" loading={busy}>
            Acessar
          </Button>
        </form>
      )}
      {view.contacts.length > 0 && (
        <p class="maintenance-contacts">
          Entre em contato:{' '}
          {view.contacts.map((contact) => (
            <a key={contact.label} href={contact.href} target={contact.href.startsWith('mailto:') ? undefined : '_blank'} rel="noreferrer">
              {contact.label}
            </a>
          ))}
        </p>
      )}
    </main>
  );
}
