// The member reads behind the tenant statements: room members (MemberList) and service-number
// members (ServiceNumberMemberList). The assistant list has no reader in this build.
import { callOperation } from '@/api/operationCall';
import type { MemberInput } from '@/db/statements/memberSnapshots';
import type { TenantServerReads } from '@/db/statements/tenant';
import { operationCatalogue } from '@/graphql/catalogue';

interface RoomMember extends MemberInput {
  userInfo?: { id?: string | null; name?: string | null; avatarId?: string | null } | null;
}

interface ServiceNumberMember extends MemberInput {
  employeeInfo?: { name?: string | null; avatarId?: string | null } | null;
}

const serviceNumberMemberInput = (member: ServiceNumberMember): MemberInput => ({
  ...member,
  name: member.name ?? member.employeeInfo?.name ?? null,
  avatarId: member.avatarId ?? member.employeeInfo?.avatarId ?? null,
});

const roomMemberInput = (member: RoomMember): MemberInput => ({
  ...member,
  accountId: member.accountId ?? member.userInfo?.id ?? null,
  name: member.name ?? member.userInfo?.name ?? null,
  avatarId: member.avatarId ?? member.userInfo?.avatarId ?? null,
});

export const tenantServerReads: TenantServerReads = {
  async listRoomMembers(roomId) {
    const members = await callOperation<RoomMember[]>(
      operationCatalogue.tenant.memberList,
      { request: { roomId, includeDeletedUserSnapshots: true } },
      { fallbackText: '取得成員列表失敗' },
    );
    return members.map(roomMemberInput);
  },

  async listServiceNumberMembers(serviceNumberId) {
    const page = await callOperation<{ items?: ServiceNumberMember[] | null }>(
      operationCatalogue.tenant.serviceNumberMemberList,
      { request: { serviceNumberId, refreshTime: 0, pageSize: 500 } },
      { fallbackText: '取得服務號成員失敗' },
    );
    return (page.items ?? []).map(serviceNumberMemberInput);
  },

  listAssistants() {
    return Promise.reject(new Error('assistant list: not part of this build'));
  },
};
