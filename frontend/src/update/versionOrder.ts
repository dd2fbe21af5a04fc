// The order of version texts such as "5.1.16-26102914": the dotted numbers first, then the
// build after the first "-", compared as text with numeric collation.

function numbersOf(text: string): number[] {
  return text.split('.').map((part) => {
    const value = Number.parseInt(part.trim(), 10);
    return Number.isFinite(value) ? value : 0;
  });
}

function split(version: string): { numbers: number[]; build: string } {
  const trimmed = version.trim();
  const dash = trimmed.indexOf('-');
  return dash < 0
    ? { numbers: numbersOf(trimmed), build: '' }
    : { numbers: numbersOf(trimmed.slice(0, dash)), build: trimmed.slice(dash + 1) };
}

const collator = new Intl.Collator(undefined, { numeric: true });

/** Negative when `a` is older than `b`, 0 when equal, positive when newer. */
export function compareAppVersions(a: string, b: string): number {
  const left = split(a);
  const right = split(b);
  const length = Math.max(left.numbers.length, right.numbers.length);
  for (let i = 0; i < length; i += 1) {
    const difference = (left.numbers[i] ?? 0) - (right.numbers[i] ?? 0);
    if (difference !== 0) return Math.sign(difference);
  }
  return Math.sign(collator.compare(left.build, right.build));
}

export function isNewerVersion(candidate: string, current: string): boolean {
  return compareAppVersions(candidate, current) > 0;
}
