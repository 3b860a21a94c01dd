import type { JSX, Ref } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

/**
 * What a field shows: what the operator types while it has the focus, what the core holds
 * otherwise, so a snapshot arriving mid-word never moves the caret or eats a keystroke.
 */
function useSyncedText(value: string) {
  const [text, setText] = useState(value);
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(value);
  }, [value]);
  return {
    text,
    setText,
    onFocus: () => {
      focused.current = true;
    },
    onBlur: () => {
      focused.current = false;
      setText(value);
    },
  };
}

interface SyncedInputProps extends Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'value' | 'onInput'> {
  /** What the core holds, as shown. */
  value: string;
  /** Formats what is typed (masks). */
  format?: (typed: string) => string;
  /** Receives the shown text after every keystroke. */
  onText: (shown: string) => void;
  /** Called when the field loses the focus (after it shows the core's text again). */
  onLeave?: () => void;
  inputRef?: Ref<HTMLInputElement>;
}

export function SyncedInput({ value, format, onText, onLeave, inputRef, ...rest }: SyncedInputProps) {
  const { text, setText, onFocus, onBlur } = useSyncedText(value);
  return (
    <input
      {...rest}
      ref={inputRef}
      value={text}
      onFocus={onFocus}
      onBlur={() => {
        onBlur();
        onLeave?.();
      }}
      onInput={(e) => {
        const shown = format ? format(e.currentTarget.value) : e.currentTarget.value;
        if (shown !== e.currentTarget.value) e.currentTarget.value = shown;
        setText(shown);
        onText(shown);
      }}
    />
  );
}

interface SyncedTextAreaProps extends Omit<JSX.TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onInput'> {
  value: string;
  onText: (text: string) => void;
}

export function SyncedTextArea({ value, onText, ...rest }: SyncedTextAreaProps) {
  const { text, setText, onFocus, onBlur } = useSyncedText(value);
  return (
    <textarea
      {...rest}
      value={text}
      onFocus={onFocus}
      onBlur={onBlur}
      onInput={(e) => {
        setText(e.currentTarget.value);
        onText(e.currentTarget.value);
      }}
    />
  );
}
