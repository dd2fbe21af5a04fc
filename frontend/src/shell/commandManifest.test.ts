import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import manifest from './commandManifest.json';

// The shell's wrappers against the application's command table (the manifest the native build
// writes; a native test keeps this copy equal to it).

interface ManifestArg {
  key: string;
  type: string;
  required: boolean;
}
interface ManifestCommand {
  name: string;
  mode: string;
  args: ManifestArg[];
}

const commands = new Map((manifest as ManifestCommand[]).map((command) => [command.name, command]));

// Keys a wrapper sends on purpose that the command ignores.
const IGNORED_KEYS: Record<string, string[]> = { write_image_clipboard: ['image_base64'] };

// Wrappers whose commands the table does not have yet; the list shrinks as they land.
const NOT_YET_IN_TABLE: string[] = [];

interface WrapperCall {
  file: string;
  command: string;
  // The keys of the argument object when it is written inline, else null.
  keys: string[] | null;
}

// The object literal that starts at `open` (a "{"), or null when it does not close.
function objectLiteral(text: string, open: number): string | null {
  let depth = 0;
  for (let i = open; i < text.length; i += 1) {
    if (text[i] === '{' || text[i] === '[' || text[i] === '(') depth += 1;
    if (text[i] === '}' || text[i] === ']' || text[i] === ')') depth -= 1;
    if (depth === 0) return text.slice(open + 1, i);
  }
  return null;
}

// The top-level keys of an object literal's body: `key: value`, `key` (shorthand) or `'key': value`.
function literalKeys(body: string): string[] | null {
  const keys: string[] = [];
  let depth = 0;
  let start = 0;
  const parts: string[] = [];
  for (let i = 0; i <= body.length; i += 1) {
    const c = body[i];
    if (c === '{' || c === '[' || c === '(') depth += 1;
    if (c === '}' || c === ']' || c === ')') depth -= 1;
    if ((c === ',' && depth === 0) || i === body.length) {
      parts.push(body.slice(start, i).trim());
      start = i + 1;
    }
  }
  for (const part of parts) {
    if (part === '') continue;
    if (part.startsWith('...')) return null;
    const match = /^['"]?([A-Za-z_$][\w$]*)['"]?\s*(:|$)/.exec(part);
    if (!match) return null;
    keys.push(match[1]);
  }
  return keys;
}

function wrapperCalls(): WrapperCall[] {
  const dir = path.dirname(new URL(import.meta.url).pathname);
  const calls: WrapperCall[] = [];
  for (const file of readdirSync(dir)) {
    if (!file.endsWith('.ts') || file.endsWith('.test.ts')) continue;
    const text = readFileSync(path.join(dir, file), 'utf8');
    const call = /\binvoke\w*(?:<[^>(]*>)?\(\s*'([a-z_]+)'\s*(,\s*)?/g;
    for (let match = call.exec(text); match; match = call.exec(text)) {
      const after = match.index + match[0].length;
      const literal = match[2] && text[after] === '{' ? objectLiteral(text, after) : null;
      calls.push({
        file,
        command: match[1],
        keys: match[2] ? (literal === null ? null : literalKeys(literal)) : [],
      });
    }
  }
  return calls;
}

describe('the shell wrappers and the command table', () => {
  const calls = wrapperCalls();

  it('finds the wrappers', () => {
    expect(calls.length).toBeGreaterThan(40);
  });

  it('calls only commands the table has, with the arguments each declares', () => {
    const problems: string[] = [];
    for (const { file, command, keys } of calls) {
      const entry = commands.get(command);
      if (NOT_YET_IN_TABLE.includes(command)) {
        if (entry) problems.push(`${command} is in the table now: take it off NOT_YET_IN_TABLE`);
        continue;
      }
      if (!entry) {
        problems.push(`${file}: ${command} is not in the command table`);
        continue;
      }
      if (keys === null) continue;
      const declared = new Set(entry.args.map((arg) => arg.key));
      for (const key of keys) if (!declared.has(key) && !IGNORED_KEYS[command]?.includes(key)) problems.push(`${file}: ${command} has no argument ${key}`);
      for (const arg of entry.args) {
        if (arg.required && !keys.includes(arg.key)) problems.push(`${file}: ${command} needs ${arg.key}`);
      }
    }
    expect(problems).toEqual([]);
  });
});
