import { useEffect, useState } from 'preact/hooks';
import { call } from '../../bridge';
import { Button } from '../../components/Button';
import { Icon } from '../../components/Icon';
import { Dialog } from '../../components/Dialog';
import { Field } from '../../components/Field';

interface Props {
  open: boolean;
}

/** The checklist as the core evaluates it. */
interface PasswordChecklist {
  length: boolean;
  upper: boolean;
  lower: boolean;
  digit: boolean;
  match: boolean;
  valid: boolean;
}

const noneMet: PasswordChecklist = { length: false, upper: false, lower: false, digit: false, match: false, valid: false };

function Rule({ met, text }: { met: boolean; text: string }) {
  return (
    <li class={met ? 'rule rule-met' : 'rule'} data-met={met}>
      {met ? '✓' : '•'} {text}
    </li>
  );
}

/** Cannot be dismissed: the member must replace the temporary password. */
export function ForcePasswordDialog({ open }: Props) {
  const [nova, setNova] = useState('');
  const [confirmacao, setConfirmacao] = useState('');
  const [show, setShow] = useState(false);
  const [showConfirm, setShowConfirm] = useState(false);
  const [busy, setBusy] = useState(false);
  const [rules, setRules] = useState<PasswordChecklist>(noneMet);
  const allMet = rules.valid;

  useEffect(() => {
    let current = true;
    call<PasswordChecklist>('session.passwordChecklist', { novaSenha: nova, confirmarSenha: confirmacao })
      .then((checklist) => current && setRules(checklist))
      .catch(() => current && setRules(noneMet));
    return () => {
      current = false;
    };
  }, [nova, confirmacao]);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      const answer = await call<{ success: boolean }>('session.changePassword', { novaSenha: nova, confirmarSenha: confirmacao });
      if (answer.success) {
        setNova('');
        setConfirmacao('');
      }
    } catch {
      // The core has already shown the reason.
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} mandatory title="Troca de Senha Obrigatoria" description="Por seguranca, voce deve alterar sua senha temporaria.">
      <form onSubmit={submit} noValidate>
        <Field id="nova-senha" label="Nova Senha">
          <div class="login-password">
            <input id="nova-senha" type={show ? 'text' : 'password'} placeholder="Digite sua nova senha" value={nova} onInput={(e) => setNova(e.currentTarget.value)} />
            <button type="button" class="login-toggle" aria-label={show ? 'Ocultar senha' : 'Mostrar senha'} onClick={() => setShow((v) => !v)}>
              <Icon name={show ? 'eyeOff' : 'eye'} />
            </button>
          </div>
        </Field>
        <Field id="confirmar-senha" label="Confirmar Nova Senha">
          <div class="login-password">
            <input
              id="confirmar-senha"
              type={showConfirm ? 'text' : 'password'}
              placeholder="Confirme sua nova senha"
              value={confirmacao}
              onInput={(e) => setConfirmacao(e.currentTarget.value)}
            />
            <button type="button" class="login-toggle" aria-label={showConfirm ? 'Ocultar senha' : 'Mostrar senha'} onClick={() => setShowConfirm((v) => !v)}>
              <Icon name={showConfirm ? 'eyeOff' : 'eye'} />
            </button>
          </div>
        </Field>
        {nova !== '' && (
          <div class="password-rules">
            <p>Requisitos da senha:</p>
            <ul>
              <Rule met={rules.length} text="Minimo 8 caracteres" />
              <Rule met={rules.upper} text="Pelo menos uma letra maiuscula" />
              <Rule met={rules.lower} text="Pelo menos uma letra minuscula" />
              <Rule met={rules.digit} text="Pelo menos um numero" />
              {confirmacao !== '' && <Rule met={rules.match} text="Senhas coincidem" />}
            </ul>
          </div>
        )}
        <div class="dialog-footer">
          <Button type="submit" loading={busy} disabled={!allMet}>
            {busy ? 'Alterando senha...' : 'Alterar Senha'}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
