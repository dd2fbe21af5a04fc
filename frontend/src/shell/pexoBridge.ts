// The main window's side of the mini-app bridge.
import { invokePluginRequired } from './invoker';

/** Answers one mini-app bridge request (the main window only); the mini-app receives `response` unchanged. */
export function respondPexoBridgeRequest(requestKey: string, response: unknown): Promise<void> {
  return invokePluginRequired<void>('plugin:pexo-bridge|respond', { requestKey, response: response ?? null });
}
