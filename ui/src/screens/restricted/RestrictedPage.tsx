import { Button } from '../../components/Button';
import { Card } from '../../components/Card';
import { router } from '../../shell/router';

export function RestrictedPage({ name }: { name: string }) {
  return (
    <div class="restricted">
      <Card title="Acesso restrito" class="restricted-card">
        <p>
          Você não tem permissão para acessar <strong>{name}</strong>.
        </p>
        <p>Seu grupo de usuário não inclui esta permissão.</p>
        <Button onClick={() => router.push('/painel')}>Voltar ao Dashboard</Button>
        <p class="restricted-note">Solicite ao administrador para ajustar suas permissões.</p>
      </Card>
    </div>
  );
}
