// The import rules of `npm run lint` (.dependency-cruiser.cjs), run on small trees of their own.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { cruise, type IConfiguration, type IViolation } from 'dependency-cruiser';
import { afterEach, describe, expect, it } from 'vitest';

const config = createRequire(import.meta.url)('../.dependency-cruiser.cjs') as IConfiguration;

let root: string | null = null;
afterEach(() => {
  if (root) rmSync(root, { recursive: true, force: true });
  root = null;
});

/** Writes the files (path to source) and answers the violations of the rules, as "rule from to". */
async function violationsOf(files: Record<string, string>): Promise<string[]> {
  root = mkdtempSync(path.join(tmpdir(), 'import-rules-'));
  for (const [file, source] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    writeFileSync(path.join(root, file), source);
  }
  // The trees here import by relative paths: no tsconfig of their own.
  const options = { ...config.options };
  delete options.tsConfig;
  const result = await cruise(['src'], {
    ...options,
    baseDir: root,
    ruleSet: { forbidden: config.forbidden ?? [] },
    validate: true,
  });
  if (typeof result.output === 'string') throw new Error('the cruise answered text');
  return result.output.summary.violations
    .map((violation: IViolation) => `${violation.rule.name} ${violation.from} ${violation.to}`)
    .sort();
}

describe('the import rules', () => {
  it.each<{ what: string; files: Record<string, string>; expected: string[] }>([
    {
      what: 'a feature importing the application',
      files: { 'src/chat/a.ts': "import '../app/b';", 'src/app/b.ts': '' },
      expected: ['feature-imports-app src/chat/a.ts src/app/b.ts'],
    },
    {
      what: 'a base module importing a feature',
      files: { 'src/realtime/a.ts': "import '../tenant/b';", 'src/tenant/b.ts': '' },
      expected: ['base-imports-feature src/realtime/a.ts src/tenant/b.ts'],
    },
    {
      what: 'a base module importing the application',
      files: { 'src/ui/a.ts': "import '../app/b';", 'src/app/b.ts': '' },
      expected: ['base-imports-app src/ui/a.ts src/app/b.ts'],
    },
    {
      what: 'a type a base module takes from a feature',
      files: {
        'src/db/a.ts': "import type { B } from '../auth/b';\nexport type A = B;",
        'src/auth/b.ts': 'export type B = string;',
      },
      expected: ['base-imports-feature src/db/a.ts src/auth/b.ts'],
    },
    {
      what: 'a folder without a layer',
      files: { 'src/extras/a.ts': "import '../lib/b';", 'src/lib/b.ts': '' },
      expected: ['unknown-folder src/extras/a.ts src/lib/b.ts'],
    },
    {
      what: 'a cycle of modules that run, a lazy import included',
      files: {
        'src/tasks/a.ts': "import './b';",
        'src/tasks/b.ts': "export const load = () => import('./a');",
      },
      expected: ['no-cycle src/tasks/a.ts src/tasks/b.ts'],
    },
  ])('refuses $what', async ({ files, expected }) => {
    expect(await violationsOf(files)).toEqual(expected);
  });

  it('lets the application use features and base, features use base, and types go in a circle', async () => {
    expect(
      await violationsOf({
        'src/app/a.ts': "import '../chat/b';\nimport '../lib/c';",
        'src/chat/b.ts': "import '../host/d';\nimport type { E } from './e';\nexport type B = E;",
        'src/chat/e.ts': "import type { B } from './b';\nexport type E = B | number;",
        'src/lib/c.ts': "import '../ui/f';",
        'src/host/d.ts': '',
        'src/ui/f.ts': '',
        'src/main.ts': "import './app/a';",
      }),
    ).toEqual([]);
  });

  it('leaves tests and their support modules out', async () => {
    expect(
      await violationsOf({
        'src/realtime/a.test.ts': "import '../chat/b';",
        'src/db/testSupport.ts': "import '../app/c';",
        'src/chat/b.ts': '',
        'src/app/c.ts': '',
      }),
    ).toEqual([]);
  });
});
