import { call } from '../../bridge';
import { Button } from '../../components/Button';
import { Card } from '../../components/Card';
import { openExternal } from '../../shell/router';

export function NonStaffScreen() {
  return (
    <div class="full-screen-center">
      <Card title="Este aplicativo é para a equipe do parque" text="Sua conta não está ligada a um parque. Use o painel na web para continuar." class="nonstaff-card">
        <div class="nonstaff-actions">
          <Button onClick={() => openExternal('/master')}>Abrir na web</Button>
          <Button variant="secondary" onClick={() => call('session.signOut').catch(() => {})}>
            Sair
          </Button>
        </div>
      </Card>
    </div>
  );
}
