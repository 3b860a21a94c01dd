import { useSnapshot } from '../../snapshot';

/** The login state the core publishes on `session`. */
export interface SessionSnapshot {
  loading: boolean;
  isAuthenticated: boolean;
  isAdminMaster: boolean;
  isAdminTenant: boolean;
  isImpersonating: boolean;
  profile: {
    nome: string | null;
    email: string | null;
    role: string;
    tenantNome: string | null;
  } | null;
  /** The member must replace a temporary password before working. */
  mustChangePassword: boolean;
}

export function useSession(): SessionSnapshot | undefined {
  return useSnapshot<SessionSnapshot>('session', 'session.state');
}

export type ThemeChoice = 'light' | 'dark' | 'system';
