import { describe, expect, it } from 'vitest';
import { colourNumbers, themeSignature } from './windowTheme';

describe('colourNumbers', () => {
  it.each([
    ['rgb(245, 243, 240)', [245, 243, 240]],
    ['rgba(21, 21, 24, 0.5)', [21, 21, 24]],
    ['rgb(0, 0, 0)', [0, 0, 0]],
    // Fewer than three runs give a short list, which the host refuses.
    ['transparent', []],
    ['rgb(10, 20)', [10, 20]],
  ])('%s → %o', (text, numbers) => {
    expect(colourNumbers(text)).toEqual(numbers);
  });
});

describe('themeSignature', () => {
  it('changes with the dark flag or either colour, not otherwise', () => {
    const base = themeSignature(false, 'rgb(1, 2, 3)', 'rgb(4, 5, 6)');
    expect(themeSignature(false, 'rgb(1, 2, 3)', 'rgb(4, 5, 6)')).toBe(base);
    expect(themeSignature(true, 'rgb(1, 2, 3)', 'rgb(4, 5, 6)')).not.toBe(base);
    expect(themeSignature(false, 'rgb(1, 2, 4)', 'rgb(4, 5, 6)')).not.toBe(base);
    expect(themeSignature(false, 'rgb(1, 2, 3)', 'rgb(4, 5, 7)')).not.toBe(base);
  });
});
