import { useEffect, useRef, useState } from 'preact/hooks';
import { Spinner } from '../../components/Spinner';
import { act } from './useSales';
import type { CatalogueSnapshot } from './types';

const heads = ['Dom', 'Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sab'];

function shiftDay(day: string, days: number): string {
  const [y, m, d] = day.split('-').map(Number);
  const date = new Date(Date.UTC(y, m - 1, d + days));
  return date.toISOString().slice(0, 10);
}

/**
 * The month calendar of the days on sale. Keyboard: arrows move a day (up and down a week),
 * PageUp/PageDown a month, Home goes to today, Enter or Space selects.
 */
export function Calendar({ catalogue }: { catalogue: CatalogueSnapshot }) {
  const month = catalogue.mes;
  const [focusDay, setFocusDay] = useState<string | null>(null);
  const grid = useRef<HTMLDivElement>(null);
  const wantFocus = useRef(false);

  const current = focusDay && focusDay.startsWith(month.chave) ? focusDay : catalogue.dataSelecionada?.startsWith(month.chave) ? catalogue.dataSelecionada : month.dias.find((c) => c.hoje)?.data ?? month.dias[0]?.data;

  useEffect(() => {
    if (!wantFocus.current || !current) return;
    wantFocus.current = false;
    grid.current?.querySelector<HTMLElement>(`[data-day="${current}"]`)?.focus();
  }, [current, month.chave]);

  if (catalogue.loadingCalendario && !month.dias.some((c) => c.estado === 'disponivel')) {
    return (
      <div class="calendar">
        <h3 class="section-title">Selecione a data</h3>
        <div class="loading-line">
          <Spinner size={16} delayMs={0} /> Carregando calendário...
        </div>
      </div>
    );
  }

  // The focus moves at once within the month (keys may come faster than renders); to another
  // month it follows once that month is shown.
  const moveTo = (day: string) => {
    setFocusDay(day);
    const cell = grid.current?.querySelector<HTMLElement>(`[data-day="${day}"]`);
    if (cell) {
      cell.focus();
    } else {
      wantFocus.current = true;
      act('catalogue.showMonth', { mes: day.slice(0, 7) });
    }
  };

  const onKey = (e: KeyboardEvent, day: string) => {
    const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    if (e.key in steps) {
      e.preventDefault();
      moveTo(shiftDay(day, steps[e.key]));
    } else if (e.key === 'PageUp' || e.key === 'PageDown') {
      e.preventDefault();
      const target = e.key === 'PageUp' ? month.anterior : month.seguinte;
      moveTo(`${target}-${day.slice(8)}`.replace(/-(3[01]|29)$/, '-28'));
    } else if (e.key === 'Home') {
      e.preventDefault();
      moveTo(catalogue.hoje);
    }
  };

  const select = (day: string) => {
    setFocusDay(day);
    act('catalogue.selectDay', { data: day });
  };

  return (
    <div class="calendar">
      <h3 class="section-title">Selecione a data</h3>
      <p class="hint">Clique em uma data disponível para ver os ingressos</p>
      <div class="calendar-header">
        <button type="button" class="btn btn-ghost icon-button" aria-label="Mês anterior" onClick={() => act('catalogue.showMonth', { mes: month.anterior })}>
          ‹
        </button>
        <strong aria-live="polite">{month.titulo}</strong>
        <button type="button" class="btn btn-ghost icon-button" aria-label="Próximo mês" onClick={() => act('catalogue.showMonth', { mes: month.seguinte })}>
          ›
        </button>
      </div>
      <div class="calendar-grid" role="grid" aria-label={month.titulo} ref={grid}>
        {heads.map((h) => (
          <span key={h} class="calendar-head" role="columnheader" aria-label={h}>
            {h[0]}
          </span>
        ))}
        {Array.from({ length: month.brancos }, (_, i) => (
          <span key={`b${i}`} class="calendar-blank" />
        ))}
        {month.dias.map((cell) => {
          const available = cell.estado === 'disponivel';
          const classes = ['calendar-day', `calendar-${cell.estado}`, cell.selecionado ? 'calendar-selected' : '', cell.hoje ? 'calendar-today' : ''].filter(Boolean).join(' ');
          return (
            <button
              key={cell.data}
              type="button"
              role="gridcell"
              class={classes}
              data-day={cell.data}
              aria-selected={cell.selecionado}
              aria-disabled={!available}
              aria-label={`${cell.dia}${cell.preco ? ` — ${cell.preco}` : ''}${available ? '' : ' (indisponível)'}`}
              tabIndex={cell.data === current ? 0 : -1}
              onClick={() => available && select(cell.data)}
              onKeyDown={(e) => {
                if ((e.key === 'Enter' || e.key === ' ') && available) {
                  e.preventDefault();
                  select(cell.data);
                } else {
                  onKey(e, cell.data);
                }
              }}
            >
              <span class="calendar-number">{cell.dia}</span>
              {cell.preco && <span class="calendar-price tabular">{cell.preco}</span>}
            </button>
          );
        })}
      </div>
      <div class="calendar-legend">
        <span>
          <i class="legend-available" /> Disponível
        </span>
        <span>
          <i class="legend-selected" /> Selecionado
        </span>
      </div>
    </div>
  );
}
