import { useEffect, useState } from 'preact/hooks';
import { call } from '../../bridge';
import type { ThemeChoice } from './session';

// The theme choice lives in the core's storage ("velatto-theme"); the host writes the stored
// choice into the document before the first paint, and this keeps the root class in step.

const media = window.matchMedia('(prefers-color-scheme: dark)');

export function applyTheme(choice: ThemeChoice) {
  const dark = choice === 'dark' || (choice === 'system' && media.matches);
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.classList.toggle('light', !dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
}

export function initialTheme(): ThemeChoice {
  const value = (window as unknown as { __velattoTema?: string }).__velattoTema;
  return value === 'light' || value === 'dark' ? value : 'system';
}

export function useTheme(): [ThemeChoice, (choice: ThemeChoice) => void] {
  const [choice, setChoice] = useState<ThemeChoice>(initialTheme);
  useEffect(() => {
    applyTheme(choice);
    const follow = () => applyTheme(choice);
    media.addEventListener('change', follow);
    return () => media.removeEventListener('change', follow);
  }, [choice]);
  const change = (next: ThemeChoice) => {
    setChoice(next);
    call('theme.set', { tema: next }).catch(() => {});
  };
  return [choice, change];
}

export const nextTheme: Record<ThemeChoice, ThemeChoice> = { light: 'dark', dark: 'system', system: 'light' };
export const themeName: Record<ThemeChoice, string> = { light: 'claro', dark: 'escuro', system: 'sistema' };
