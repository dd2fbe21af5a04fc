// The label of the window this page runs in, resolved once at start by the entry script.
let currentLabel = 'main';

export function setCurrentWindowLabel(label: string): void {
  currentLabel = label || 'main';
}

export function getCurrentWindowLabel(): string {
  return currentLabel;
}
