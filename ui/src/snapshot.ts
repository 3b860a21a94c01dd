import { useEffect, useState } from 'preact/hooks';
import { call, onHostEvent } from './bridge';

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
