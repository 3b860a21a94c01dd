import { useEffect, useState } from 'preact/hooks';
import { call, onHostEvent } from './bridge';
import { applyPatch } from './patch';

/**
 * The latest snapshot the core published on `topic`. The first value is asked for with
 * `command`; later ones arrive as events.
 */
export function useSnapshot<T>(topic: string, command: string, args: Record<string, unknown> = {}): T | undefined {
  const [value, setValue] = useState<T | undefined>(undefined);
  useEffect(() => {
    let live = true;
    let gotEvent = false;
    const off = onHostEvent(topic, (payload) => {
      gotEvent = true;
      if (live) setValue(payload as T);
    });
    call<T>(command, args).then(
      (snapshot) => live && !gotEvent && setValue(snapshot),
      () => {},
    );
    return () => {
      live = false;
      off();
    };
  }, [topic, command]);
  return value;
}

interface PatchEvent<T> {
  seq: string;
  base?: string;
  patch?: unknown;
  full?: T;
}

/**
 * A large snapshot the core sends as patches (`snapshot.get` answers it whole). A patch is applied
 * only onto the snapshot it was made from; anything else asks for the whole snapshot again.
 */
export function usePatchedSnapshot<T>(topic: string): T | undefined {
  const [value, setValue] = useState<T | undefined>(undefined);
  useEffect(() => {
    let live = true;
    let seq: string | null = null;
    let current: unknown;
    let asking = false;
    const askWhole = () => {
      if (asking) return;
      asking = true;
      call<PatchEvent<T>>('snapshot.get', { topico: topic }).then(
        (answer) => {
          asking = false;
          if (!live) return;
          seq = answer.seq;
          current = answer.full;
          setValue(answer.full);
        },
        () => {
          asking = false;
        },
      );
    };
    const off = onHostEvent(topic, (payload) => {
      const event = payload as PatchEvent<T>;
      if (event.full !== undefined) {
        seq = event.seq;
        current = event.full;
      } else if (seq !== null && event.base === seq) {
        seq = event.seq;
        current = applyPatch(current, event.patch);
      } else {
        askWhole();
        return;
      }
      if (live) setValue(current as T);
    });
    askWhole();
    return () => {
      live = false;
      off();
    };
  }, [topic]);
  return value;
}
