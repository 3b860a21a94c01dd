import { call } from '../../bridge';
import { useSnapshot } from '../../snapshot';

// The `update` snapshot the core publishes (app/updates/update_gate.h); texts come ready-made.
export type UpdateNotice =
  | { kind: 'instalando'; heading: string; text: string; progress: number | null }
  | { kind: 'obrigatoria'; heading: string; text: string; download: string; retry: string };

export interface UpdateSnapshot {
  available: { version: string; mandatory: boolean } | null;
  state: 'ociosa' | 'instalando' | 'falhou';
  progress: number | null;
  button: string | null;
  notice: UpdateNotice | null;
}

export function useUpdate(): UpdateSnapshot | undefined {
  return useSnapshot<UpdateSnapshot>('update', 'update.state');
}

export function installUpdate() {
  call('update.install').catch(() => {});
}

export function openDownloadPage() {
  call('update.openDownloadPage').catch(() => {});
}
