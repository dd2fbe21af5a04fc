// Whether the page runs on macOS, which changes a default shortcut and how shortcuts are shown.

export interface PlatformHints {
  platform?: string;
  userAgent?: string;
}

export function isMacPlatform(
  hints: PlatformHints = typeof navigator === 'undefined' ? {} : navigator,
): boolean {
  if ((hints.platform ?? '').toLowerCase().includes('mac')) return true;
  const agent = hints.userAgent ?? '';
  return ['Macintosh', 'Mac OS X', 'Mac'].some((mark) => agent.includes(mark));
}
