import { useEffect, useRef, useState } from 'preact/hooks';
import { call, onHostEvent } from '../../bridge';
import { Button } from '../../components/Button';
import { Dialog } from '../../components/Dialog';
import { leavesTheProgram } from '../../shell/interception';
import { openExternal, router } from '../../shell/router';
import { act } from './useSales';

interface LeaveDialog {
  title: string;
  description: string;
  stay: string;
  leave: string;
}

interface LinkAnswer {
  ask: boolean;
  dialog?: LeaveDialog;
}

type Pending = { kind: 'link'; href: string; external: boolean } | { kind: 'close' };

/**
 * "Sair sem salvar?": while the core says the sale has unsaved work, a link inside the page and
 * the closing of the window ask first. The core decides which links need the question.
 */
export function LeaveGuard({ active }: { active: boolean }) {
  const [dialog, setDialog] = useState<LeaveDialog | null>(null);
  const pending = useRef<Pending | null>(null);
  const activeRef = useRef(active);
  activeRef.current = active;

  useEffect(() => {
    const onClick = (e: MouseEvent) => {
      if (!activeRef.current || e.defaultPrevented || e.button !== 0) return;
      const anchor = (e.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null;
      if (!anchor) return;
      const href = anchor.getAttribute('href') ?? '';
      const target = anchor.getAttribute('target') ?? '';
      const download = anchor.hasAttribute('download');
      const external = leavesTheProgram(anchor, window.location.origin);
      // Hold the click until the core has answered.
      e.preventDefault();
      e.stopImmediatePropagation();
      call<LinkAnswer>('sale.checkLink', { url: window.location.href, href, target, download }).then(
        (answer) => {
          const go: Pending = { kind: 'link', href: external ? anchor.href : href, external };
          if (answer.ask && answer.dialog) {
            pending.current = go;
            setDialog(answer.dialog);
          } else {
            follow(go);
          }
        },
        () => {},
      );
    };
    window.addEventListener('click', onClick, true);
    const off = onHostEvent('leaveRequest', (payload) => {
      pending.current = { kind: 'close' };
      setDialog(payload as LeaveDialog);
    });
    return () => {
      window.removeEventListener('click', onClick, true);
      off();
    };
  }, []);

  const follow = (go: Pending) => {
    if (go.kind === 'close') {
      act('app.closeWindow', { semSalvar: true });
    } else if (go.external) {
      openExternal(go.href);
    } else if (go.href.startsWith('#')) {
      window.location.hash = go.href;
    } else if (!go.href.startsWith('javascript:')) {
      router.push(go.href);
    }
  };

  const stay = () => {
    pending.current = null;
    setDialog(null);
  };
  const leave = () => {
    const go = pending.current;
    pending.current = null;
    setDialog(null);
    if (go) follow(go);
  };

  return (
    <Dialog
      open={!!dialog}
      title={dialog?.title ?? ''}
      description={dialog?.description}
      onClose={stay}
      footer={
        <>
          <Button variant="secondary" data-autofocus onClick={stay}>
            {dialog?.stay}
          </Button>
          <Button variant="destructive" onClick={leave}>
            {dialog?.leave}
          </Button>
        </>
      }
    />
  );
}
