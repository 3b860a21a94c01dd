import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { Spinner } from '../../../components/Spinner';
import { act } from '../useSales';
import type { PaymentSnapshot } from './types';

/** "Escolha o terminal": shown when the store has more than one active terminal. */
export function TerminalChooser({ chooser }: { chooser: PaymentSnapshot['escolhaTerminal'] }) {
  const terminals = chooser?.terminais ?? [];
  const chosen = terminals.some((t) => t.selecionado);
  return (
    <Dialog
      open={!!chooser}
      title="Escolha o terminal"
      description="Esta loja tem mais de um terminal ativo."
      onClose={() => act('payments.cancelChooser')}
      footer={
        <>
          <Button variant="secondary" onClick={() => act('payments.cancelChooser')}>
            Cancelar
          </Button>
          <Button disabled={!chosen} onClick={() => act('payments.confirmTerminal')}>
            Confirmar
          </Button>
        </>
      }
    >
      <div class="terminal-list" role="radiogroup" aria-label="Terminais">
        {terminals.map((t) => (
          <button
            key={String(t.posId)}
            type="button"
            role="radio"
            aria-checked={t.selecionado}
            class={`tile${t.selecionado ? ' tile-chosen' : ''}`}
            onClick={() => act('payments.chooseTerminal', { posId: t.posId })}
          >
            <span class="tile-title">{t.nome}</span>
            <span class="tile-text">
              {t.pos}
              {t.padrao ? ' · padrão' : ''}
            </span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}

/** "Aguardando Terminal": what the terminal is doing with the charge. */
export function TerminalWait({ wait }: { wait: PaymentSnapshot['espera'] }) {
  const running = !!wait?.emAndamento;
  const state = wait?.estado ?? '';
  return (
    <Dialog open={!!wait} title="Aguardando Terminal" description={wait?.descricao} mandatory={running} onClose={() => act('payments.closeWait')}>
      <div class={`terminal-wait terminal-wait-${state}`} role="status" aria-live="polite">
        {running && <Spinner size={32} delayMs={0} label="Processando" />}
        {!running && state === 'aprovado' && (
          <span class="wait-icon wait-approved" aria-hidden="true">
            ✓
          </span>
        )}
        {!running && (state === 'naoConcluido' || state === 'incerto') && (
          <span class="wait-icon wait-warning" aria-hidden="true">
            ⚠
          </span>
        )}
        <p class="wait-text">{wait?.texto}</p>
      </div>
    </Dialog>
  );
}
