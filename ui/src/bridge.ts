// The only place that talks to the host. Inside the desktop host the bridge object `velatto`
// is on `window` before any page script runs; in a plain browser it is absent and host-only
// behaviour is skipped.

export interface BridgeError {
  code: string;
  message: string;
}

export type BridgeResult<T = unknown> = { ok: true; data: T } | { ok: false; error: BridgeError };

export interface HostBridge {
  call(command: string, args?: Record<string, unknown>): Promise<BridgeResult>;
  on(topic: string, listener: (payload: unknown) => void): () => void;
}

export function hostBridge(): HostBridge | undefined {
  return (window as unknown as { velatto?: HostBridge }).velatto;
}

export function runsInHost(): boolean {
  return hostBridge() !== undefined;
}

export class CommandFailed extends Error {
  constructor(readonly code: string, message: string) {
    super(message);
  }
}

/** Calls a host command and unwraps its answer; a refusal becomes a CommandFailed. */
export async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new CommandFailed('sem_host', 'O aplicativo não está rodando no Velatto desktop.');
  const result = await bridge.call(command, args);
  if (!result.ok) throw new CommandFailed(result.error.code, result.error.message);
  return result.data as T;
}

export function onHostEvent(topic: string, listener: (payload: unknown) => void): () => void {
  return hostBridge()?.on(topic, listener) ?? (() => {});
}
