// The call screens' view of one engine's state.
import { useStore } from 'zustand';
import type { CallEngine } from './callEngine';
import type { CallEngineState } from './callEngineTypes';

export function useCallEngineState<T>(
  engine: CallEngine,
  select: (state: CallEngineState) => T,
): T {
  return useStore(engine.store, select);
}
