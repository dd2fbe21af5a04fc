// The people of a call as the call window shows them: the media engine's participants merged with
// the member notices, the room's member profiles, the remote shares and the call record, one
// entry per person.
import type { CallCreateNotice, CallMemberNotice, RoomCallMember } from '../callTypes';
import type { CallParticipant, CallVideoTrack } from '../engine/callEngineTypes';
import {
  displayIdentity,
  isSamePerson,
  isSystemLookingIdentity,
  unwrapIdentity,
} from '../notices/callIdentity';
import { isRoomCallMemberPresent } from '../roomCall';

export interface MemberProfile {
  name: string;
  avatarId?: string;
}

export interface CallParticipantsInput {
  callId: string;
  localIdentity: string;
  localDisplayName?: string;
  local: { microphone: boolean; camera: boolean; share: boolean };
  myIds: ReadonlySet<string>;
  participants: readonly CallParticipant[];
  videoTracks: readonly CallVideoTrack[];
  /** The member notices of this call. */
  memberRecords: readonly CallMemberNotice[];
  /** By member id. */
  profiles: ReadonlyMap<string, MemberProfile>;
  roomCallMembers: readonly RoomCallMember[];
  initiator?: CallCreateNotice;
}

export interface MergedCallParticipant extends CallParticipant {
  avatarId?: string;
  avatarUrl?: string;
}

/** The entries with the pictures of their avatar ids; entries without one stay as they are. */
export function withAvatarUrls(
  list: readonly MergedCallParticipant[],
  urls: ReadonlyMap<string, string>,
): MergedCallParticipant[] {
  return list.map((entry) => {
    const url = entry.avatarId ? urls.get(entry.avatarId.trim()) : undefined;
    return url ? { ...entry, avatarUrl: url } : entry;
  });
}

const timeOf = (value: string | number | undefined): number => {
  if (typeof value === 'number') return value;
  const parsed = value ? Date.parse(value) : Number.NaN;
  return Number.isNaN(parsed) ? Number(value) || 0 : parsed;
};

/** The newest joined record of a member, else its last record. */
function recordOf(
  records: readonly CallMemberNotice[],
  memberId: string,
): CallMemberNotice | undefined {
  const own = records.filter((record) => record.memberId.trim() === memberId);
  const joined = own
    .filter((record) => record.state === 'joined')
    .sort((a, b) => timeOf(b.updateTime) - timeOf(a.updateTime));
  return joined[0] ?? own.at(-1);
}

const meaningfulName = (name: string | undefined, identity: string) => {
  const trimmed = name?.trim();
  return Boolean(trimmed) && trimmed !== identity && !isSystemLookingIdentity(trimmed ?? '');
};

function mergeInto(list: MergedCallParticipant[], entry: MergedCallParticipant): void {
  const index = list.findIndex((known) => known.identity === entry.identity);
  if (index < 0) {
    list.push(entry);
    return;
  }
  const known = list[index]!;
  const or = (a?: boolean, b?: boolean) => (a === true || b === true ? true : (a ?? b));
  list[index] = {
    ...known,
    state: known.state === 'joined' || entry.state === 'joined' ? 'joined' : 'left',
    microphoneEnabled: or(known.microphoneEnabled, entry.microphoneEnabled),
    isSpeaking: or(known.isSpeaking, entry.isSpeaking),
    cameraEnabled: or(known.cameraEnabled, entry.cameraEnabled),
    screenShareEnabled: or(known.screenShareEnabled, entry.screenShareEnabled),
    displayName: known.displayName?.trim() ? known.displayName : entry.displayName,
    avatarId: known.avatarId || entry.avatarId,
  };
}

export function mergeCallParticipants(input: CallParticipantsInput): MergedCallParticipant[] {
  const { localIdentity, profiles, myIds } = input;
  const myProfile = [...myIds].map((id) => profiles.get(id)).find(Boolean);
  const isMeMember = (memberId: string) => myIds.has(memberId) || memberId === localIdentity;
  const engine: readonly CallParticipant[] = input.participants.length
    ? input.participants
    : [{ identity: localIdentity, displayName: input.localDisplayName, state: 'joined' }];
  const merged: MergedCallParticipant[] = [];

  for (const participant of engine) {
    const identity = displayIdentity(participant.identity, localIdentity);
    const me = isSamePerson(participant.identity, localIdentity);
    const profile = me ? (myProfile ?? profiles.get(identity)) : profiles.get(identity);
    const record = recordOf(input.memberRecords, identity);
    if (
      !me &&
      !profile &&
      !record &&
      participant.cameraEnabled !== true &&
      participant.screenShareEnabled !== true &&
      isSystemLookingIdentity(unwrapIdentity(participant.identity)) &&
      !meaningfulName(participant.displayName, unwrapIdentity(participant.identity))
    )
      continue;
    const flags = me
      ? {
          microphoneEnabled: input.local.microphone,
          cameraEnabled: input.local.camera,
          screenShareEnabled: input.local.share,
        }
      : {};
    mergeInto(merged, {
      ...participant,
      ...flags,
      identity,
      state: participant.state === 'left' || record?.state === 'left' ? 'left' : 'joined',
      displayName: profile?.name ?? participant.displayName ?? (me ? input.localDisplayName : ''),
      avatarId: profile?.avatarId,
    });
  }

  const missing = (identity: string) => !merged.some((entry) => entry.identity === identity);
  for (const track of input.videoTracks) {
    if (track.source !== 'screen_share') continue;
    const identity = displayIdentity(track.participantIdentity, localIdentity);
    if (!missing(identity)) continue;
    merged.push({
      identity,
      state: 'joined',
      screenShareEnabled: true,
      displayName: profiles.get(identity)?.name ?? track.participantName ?? identity,
      avatarId: profiles.get(identity)?.avatarId,
    });
  }
  for (const record of input.memberRecords) {
    const memberId = record.memberId.trim();
    if (record.state !== 'joined' || !missing(memberId) || isMeMember(memberId)) continue;
    merged.push({
      identity: memberId,
      state: 'joined',
      displayName: profiles.get(memberId)?.name ?? memberId,
      avatarId: profiles.get(memberId)?.avatarId,
    });
  }
  for (const member of input.roomCallMembers) {
    const memberId = member.memberId.trim();
    if (!isRoomCallMemberPresent(member) || !missing(memberId) || isMeMember(memberId)) continue;
    const records = input.memberRecords.filter((record) => record.memberId.trim() === memberId);
    if (records.length > 0 && !records.some((record) => record.state === 'joined')) continue;
    merged.push({
      identity: memberId,
      state: 'joined',
      displayName: profiles.get(memberId)?.name ?? memberId,
      avatarId: profiles.get(memberId)?.avatarId,
    });
  }
  const creatorName = input.initiator?.initiatorName?.trim();
  const creatorId = input.initiator?.initiatorId?.trim();
  const creatorIsMe =
    (creatorId !== undefined && isMeMember(creatorId)) ||
    (creatorName !== undefined && creatorName === input.localDisplayName?.trim());
  if (creatorName && !creatorIsMe && !merged.some((entry) => entry.displayName === creatorName)) {
    merged.push({
      identity: `call-creator-${input.callId}`,
      state: 'joined',
      displayName: creatorName,
    });
  }
  return merged;
}
