// The label of the window this page runs in, resolved once at start by the entry script.
let currentLabel = 'main';

export function setCurrentWindowLabel(label: string): void {
  currentLabel = label || 'main';
}

export function getCurrentWindowLabel(): string {
  return currentLabel;
}

export const CALL_SHARE_LABELS = ['call-share-controls', 'call-share-members'] as const;
export type CallShareLabel = (typeof CALL_SHARE_LABELS)[number];

export function isCallShareLabel(label: string): label is CallShareLabel {
  return (CALL_SHARE_LABELS as readonly string[]).includes(label);
}
