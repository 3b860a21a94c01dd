import type { ComponentChildren } from 'preact';
import { ForcePasswordDialog } from './ForcePasswordDialog';
import { Header } from './Header';
import type { SessionSnapshot } from './session';
import './shell.css';

interface ShellProps {
  session: SessionSnapshot;
  children?: ComponentChildren;
}

export function Shell({ session, children }: ShellProps) {
  return (
    <div class="shell">
      <Header session={session} />
      <main class="shell-body">{children}</main>
      <ForcePasswordDialog open={session.mustChangePassword} />
    </div>
  );
}
