import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { SHELL_COMMAND_NAMES } from '@/generated/commandMap';
import { answerType, renderCommandMap } from '../../scripts/command-map.mjs';
import manifest from './commandManifest.json';

// The page's command map against the native command manifest it is generated from (this copy is
// held equal to the build's manifest by a native test). The wrappers reach every application
// command through the map, so the type check holds them to each command's arguments and answer.

const mapFile = path.join(
  path.dirname(new URL(import.meta.url).pathname),
  '../generated/commandMap.ts',
);

describe('the command map', () => {
  it('lists every command of the manifest', () => {
    expect([...SHELL_COMMAND_NAMES]).toEqual(manifest.map((command) => command.name));
    expect(SHELL_COMMAND_NAMES.length).toBeGreaterThan(60);
  });

  it('is the text the manifest gives', () => {
    expect(readFileSync(mapFile, 'utf8')).toBe(renderCommandMap(manifest));
  });
});

describe('answerType', () => {
  const text = { kind: 'string' };
  const cases: Array<[string, unknown, string]> = [
    ['null', { kind: 'null' }, 'null'],
    ['a text', text, 'string'],
    ['one of some texts', { kind: 'string', values: ['a', "it's"] }, "'a' | 'it\\'s'"],
    ['a number', { kind: 'number' }, 'number'],
    ['a boolean', { kind: 'boolean' }, 'boolean'],
    ['any value', { kind: 'unknown' }, 'unknown'],
    ['a list', { kind: 'array', items: text }, 'string[]'],
    [
      'a list of a union',
      { kind: 'array', items: { kind: 'union', of: [text, { kind: 'null' }] } },
      'Array<string | null>',
    ],
    ['a map', { kind: 'map', values: { kind: 'number' } }, 'Record<string, number>'],
    ['an empty record', { kind: 'record', fields: [] }, 'Record<string, never>'],
    [
      'a record',
      {
        kind: 'record',
        fields: [
          { key: 'path', type: text, optional: false },
          { key: 'size', type: { kind: 'number' }, optional: true },
        ],
      },
      '{\n  path: string;\n  size?: number;\n}',
    ],
    [
      'a record within a record',
      {
        kind: 'record',
        fields: [
          {
            key: 'rect',
            type: { kind: 'record', fields: [{ key: 'x', type: { kind: 'number' } }] },
          },
        ],
      },
      '{\n  rect: {\n    x: number;\n  };\n}',
    ],
    ['a union', { kind: 'union', of: [text, { kind: 'boolean' }] }, 'string | boolean'],
  ];
  it.each(cases)('writes %s', (_name, type, expected) => {
    expect(answerType(type)).toBe(expected);
  });

  it('refuses a kind it does not know', () => {
    expect(() => answerType({ kind: 'date' })).toThrow('answer kind this map does not know: "date"');
  });
});

describe('renderCommandMap', () => {
  const entry = (args: unknown[], answer: unknown) => [
    { name: 'sample_command', mode: 'worker', args, answer },
  ];

  it('types required and optional arguments, and none', () => {
    const args = [
      { key: 'sql', type: 'a string', required: true },
      { key: 'params', type: 'a sequence', required: true },
      { key: 'lines', type: 'u32', required: false },
      { key: 'request', type: 'struct HttpRequest', required: true },
    ];
    expect(renderCommandMap(entry(args, { kind: 'null' }))).toContain(
      '    args: { sql: string; params: readonly unknown[]; lines?: number | null; request: object };\n' +
        '    answer: void;\n',
    );
    expect(renderCommandMap(entry([], { kind: 'number' }))).toContain(
      '    args: Record<string, never>;\n    answer: number;\n',
    );
  });

  it('refuses an argument type it does not know and a command without an answer', () => {
    expect(() =>
      renderCommandMap(entry([{ key: 'at', type: 'a date', required: true }], { kind: 'null' })),
    ).toThrow('argument type this map does not know: "a date"');
    expect(() => renderCommandMap([{ name: 'sample_command', mode: 'main', args: [] }])).toThrow(
      'the manifest states no answer for sample_command',
    );
  });
});
