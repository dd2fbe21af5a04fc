import { invoke, pluginCommand } from './core.js';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/** The system file dialog: the chosen path, the chosen paths (multiple), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke(pluginCommand('dialog', 'open'), { options });
}

/** The URLs the application was opened with (deep links), or null. */
export function getCurrentDeepLinks(): Promise<string[] | null> {
  return invoke(pluginCommand('deep-link', 'get_current'));
}

export function getAppName(): Promise<string> {
  return invoke(pluginCommand('app', 'name'));
}

export function getAppVersion(): Promise<string> {
  return invoke(pluginCommand('app', 'version'));
}
