// Built-in texts of every language and namespace; bundled with the start-up module so that the
// first screen is translated before anything else loads.
import type { AppLanguage } from './languages';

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

type Texts = { [key: string]: string | Texts };
export type LanguageResources = Record<Namespace, Texts>;

const files = import.meta.glob<Texts>('./locales/*/*.json', { eager: true, import: 'default' });

function languageResources(language: AppLanguage): LanguageResources {
  const entries = NAMESPACES.map((ns) => [ns, files[`./locales/${language}/${ns}.json`] ?? {}]);
  return Object.fromEntries(entries) as LanguageResources;
}

export const resources: Record<AppLanguage, LanguageResources> = {
  'zh-TW': languageResources('zh-TW'),
  'zh-CN': languageResources('zh-CN'),
  en: languageResources('en'),
};
