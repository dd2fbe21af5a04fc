import { installConsoleLogger } from '@/lib/logger';
import { runLocalStorageMigrations } from '@/lib/storageMigrations';
import { registerShellLogSink } from '@/shell';
import { registerNativeContextMenuBlocker } from './contextMenuBlocker';
import { registerDevtoolsHotkeys } from './devtoolsHotkeys';
import { registerGlobalErrorHandlers } from './globalErrorHandlers';

export interface AppRuntimeSteps {
  runLocalStorageMigrations: () => unknown;
  /** Where the logger forwards its lines: the shell's log. */
  registerLogSink: () => void;
  installConsoleLogger: () => void;
  registerGlobalErrorHandlers: () => void;
  registerNativeContextMenuBlocker: () => void;
  registerDevtoolsHotkeys: () => void;
}

export const defaultRuntimeSteps: AppRuntimeSteps = {
  runLocalStorageMigrations: () => runLocalStorageMigrations(),
  registerLogSink: () => registerShellLogSink(),
  installConsoleLogger,
  registerGlobalErrorHandlers: () => registerGlobalErrorHandlers(),
  registerNativeContextMenuBlocker: () => registerNativeContextMenuBlocker(),
  registerDevtoolsHotkeys: () => registerDevtoolsHotkeys(),
};

/** Page-wide services, in order; a failing storage migration does not stop the start. */
export function initAppRuntime(steps: AppRuntimeSteps = defaultRuntimeSteps): void {
  try {
    steps.runLocalStorageMigrations();
  } catch {
    // The migration reports its own outcome; an exception here must not block the start.
  }
  steps.registerLogSink();
  steps.installConsoleLogger();
  steps.registerGlobalErrorHandlers();
  steps.registerNativeContextMenuBlocker();
  steps.registerDevtoolsHotkeys();
}
