// Shortcut texts ("Ctrl+Alt+S"): the reserved in-page combination, recording one from a key
// press, and the macOS symbol form.

const COMMAND_OR_CONTROL = new Set([
  'command',
  'cmd',
  'ctrl',
  'control',
  'meta',
  'commandorcontrol',
  'commandorctrl',
  'cmdorcontrol',
  'cmdorctrl',
]);

/** Command or Control with "," opens quick settings inside the page, so it is never global. */
export function isReservedAccelerator(accelerator: string): boolean {
  const parts = accelerator
    .split('+')
    .map((part) => part.trim().toLowerCase())
    .filter((part) => part !== '');
  if (parts.length !== 2) return false;
  return COMMAND_OR_CONTROL.has(parts[0]) && (parts[1] === ',' || parts[1] === 'comma');
}

const IGNORED_KEYS = new Set([
  'Alt',
  'Control',
  'Meta',
  'Shift',
  'Backspace',
  'Delete',
  'Escape',
  'Tab',
]);

export interface RecordedKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The accelerator a key press records, or null when the press does not make one. */
export function acceleratorFromKey(event: RecordedKey): string | null {
  if (IGNORED_KEYS.has(event.key)) return null;
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.metaKey) parts.push('Command');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(event.key.length === 1 ? event.key.toUpperCase() : event.key);
  if (parts.length < 2) return null;
  const accelerator = parts.join('+');
  return isReservedAccelerator(accelerator) ? null : accelerator;
}

const MAC_SYMBOLS: Record<string, string> = {
  command: '⌘',
  cmd: '⌘',
  meta: '⌘',
  control: '⌃',
  ctrl: '⌃',
  alt: '⌥',
  option: '⌥',
  shift: '⇧',
};

/** How a shortcut is shown: the text itself, or on macOS symbols without separators. */
export function displayAccelerator(accelerator: string, mac: boolean): string {
  if (!mac) return accelerator;
  return accelerator
    .split('+')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => MAC_SYMBOLS[part.toLowerCase()] ?? part.toUpperCase())
    .join('');
}
