// Screens whose code loads on first use and can be loaded ahead of it.
import type { ComponentType } from 'react';

/** A screen loaded on first use that can also be loaded ahead of it. */
export type PreloadableScreen<P extends object = object> = ComponentType<P> & {
  preload(): Promise<void>;
};

/**
 * A screen whose code loads on first use, inside a Suspense boundary. Unlike `React.lazy`, a
 * screen loaded ahead (`preload`) draws in the very first render instead of suspending once. A
 * failed load reaches the error boundary on every use until `preload` succeeds.
 */
export function lazyScreen<P extends object = object>(
  load: () => Promise<{ default: ComponentType<P> }>,
): PreloadableScreen<P> {
  let Loaded: ComponentType<P> | null = null;
  let loading: Promise<void> | null = null;
  let failure: { error: unknown } | null = null;
  const preload = () => {
    if (!loading) {
      failure = null;
      loading = load().then(
        (module) => {
          Loaded = module.default;
        },
        (error: unknown) => {
          loading = null;
          failure = { error };
          throw error;
        },
      );
    }
    return loading;
  };
  function Screen(props: P) {
    if (Loaded) return <Loaded {...props} />;
    if (failure) throw failure.error;
    // Suspense waits for the load; a failure is caught here and thrown by the next render.
    throw preload().catch(() => undefined);
  }
  return Object.assign(Screen, { preload });
}

export function isPreloadable(screen: ComponentType | undefined): screen is PreloadableScreen {
  return typeof (screen as Partial<PreloadableScreen> | undefined)?.preload === 'function';
}
