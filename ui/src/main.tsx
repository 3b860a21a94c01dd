import '@fontsource/poppins/latin-300.css';
import '@fontsource/poppins/latin-400.css';
import '@fontsource/poppins/latin-500.css';
import '@fontsource/poppins/latin-600.css';
import '@fontsource/poppins/latin-700.css';
import '@fontsource-variable/fustat/wght.css';
import './styles/base.css';
import './components/kit.css';
import { render } from 'preact';
import { App } from './App';
import { call, onHostEvent, runsInHost } from './bridge';
import { reportUncaughtErrors } from './components/ErrorBoundary';
import { installInterception } from './shell/interception';
import { installWindowThemeWatcher } from './shell/windowTheme';
import { openExternal } from './shell/router';
import { startTheme } from './screens/shell/theme';

if (runsInHost()) {
  reportUncaughtErrors();
  installInterception(openExternal);
}
startTheme();
if (runsInHost()) installWindowThemeWatcher();
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') call('page.visible').catch(() => {});
});
onHostEvent('navigate', (payload) => {
  const { path } = payload as { path: string };
  window.location.assign(path);
});
onHostEvent('reload', () => window.location.reload());
render(<App />, document.getElementById('root')!);
