// Writes the page's command map (src/generated/commandMap.ts) from the native command manifest:
// every application command with its arguments and its answer, as TypeScript types.
//
//   node scripts/command-map.mjs [manifest.json] [out.ts]
//
// Without arguments it reads the manifest copy the front end keeps (src/shell/commandManifest.json,
// held equal to the build's by a native test); the native build hands it the manifest it has just
// written. The file is rewritten only when its text changes.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The argument readers' type texts (lib/commands/command_args.h) as TypeScript.
const ARGUMENT_TYPES = {
  'a string': 'string',
  'a boolean': 'boolean',
  'a sequence': 'readonly unknown[]',
  'a map': 'object',
  f64: 'number',
  f32: 'number',
  i64: 'number',
  i32: 'number',
  u64: 'number',
  u32: 'number',
};

function argumentType(type) {
  if (type.startsWith('struct ')) return 'object';
  const mapped = ARGUMENT_TYPES[type];
  if (!mapped)
    throw new Error(`the manifest names an argument type this map does not know: "${type}"`);
  return mapped;
}

function quoted(text) {
  return `'${text.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
}

function isUnion(type) {
  return type.kind === 'union' || (type.kind === 'string' && (type.values?.length ?? 0) > 1);
}

/** One answer description (lib/commands/command_answer.h) as a TypeScript type. */
export function answerType(type, indent = '') {
  switch (type.kind) {
    case 'null':
      return 'null';
    case 'string':
      return type.values ? type.values.map(quoted).join(' | ') : 'string';
    case 'number':
    case 'boolean':
    case 'unknown':
      return type.kind;
    case 'array': {
      const item = answerType(type.items, indent);
      return isUnion(type.items) ? `Array<${item}>` : `${item}[]`;
    }
    case 'map':
      return `Record<string, ${answerType(type.values, indent)}>`;
    case 'record': {
      if (type.fields.length === 0) return 'Record<string, never>';
      const inner = `${indent}  `;
      const fields = type.fields.map(
        (field) =>
          `${inner}${field.key}${field.optional ? '?' : ''}: ${answerType(field.type, inner)};`,
      );
      return `{\n${fields.join('\n')}\n${indent}}`;
    }
    case 'union':
      return type.of.map((member) => answerType(member, indent)).join(' | ');
    default:
      throw new Error(`the manifest names an answer kind this map does not know: "${type.kind}"`);
  }
}

function argumentsType(args) {
  if (args.length === 0) return 'Record<string, never>';
  const fields = args.map((arg) =>
    arg.required
      ? `${arg.key}: ${argumentType(arg.type)}`
      : `${arg.key}?: ${argumentType(arg.type)} | null`,
  );
  return `{ ${fields.join('; ')} }`;
}

/** The command map's text for a manifest (the array the native tool writes). */
export function renderCommandMap(manifest) {
  const entries = manifest.map((command) => {
    if (!command.answer) throw new Error(`the manifest states no answer for ${command.name}`);
    // A command that answers nothing resolves with null: there is nothing to read.
    const answer = command.answer.kind === 'null' ? 'void' : answerType(command.answer, '    ');
    return [
      `  ${command.name}: {`,
      `    args: ${argumentsType(command.args)};`,
      `    answer: ${answer};`,
      '  };',
    ].join('\n');
  });
  return [
    '// Generated from the native command manifest by scripts/command-map.mjs: do not edit.',
    '// Each application command: its arguments (an optional one may be left out or be null) and',
    '// what its promise resolves with.',
    '',
    'export interface ShellCommandMap {',
    ...entries,
    '}',
    '',
    'export const SHELL_COMMAND_NAMES = [',
    ...manifest.map((command) => `  ${quoted(command.name)},`),
    '] as const;',
    '',
  ].join('\n');
}

function readText(file) {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
  const [
    manifestPath = path.join(root, 'src/shell/commandManifest.json'),
    outPath = path.join(root, 'src/generated/commandMap.ts'),
  ] = process.argv.slice(2);
  const text = renderCommandMap(JSON.parse(readFileSync(manifestPath, 'utf8')));
  if (readText(outPath) !== text) {
    mkdirSync(path.dirname(outPath), { recursive: true });
    writeFileSync(outPath, text);
  }
}
