import type { SaleSnapshot } from './types';

/** The numbered steps; their states come from the core. */
export function StepBar({ steps }: { steps: SaleSnapshot['steps'] }) {
  return (
    <ol class="steps" aria-label="Etapas da venda">
      {steps.map((step, i) => (
        <li key={step.id} class={`step step-${step.state}`} data-step={step.id} data-state={step.state} aria-current={step.state === 'ativa' ? 'step' : undefined}>
          {i > 0 && <span class="step-joint" aria-hidden="true" />}
          <span class="step-number" aria-hidden="true">
            {step.state === 'concluida' ? '✓' : step.number}
          </span>
          <span class="step-label">{step.label}</span>
        </li>
      ))}
    </ol>
  );
}
