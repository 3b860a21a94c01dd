import { useEffect, useRef, useState } from 'preact/hooks';
import { act } from '../useSales';
import type { CountryView } from './types';

/** "País *": a searchable list of countries (names, codes and calling codes from the core). */
export function CountryPicker({ id, code, name }: { id: string; code: string; name: string }) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [list, setList] = useState<CountryView[]>([]);
  const [active, setActive] = useState(0);
  const searchRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    act<{ paises: CountryView[] }>('customer.countries', { busca: search }).then((answer) => {
      if (live && answer) {
        setList(answer.paises);
        setActive(0);
      }
    });
    return () => {
      live = false;
    };
  }, [open, search]);
  useEffect(() => {
    if (open) searchRef.current?.focus();
  }, [open]);

  const choose = (country: CountryView) => {
    act('customer.chooseCountry', { pais: country.code });
    setOpen(false);
    setSearch('');
  };

  return (
    <div class="country-picker">
      <button id={id} type="button" class="input country-button" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen(!open)}>
        {code ? name : <span class="muted">Selecione o país</span>}
      </button>
      {open && (
        <div class="country-popover">
          <input
            ref={searchRef}
            class="input"
            aria-label="Buscar país"
            placeholder="Buscar país..."
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown') {
                e.preventDefault();
                setActive(Math.min(active + 1, list.length - 1));
              } else if (e.key === 'ArrowUp') {
                e.preventDefault();
                setActive(Math.max(active - 1, 0));
              } else if (e.key === 'Enter' && list[active]) {
                e.preventDefault();
                choose(list[active]);
              } else if (e.key === 'Escape') {
                e.stopPropagation();
                setOpen(false);
              }
            }}
          />
          <ul role="listbox" class="country-list" aria-label="Países">
            {list.length === 0 && <li class="muted country-empty">Nenhum país encontrado.</li>}
            {list.map((country, i) => (
              <li
                key={country.code}
                role="option"
                aria-selected={i === active}
                class={`country-option${i === active ? ' active' : ''}`}
                onMouseDown={(e) => {
                  e.preventDefault();
                  choose(country);
                }}
              >
                <span>{country.nome}</span>
                <span class="muted tabular">+{country.ddi}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
