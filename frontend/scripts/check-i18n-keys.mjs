// Fails when the code asks for a text key that no locale has. A key is read where a translation
// function is called with a literal: `t('key')` of a `useTranslation('ns')` (or of `ns` given
// to `getFixedT`), and `t('ns:key')` anywhere. Keys built at run time (template literals,
// variables) are not checked. A key exists when some locale's namespace holds a text, an object
// or a plural form (`key_one`, `key_other`, …) at its path.
//   node scripts/check-i18n-keys.mjs [src directory]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const srcDir = path.resolve(process.argv[2] ?? path.join(root, 'src'));
const localesDir = path.join(root, 'src/i18n/locales');
const DEFAULT_NS = 'common';
const PLURALS = ['zero', 'one', 'two', 'few', 'many', 'other'];

const locales = readdirSync(localesDir).filter((name) =>
  statSync(path.join(localesDir, name)).isDirectory(),
);
const resources = new Map(); // namespace -> list of the locales' trees
for (const locale of locales) {
  for (const file of readdirSync(path.join(localesDir, locale))) {
    if (!file.endsWith('.json')) continue;
    const ns = file.slice(0, -'.json'.length);
    const tree = JSON.parse(readFileSync(path.join(localesDir, locale, file), 'utf8'));
    resources.set(ns, [...(resources.get(ns) ?? []), tree]);
  }
}

function lookup(tree, keyPath) {
  let node = tree;
  const parts = keyPath.split('.');
  for (const [index, part] of parts.entries()) {
    if (node === null || typeof node !== 'object') return false;
    if (index === parts.length - 1) {
      if (part in node) return true;
      return PLURALS.some((form) => `${part}_${form}` in node);
    }
    node = node[part];
  }
  return false;
}

export function keyExists(ns, key) {
  const trees = resources.get(ns);
  return Boolean(trees?.some((tree) => lookup(tree, key)));
}

const sourceFiles = (dir) =>
  readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return name === 'node_modules' ? [] : sourceFiles(full);
    return /\.(ts|tsx)$/.test(name) && !/\.(test|bench)\.tsx?$/.test(name) ? [full] : [];
  });

// `const { t } = useTranslation('ns')`, `const { t: tOther } = useTranslation(['ns', …])`,
// `const tx = i18n.getFixedT(lang, 'ns')`
const BINDINGS = [
  /\{\s*t(?:\s*:\s*([A-Za-z_$][\w$]*))?\s*(?:,[^}]*)?\}\s*=\s*useTranslation\(\s*\[?\s*['"]([\w-]+)['"]/g,
  /\b(?:const|let)\s+([A-Za-z_$][\w$]*)\s*=\s*[\w.()]*getFixedT\([^,)]*,\s*['"]([\w-]+)['"]/g,
];

export function usedKeys(text) {
  const fns = new Map();
  for (const pattern of BINDINGS) {
    for (const match of text.matchAll(pattern)) fns.set(match[1] ?? 't', match[2]);
  }
  const found = [];
  const call = /(?<![\w$.])([A-Za-z_$][\w$]*)\(\s*(['"])((?:(?!\2)[^\\\n])+)\2/g;
  const qualified = /(?<![\w$])(?:[\w$]+\.)?t\(\s*(['"])([\w-]+):([\w.-]+)\1/g;
  for (const match of text.matchAll(call)) {
    const [, fn, , key] = match;
    if (!fns.has(fn) || key.includes(':') || /\s/.test(key)) continue;
    found.push({ ns: fns.get(fn), key, index: match.index });
  }
  for (const match of text.matchAll(qualified)) {
    found.push({ ns: match[2], key: match[3], index: match.index });
  }
  return found;
}

function main() {
  const missing = [];
  for (const file of sourceFiles(srcDir)) {
    const text = readFileSync(file, 'utf8');
    for (const { ns, key, index } of usedKeys(text)) {
      if (keyExists(ns || DEFAULT_NS, key)) continue;
      const line = text.slice(0, index).split('\n').length;
      missing.push(`${path.relative(root, file)}:${line}: "${ns}:${key}" is in no locale`);
    }
  }
  if (missing.length > 0) {
    console.error(missing.join('\n'));
    console.error(`check-i18n-keys: ${missing.length} text key(s) no locale has`);
    process.exit(1);
  }
  return 0;
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href)
  main();
