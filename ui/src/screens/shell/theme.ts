import { useEffect, useState } from 'preact/hooks';
import { call } from '../../bridge';
import type { ThemeChoice } from './session';

// The theme choice lives in the core's storage ("velatto-theme"); the host writes the stored
// choice into the document before the first paint. This module keeps the choice the page shows,
// follows the system preference while the choice is "system", and sets the root class in the same
// step as it tells its subscribers, so everything drawn for a theme (the header's logo) changes in
// the same frame as the palette.

/** The part of a MediaQueryList the theme needs (a stand-in in tests). */
export interface SystemPreference {
  readonly matches: boolean;
  addEventListener(type: 'change', listener: () => void): void;
  removeEventListener(type: 'change', listener: () => void): void;
}

export interface ThemeState {
  choice: ThemeChoice;
  dark: boolean;
}

export function isDark(choice: ThemeChoice, systemDark: boolean): boolean {
  return choice === 'dark' || (choice === 'system' && systemDark);
}

export function initialTheme(): ThemeChoice {
  const value = (window as unknown as { __velattoTema?: string }).__velattoTema;
  return value === 'light' || value === 'dark' ? value : 'system';
}

let system: SystemPreference | null = null;
let state: ThemeState = { choice: 'system', dark: false };
const listeners = new Set<(state: ThemeState) => void>();

function applyRootClass(dark: boolean) {
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.classList.toggle('light', !dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
}

function update(choice: ThemeChoice) {
  const next = { choice, dark: isDark(choice, system?.matches ?? false) };
  if (next.choice === state.choice && next.dark === state.dark) return;
  state = next;
  applyRootClass(state.dark);
  listeners.forEach((listener) => listener(state));
}

const followSystem = () => update(state.choice);

/**
 * Starts the theme with a choice and the system preference to follow; the root class is set at
 * once. Starting again (tests) replaces both.
 */
export function startTheme(
  choice: ThemeChoice = initialTheme(),
  preference: SystemPreference = window.matchMedia('(prefers-color-scheme: dark)'),
) {
  system?.removeEventListener('change', followSystem);
  system = preference;
  system.addEventListener('change', followSystem);
  state = { choice, dark: isDark(choice, system.matches) };
  applyRootClass(state.dark);
  listeners.forEach((listener) => listener(state));
}

export function themeState(): ThemeState {
  return state;
}

/** Shows another choice at once and has the core store it. */
export function chooseTheme(choice: ThemeChoice) {
  update(choice);
  call('theme.set', { tema: choice }).catch(() => {});
}

/** The current choice and whether the page is dark; re-renders on every change of either. */
export function useTheme(): ThemeState {
  const [current, setCurrent] = useState(state);
  useEffect(() => {
    listeners.add(setCurrent);
    // A change between the first render and this subscription is not lost.
    setCurrent(state);
    return () => {
      listeners.delete(setCurrent);
    };
  }, []);
  return current;
}

export const nextTheme: Record<ThemeChoice, ThemeChoice> = { light: 'dark', dark: 'system', system: 'light' };
export const themeName: Record<ThemeChoice, string> = { light: 'claro', dark: 'escuro', system: 'sistema' };
