// The URLs of the application's schemes the running instance was opened with.
import { invokePluginRequired } from './invoker';

/** The launch URLs of the registered schemes (empty when there were none). */
export async function getCurrentDeepLinks(): Promise<string[]> {
  const urls = await invokePluginRequired<unknown>('plugin:deep-link|get_current');
  return Array.isArray(urls) ? urls.filter((url): url is string => typeof url === 'string') : [];
}
