// Uncaught errors and unhandled rejections become "error" entries of the front-end log.
import { recordLogEntry } from '@/lib/logger';

let registered = false;

export function registerGlobalErrorHandlers(target: Window = window): void {
  if (registered) return;
  registered = true;
  target.addEventListener('error', (event: ErrorEvent) => {
    recordLogEntry('error', [event.error ?? event.message]);
  });
  target.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    recordLogEntry('error', [event.reason]);
  });
}
