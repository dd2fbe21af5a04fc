// A valid escape is kept; any other backslash (also "\u" without four hex digits) is doubled.
const ESCAPE = /\\(u[0-9a-fA-F]{4}|["\\/bfnrt])|\\/g;

export function repairJsonEscapes(text: string): string {
  return text.replace(ESCAPE, (match, valid: string | undefined) => (valid ? match : '\\\\'));
}

/** JSON.parse, retried once with invalid escapes repaired; the first error stands when nothing changed. */
export function parseJsonTolerant(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (error) {
    const repaired = repairJsonEscapes(text);
    if (repaired === text) throw error;
    return JSON.parse(repaired);
  }
}
