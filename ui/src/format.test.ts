import { describe, expect, it } from 'vitest';
import { formatMoney } from './format';

describe('formatMoney', () => {
  it.each([
    [0, 'R$ 0,00'],
    [10, 'R$ 10,00'],
    [1234.56, 'R$ 1.234,56'],
    [1000000, 'R$ 1.000.000,00'],
    [-15.5, '-R$ 15,50'],
  ])('%s → %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });
});
