import type { ComponentChildren } from 'preact';
import { ForcePasswordDialog } from './ForcePasswordDialog';
import { Header } from './Header';
import type { SessionSnapshot, ThemeChoice } from './session';
import './shell.css';

interface ShellProps {
  session: SessionSnapshot;
  theme: ThemeChoice;
  onTheme: (choice: ThemeChoice) => void;
  children?: ComponentChildren;
}

export function Shell({ session, theme, onTheme, children }: ShellProps) {
  return (
    <div class="shell">
      <Header session={session} theme={theme} onTheme={onTheme} />
      <main class="shell-body">{children}</main>
      <ForcePasswordDialog open={session.mustChangePassword} />
    </div>
  );
}
