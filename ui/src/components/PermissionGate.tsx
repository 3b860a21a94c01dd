import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { RestrictedPage } from '../screens/restricted/RestrictedPage';
import { FullScreenSpinner } from './Spinner';

/** A gate decision the core has made (the page never evaluates permission rules itself). */
export interface GateDecision {
  loading: boolean;
  allowed: boolean;
  /** How the restricted page names what is missing. */
  restrictedName: string;
  keys: string[];
}

interface Props {
  decision: GateDecision | undefined;
  fallback?: ComponentChildren;
  showAlert?: boolean;
  showFullPage?: boolean;
  showLoading?: boolean;
  children?: ComponentChildren;
}

export function PermissionGate({ decision, fallback = null, showAlert = false, showFullPage = false, showLoading = true, children }: Props) {
  const shown = useRef(false);
  if (!decision || (decision.loading && !shown.current)) {
    return showLoading && showFullPage ? <FullScreenSpinner /> : null;
  }
  if (decision.allowed) {
    // Once shown, the content stays while later reloads run.
    shown.current = true;
    return <>{children}</>;
  }
  if (showFullPage) return <RestrictedPage name={decision.restrictedName} />;
  if (showAlert) {
    return (
      <div class="permission-alert" role="alert">
        <p>Você não tem permissão para acessar este recurso.</p>
        <p>
          Permissão necessária: <code>{decision.keys.join(', ')}</code>
        </p>
      </div>
    );
  }
  return <>{fallback}</>;
}
