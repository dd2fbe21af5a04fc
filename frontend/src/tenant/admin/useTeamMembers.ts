// The team rows of the loaded member snapshot for the current viewer, computed once per change.
import { useMemo } from 'react';
import type { ServerServiceNumberMember } from '../memberOperations';
import { teamMembersOf, type OwnerFacts, type TeamMember } from './members';

export function useTeamMembers(
  rows: ServerServiceNumberMember[] | null,
  facts: OwnerFacts | undefined,
): TeamMember[] | null {
  const {
    employeeId,
    employeeAccountId,
    accountId,
    bossServiceNumberOwnerId,
    employeeName,
    employeeAvatarId,
  } = facts ?? {};
  return useMemo(
    () =>
      rows
        ? teamMembersOf(rows, {
            employeeId,
            employeeAccountId,
            accountId,
            bossServiceNumberOwnerId,
            employeeName,
            employeeAvatarId,
          })
        : null,
    [
      rows,
      employeeId,
      employeeAccountId,
      accountId,
      bossServiceNumberOwnerId,
      employeeName,
      employeeAvatarId,
    ],
  );
}
