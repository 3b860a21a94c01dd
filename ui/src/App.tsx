import { useEffect, useState } from 'preact/hooks';
import { call } from './bridge';
import { ConfirmDialogHost } from './components/ConfirmDialog';
import { PermissionGate } from './components/PermissionGate';
import { FullScreenSpinner } from './components/Spinner';
import { Toaster } from './components/Toaster';
import { LoginPage } from './screens/login/LoginPage';
import { MaintenancePage, type MaintenanceView } from './screens/maintenance/MaintenancePage';
import { SalesArea } from './screens/sales/SalesScreen';
import { NonStaffScreen } from './screens/shell/NonStaffScreen';
import { salesGate, usePermissions } from './screens/shell/permissions';
import { useSession } from './screens/shell/session';
import { Shell } from './screens/shell/Shell';
import { UpdateGate } from './screens/update/UpdateGate';
import { useBranding } from './shell/branding';
import { router, useLocationPath } from './shell/router';
import { useSnapshot } from './snapshot';

interface RouteAnswer {
  screen: 'login' | 'spinner' | 'shell' | 'nonStaff';
  replaceWith?: string | null;
}

function Guard() {
  const session = useSession();
  const permissions = usePermissions();
  const path = useLocationPath();
  const [route, setRoute] = useState<RouteAnswer | null>(null);

  useEffect(() => {
    let live = true;
    call<RouteAnswer>('shell.route', { path }).then(
      (answer) => {
        if (!live) return;
        setRoute(answer);
        if (answer.replaceWith && answer.replaceWith !== window.location.pathname) router.replace(answer.replaceWith);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [session, path]);

  if (!route || !session) return <FullScreenSpinner />;
  switch (route.screen) {
    case 'login':
      return <LoginPage />;
    case 'nonStaff':
      return <NonStaffScreen />;
    case 'shell':
      return (
        <Shell session={session}>
          <PermissionGate decision={salesGate(permissions)} showFullPage>
            <SalesArea />
          </PermissionGate>
        </Shell>
      );
    default:
      return <FullScreenSpinner />;
  }
}

interface MaintenanceSnapshot {
  screen: 'normal' | 'maintenance';
  message: string;
  passwordForm: boolean;
  logo: string | null;
  contacts: { label: string; url: string }[] | null;
}

/** The maintenance page replaces every screen while the core says so. */
function MaintenanceGate() {
  const maintenance = useSnapshot<MaintenanceSnapshot>('maintenance', 'maintenance.state');
  useBranding();
  if (maintenance?.screen === 'maintenance') {
    const view: MaintenanceView = {
      message: maintenance.message,
      showForm: maintenance.passwordForm,
      logo: maintenance.logo || '/logo_colorida_svg.svg',
      contacts: (maintenance.contacts ?? []).map((c) => ({ label: c.label, href: c.url })),
    };
    return <MaintenancePage view={view} />;
  }
  return <Guard />;
}

export function App() {
  return (
    <>
      <MaintenanceGate />
      <Toaster />
      <ConfirmDialogHost />
      <UpdateGate />
    </>
  );
}
