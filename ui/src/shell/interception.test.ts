import { describe, expect, it } from 'vitest';
import { isCancelledKey } from './interception';

describe('isCancelledKey', () => {
  it.each([
    [{ key: 'F5', ctrlKey: false, altKey: false }, true],
    [{ key: 'F3', ctrlKey: false, altKey: false }, true],
    [{ key: 'F7', ctrlKey: false, altKey: false }, true],
    [{ key: 'BrowserRefresh', ctrlKey: false, altKey: false }, true],
    [{ key: 'r', ctrlKey: true, altKey: false }, true],
    [{ key: 'R', ctrlKey: true, altKey: false }, true],
    [{ key: 'p', ctrlKey: true, altKey: false }, true],
    [{ key: 'ArrowLeft', ctrlKey: false, altKey: true }, true],
    [{ key: 'c', ctrlKey: true, altKey: false }, false],
    [{ key: 'v', ctrlKey: true, altKey: false }, false],
    [{ key: 'a', ctrlKey: true, altKey: false }, false],
    [{ key: 'r', ctrlKey: false, altKey: false }, false],
    [{ key: 'ArrowLeft', ctrlKey: false, altKey: false }, false],
    [{ key: 'F2', ctrlKey: false, altKey: false }, false],
  ])('%o → %s', (event, cancelled) => {
    expect(isCancelledKey(event)).toBe(cancelled);
  });
});
