import { describe, expect, it } from 'vitest';
import { dateToIso, isoToDate, maskCep, maskCpf, maskDate, maskPhone, maskRg, textMask } from './masks';

describe('masks build up as digits arrive', () => {
  it.each([
    [maskCpf, '', ''],
    [maskCpf, '123', '123'],
    [maskCpf, '1234', '123.4'],
    [maskCpf, '1234567', '123.456.7'],
    [maskCpf, '529.982.247-25', '529.982.247-25'],
    [maskCpf, '5299822472599', '529.982.247-25'],
    [maskPhone, '', ''],
    [maskPhone, '1', '(1'],
    [maskPhone, '11', '(11'],
    [maskPhone, '119', '(11) 9'],
    [maskPhone, '1199999', '(11) 99999'],
    [maskPhone, '11999999', '(11) 9999-99'],
    [maskPhone, '1133334444', '(11) 3333-4444'],
    [maskPhone, '11999998888', '(11) 99999-8888'],
    [maskPhone, '(11) 9', '(11) 9'],
    [maskRg, '1234', '12.34'],
    [maskRg, '123456789', '12.345.678-9'],
    [maskCep, '01310', '01310'],
    [maskCep, '01310100', '01310-100'],
    [maskDate, '1705', '17/05'],
    [maskDate, '17051990', '17/05/1990'],
  ])('%o(%s) → %s', (mask, typed, shown) => {
    expect(mask(typed)).toBe(shown);
  });

  it('deleting every digit of a phone leaves the field empty', () => {
    expect(maskPhone('(')).toBe('');
  });
});

describe('dates', () => {
  it.each([
    ['17/05/1990', '1990-05-17'],
    ['29/02/2024', '2024-02-29'],
    ['29/02/2023', null],
    ['31/04/2020', null],
    ['17/05/19', null],
    ['', null],
  ])('%s → %s', (typed, iso) => {
    expect(dateToIso(typed)).toBe(iso);
  });

  it('shows stored days as dd/MM/yyyy', () => {
    expect(isoToDate('2020-12-06')).toBe('06/12/2020');
    expect(isoToDate(null)).toBe('');
  });
});

describe('text masks', () => {
  it('keep free text and digits of numbers', () => {
    expect(textMask('numero').format('12a34')).toBe('1234');
    expect(textMask('livre').format('Olá, 12')).toBe('Olá, 12');
    expect(textMask(undefined).placeholder).toBeNull();
    expect(textMask('telefone').placeholder).toBe('Ex: (11) 99999-9999');
  });
});
