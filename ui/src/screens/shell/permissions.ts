import { useSnapshot } from '../../snapshot';
import type { GateDecision } from '../../components/PermissionGate';

/** The permission state the core publishes on `permissions`. */
export interface PermissionsSnapshot {
  loading: boolean;
  isAdmin: boolean;
  permissions: string[];
  descontoMaximoPercentual: number | null;
  limiteCortesiaValor: number | null;
  salesAccess: { allowed: boolean; restrictedName: string; keys: string[] };
}

export function usePermissions(): PermissionsSnapshot | undefined {
  return useSnapshot<PermissionsSnapshot>('permissions', 'permissions.state');
}

export function salesGate(snapshot: PermissionsSnapshot | undefined): GateDecision | undefined {
  if (!snapshot) return undefined;
  return { loading: snapshot.loading, ...snapshot.salesAccess };
}
