// The built-in texts. The default language's are bundled with the start-up module, so that the
// first screen is translated before anything else loads; the other languages' are loaded when a
// page starts in one of them or switches to it, one namespace file at a time.
import { DEFAULT_LANGUAGE, type AppLanguage } from './languages';

export const NAMESPACES = [
  'common',
  'layout',
  'auth',
  'chat',
  'widget',
  'tasks',
  'search',
  'todos',
  'pexo',
  'crm',
  'tenant',
  'devtools',
  'integration',
  'aicard',
] as const;
export type Namespace = (typeof NAMESPACES)[number];

export type Texts = { [key: string]: string | Texts };
export type LanguageResources = Record<Namespace, Texts>;

const bundled = import.meta.glob<Texts>('./locales/zh-TW/*.json', {
  eager: true,
  import: 'default',
});
const onDemand = import.meta.glob<Texts>(['./locales/*/*.json', '!./locales/zh-TW/*.json'], {
  import: 'default',
});

const fileOf = (language: string, ns: string) => `./locales/${language}/${ns}.json`;

/** The default language's texts, every namespace (one without a file has none). */
export const defaultResources: LanguageResources = Object.fromEntries(
  NAMESPACES.map((ns) => [ns, bundled[fileOf(DEFAULT_LANGUAGE, ns)] ?? {}]),
) as LanguageResources;

/** One namespace of a language that is not bundled; a namespace without a file has no texts. */
export async function loadTexts(language: AppLanguage, ns: string): Promise<Texts> {
  if (language === DEFAULT_LANGUAGE) return defaultResources[ns as Namespace] ?? {};
  const load = onDemand[fileOf(language, ns)];
  return load ? load() : {};
}

/** Every namespace of a language, for checks that compare the languages. */
export async function loadLanguageResources(language: AppLanguage): Promise<LanguageResources> {
  const entries = await Promise.all(
    NAMESPACES.map(async (ns) => [ns, await loadTexts(language, ns)] as const),
  );
  return Object.fromEntries(entries) as LanguageResources;
}
