import { useEffect, useState } from 'preact/hooks';
import { call } from './bridge';
import { ConfirmDialogHost } from './components/ConfirmDialog';
import { FullScreenSpinner } from './components/Spinner';
import { Toaster } from './components/Toaster';
import { LoginPage } from './screens/login/LoginPage';
import { NonStaffScreen } from './screens/shell/NonStaffScreen';
import { useSession } from './screens/shell/session';
import { Shell } from './screens/shell/Shell';
import { useTheme } from './screens/shell/theme';
import { router, usePath } from './shell/router';

interface RouteAnswer {
  screen: 'login' | 'spinner' | 'shell' | 'nonStaff';
  replaceWith?: string | null;
}

function Guard() {
  const session = useSession();
  const path = usePath();
  const [theme, setTheme] = useTheme();
  const [route, setRoute] = useState<RouteAnswer | null>(null);

  useEffect(() => {
    let live = true;
    call<RouteAnswer>('shell.route', { path }).then(
      (answer) => {
        if (!live) return;
        setRoute(answer);
        if (answer.replaceWith && answer.replaceWith !== path) router.replace(answer.replaceWith);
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
        <Shell session={session} theme={theme} onTheme={setTheme}>
          <section class="vendas-area" aria-label="Vendas" />
        </Shell>
      );
    default:
      return <FullScreenSpinner />;
  }
}

export function App() {
  return (
    <>
      <Guard />
      <Toaster />
      <ConfirmDialogHost />
    </>
  );
}
