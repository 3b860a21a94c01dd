import { useEffect, useState } from 'preact/hooks';
import { call, onHostEvent } from '../bridge';
import { Button } from './Button';
import { Dialog } from './Dialog';

interface ConfirmRequest {
  id: string;
  title?: string;
  description?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
}

/** Shows the core's confirmation requests one at a time and sends back the answer. */
export function ConfirmDialogHost() {
  const [queue, setQueue] = useState<ConfirmRequest[]>([]);
  useEffect(() => onHostEvent('confirm', (payload) => setQueue((q) => [...q, payload as ConfirmRequest])), []);

  const current = queue[0];
  const answer = (value: boolean) => {
    if (!current) return;
    setQueue((q) => q.slice(1));
    call('dialog.answer', { id: current.id, answer: value }).catch(() => {});
  };

  return (
    // Each request is a dialog of its own, opening on its safe choice.
    <Dialog
      key={current?.id}
      open={!!current}
      title={current?.title || 'Confirmar ação'}
      description={current?.description}
      onClose={() => answer(false)}
      footer={
        <>
          <Button variant="secondary" data-autofocus onClick={() => answer(false)}>
            {current?.cancelLabel || 'Cancelar'}
          </Button>
          <Button variant={current?.destructive ? 'destructive' : 'primary'} onClick={() => answer(true)}>
            {current?.confirmLabel || 'Confirmar'}
          </Button>
        </>
      }
    />
  );
}
