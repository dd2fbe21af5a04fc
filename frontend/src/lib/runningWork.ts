// The runs a module has under way, so that a caller can wait until none is left.
export interface RunningWork {
  /** Keeps the run in the set until it settles; answers the run itself. */
  track<T>(run: Promise<T>): Promise<T>;
  /** Resolves once no run is left, counting the runs started while waiting. */
  whenIdle(): Promise<void>;
}

export function createRunningWork(): RunningWork {
  const running = new Set<Promise<unknown>>();
  return {
    track(run) {
      running.add(run);
      const release = () => running.delete(run);
      run.then(release, release);
      return run;
    },
    async whenIdle() {
      while (running.size > 0) await Promise.allSettled([...running]);
    },
  };
}
