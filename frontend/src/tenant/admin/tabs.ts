// The tenant management panel's tabs: the native ones in their fixed order, the registry of the
// tabs that have contents, and which of them a viewer may open.
import type { ComponentType } from 'react';

export const NATIVE_TAB_IDS = [
  'settings',
  'service',
  'channels',
  'webchat',
  'entry',
  'robot',
  'quota',
  'broadcast',
  'tags',
] as const;

export type NativeTabId = (typeof NATIVE_TAB_IDS)[number];
/** Host-supplied ("extra:<id>") and mini-app ("pexo:<id>") tabs follow the native ones. */
export type TabId = NativeTabId | `extra:${string}` | `pexo:${string}`;

export const HOME_TAB: NativeTabId = 'settings';
const COMMON_TABS: ReadonlySet<TabId> = new Set<TabId>(['settings', 'tags']);

export interface TabContentProps {
  /** Opens another tab of the same panel, with the privilege checks of a user's choice. */
  openTab(id: TabId): void;
  /** Whether the viewer may open that tab. */
  mayOpen?(id: TabId): boolean;
}

export interface TabDefinition {
  id: TabId;
  /** The label for extra and mini-app tabs; native tabs use their translation. */
  label?: string;
  Content: ComponentType<TabContentProps>;
}

const registry = new Map<TabId, TabDefinition>();
const listeners = new Set<() => void>();
let version = 0;

/** Adds a tab with contents; a tab nobody registered is not shown. */
export function registerTenantManagementTab(definition: TabDefinition): () => void {
  registry.set(definition.id, definition);
  version += 1;
  listeners.forEach((listener) => listener());
  return () => {
    if (registry.get(definition.id) !== definition) return;
    registry.delete(definition.id);
    version += 1;
    listeners.forEach((listener) => listener());
  };
}

export function subscribeTabRegistry(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const tabRegistryVersion = (): number => version;

export const registeredTab = (id: TabId): TabDefinition | undefined => registry.get(id);

const isNative = (id: TabId): id is NativeTabId =>
  (NATIVE_TAB_IDS as readonly string[]).includes(id);

export function tabAllowed(id: TabId, canManage: boolean): boolean {
  return canManage || COMMON_TABS.has(id);
}

/** The registered tabs the viewer may see: native ones in order, then extra, then mini-app tabs. */
export function visibleTabs(canManage: boolean): TabDefinition[] {
  const native = NATIVE_TAB_IDS.map((id) => registry.get(id)).filter(
    (tab): tab is TabDefinition => !!tab,
  );
  const others = [...registry.values()].filter((tab) => !isNative(tab.id));
  const extra = others.filter((tab) => tab.id.startsWith('extra:'));
  const pexo = others.filter((tab) => tab.id.startsWith('pexo:'));
  return [...native, ...extra, ...pexo].filter((tab) => tabAllowed(tab.id, canManage));
}

/** The tab shown for a request: one the viewer may not see, or without contents, falls back to the home tab. */
export function resolveTab(requested: TabId | undefined, canManage: boolean): TabId {
  if (requested && registry.has(requested) && tabAllowed(requested, canManage)) return requested;
  return HOME_TAB;
}
