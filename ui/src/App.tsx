import { InicioScreen } from './screens/inicio/InicioScreen';

export function App() {
  return <InicioScreen />;
}
