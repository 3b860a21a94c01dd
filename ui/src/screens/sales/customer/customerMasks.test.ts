import { describe, expect, it } from 'vitest';
import { maskCompletionPhone, maskUf, maskWhatsapp } from './customerMasks';

describe('customer field masks build up as digits arrive (the core uses the same forms)', () => {
  it.each([
    [maskWhatsapp, '11', '11'],
    [maskWhatsapp, '1198765', '(11) 98765'],
    [maskWhatsapp, '11987654', '(11) 9 8765-4'],
    [maskWhatsapp, '11987654321', '(11) 9 8765-4321'],
    [maskWhatsapp, '(11) 9 8765-43219', '(11) 9 8765-4321'],
    [maskCompletionPhone, '113333', '(11) 3333'],
    [maskCompletionPhone, '1133334444', '(11) 3333-4444'],
    [maskCompletionPhone, '11987654321', '(11) 98765-4321'],
    [maskUf, 's1p', 'SP'],
  ])('%o(%s) = %s', (mask, typed, shown) => {
    expect(mask(typed)).toBe(shown);
  });
});
