// The team rows of the loaded member snapshot for the current viewer, computed once per change.
import { useMemo, useRef } from 'react';
import type { ServerServiceNumberMember } from '../memberOperations';
import { teamMembersOf, type OwnerFacts, type TeamMember } from './members';

/** The same facts object while its values stay the same. */
function useStableFacts(facts: OwnerFacts | undefined): OwnerFacts {
  const kept = useRef<{ key: string; facts: OwnerFacts }>({ key: '', facts: {} });
  const key = JSON.stringify(facts ?? {});
  if (kept.current.key !== key) kept.current = { key, facts: facts ?? {} };
  return kept.current.facts;
}

export function useTeamMembers(
  rows: ServerServiceNumberMember[] | null,
  facts: OwnerFacts | undefined,
): TeamMember[] | null {
  const stable = useStableFacts(facts);
  return useMemo(() => (rows ? teamMembersOf(rows, stable) : null), [rows, stable]);
}
