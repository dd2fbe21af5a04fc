// The team home tab: the boss service number's name, description and avatar, and its members
// with the role changes and removals the viewer may make.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { TeamSlides } from '@/aicard/ui/TeamSlides';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import { useTenantStore } from '../tenantStore';
import { AvatarCropper, ChangeAvatarControl, pickImageFile } from '../ui/AvatarCropper';
import { memberActionsFor, type MemberAction, type TeamMember } from './members';
import { memberEntryOf, useMemberStore } from './memberStore';
import { InviteMember } from './invitations/InviteMember';
import { canManage, isViewerRow, privilegeOf, viewerPrivilegeOf } from './privilege';
import { adminScopeOf, type AdminScope } from './serviceNumber';
import { writeBackServiceNumber } from './serviceNumberWriteback';
import type { TabContentProps } from './tabs';
import { tenantAdminApi } from './tenantNamespace';
import { useTeamMembers } from './useTeamMembers';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

function InPlaceField({
  label,
  value,
  multiline,
  onSave,
}: {
  label: string;
  value: string;
  multiline?: boolean;
  onSave(next: string): Promise<void>;
}) {
  const { t } = useTranslation('tenant');
  const [draft, setDraft] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const save = async () => {
    if (draft === null) return;
    setSaving(true);
    try {
      await onSave(draft);
      setDraft(null);
    } finally {
      setSaving(false);
    }
  };
  if (draft === null) {
    return (
      <div className="flex items-start gap-2">
        <span className="whitespace-pre-wrap">{value}</span>
        <button type="button" className="text-sky-700" onClick={() => setDraft(value)}>
          {t('admin.home.edit', { field: label })}
        </button>
      </div>
    );
  }
  const Input = multiline ? 'textarea' : 'input';
  return (
    <div className="flex items-start gap-2">
      <Input
        aria-label={label}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        className="flex-1 rounded border px-2 py-1"
      />
      <button type="button" disabled={saving} onClick={() => void save()}>
        {t('admin.home.save')}
      </button>
      <button type="button" onClick={() => setDraft(null)}>
        {t('admin.home.cancel')}
      </button>
    </div>
  );
}

function ProfileSection({ scope }: { scope: AdminScope }) {
  const { t } = useTranslation('tenant');
  const [cropping, setCropping] = useState<File | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { id, name, description, avatarId } = scope.profile;

  const saveName = async (next: string) => {
    const trimmed = next.trim();
    if (!trimmed || trimmed === name) return;
    try {
      const answer = await tenantAdminApi().updateServiceNumberProfile({ id, name: trimmed });
      await writeBackServiceNumber(id, {
        name: answer.name || trimmed,
        avatarId: answer.avatarId,
        description: answer.description,
      });
    } catch {
      toast.error(t('admin.errors.nameSaveFailed'));
    }
  };

  const saveDescription = async (next: string) => {
    if (next === description) return;
    try {
      const answer = await tenantAdminApi().updateServiceNumberProfile({ id, description: next });
      await writeBackServiceNumber(id, {
        name: answer.name,
        avatarId: answer.avatarId,
        description: answer.description ?? next,
      });
    } catch {
      toast.error(t('admin.errors.descriptionSaveFailed'));
    }
  };

  const chooseAvatar = async (picked?: File) => {
    const file = await pickImageFile(picked);
    if (!file) return;
    if (!file.type.startsWith('image/')) return setError(t('admin.errors.uploadImageFile'));
    setError(null);
    setCropping(file);
  };

  const uploadAvatar = async (file: File) => {
    setCropping(null);
    try {
      const newId = await tenantAdminApi().setServiceNumberAvatar({ id, file });
      await writeBackServiceNumber(id, { avatarId: newId });
    } catch (failure) {
      setError(messageOf(failure) || t('admin.errors.avatarUploadFailed'));
    }
  };

  return (
    <section aria-label={t('admin.home.profile')} className="flex flex-col gap-2">
      <div className="flex items-center gap-3">
        <span
          data-avatar-id={avatarId}
          aria-hidden="true"
          className="flex h-12 w-12 items-center justify-center rounded-lg bg-sky-600 text-white"
        >
          {[...name].slice(0, 2).join('')}
        </span>
        <ChangeAvatarControl
          label={t('admin.home.changeAvatar')}
          onChoose={(picked) => void chooseAvatar(picked)}
        />
      </div>
      {error && (
        <p role="alert" className="text-red-600">
          {error}
        </p>
      )}
      <InPlaceField label={t('admin.home.name')} value={name} onSave={saveName} />
      <InPlaceField
        label={t('admin.home.description')}
        value={description}
        multiline
        onSave={saveDescription}
      />
      <SmallDialog
        open={!!cropping}
        title={t('admin.home.changeAvatar')}
        onClose={() => setCropping(null)}
      >
        {cropping && (
          <AvatarCropper
            file={cropping}
            onDone={(file) => void uploadAvatar(file)}
            onCancel={() => setCropping(null)}
            cropRequiredText={t('admin.errors.cropRequired')}
            failureText={t('admin.errors.avatarUploadFailed')}
          />
        )}
      </SmallDialog>
    </section>
  );
}

function MembersSection({ scope, openTab }: { scope: AdminScope } & TabContentProps) {
  const { t } = useTranslation('tenant');
  const serviceNumberId = scope.profile.id;
  const entry = useMemberStore((state) => memberEntryOf(state.entries, serviceNumberId));
  const load = useMemberStore((state) => state.load);
  const members = useTeamMembers(entry.rows, scope.viewer);
  const [removing, setRemoving] = useState<TeamMember | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void load(serviceNumberId);
  }, [serviceNumberId, load]);

  if (!members) {
    if (entry.error) {
      return (
        <div role="alert">
          <p>{t('admin.errors.membersLoadFailed')}</p>
          <button type="button" onClick={() => void load(serviceNumberId)}>
            {t('admin.retry')}
          </button>
        </div>
      );
    }
    return <p role="status">{t('admin.loading')}</p>;
  }

  const viewer = viewerPrivilegeOf(members, scope.viewer);
  const act = async (member: TeamMember, action: MemberAction) => {
    setBusy(true);
    try {
      if (action === 'remove') {
        await tenantAdminApi().deleteMembers({ serviceNumberId, memberIds: [member.memberId] });
      } else {
        await tenantAdminApi().setMemberPrivilege({
          serviceNumberId,
          memberId: member.memberId,
          privilege: action === 'promote' ? 'Manager' : 'Common',
        });
      }
    } catch (failure) {
      toast.error(
        action === 'remove'
          ? messageOf(failure) || t('admin.errors.removeFailed')
          : t('admin.errors.privilegeFailed'),
      );
    } finally {
      setBusy(false);
      setRemoving(null);
      void load(serviceNumberId);
    }
  };

  return (
    <section aria-label={t('admin.home.members')} className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold">{t('admin.home.members')}</h3>
        {canManage(viewer) && <InviteMember scope={scope} openTab={openTab} />}
      </div>
      <ul className="flex flex-col gap-1">
        {members.map((member) => {
          const self = isViewerRow(member, scope.viewer);
          return (
            <li key={member.memberId || member.accountId} className="flex items-center gap-2">
              <span className="flex-1">{member.name}</span>
              <span>{t(`admin.privileges.${member.privilege}`)}</span>
              {self && <span>{t('admin.home.currentAccount')}</span>}
              {memberActionsFor(viewer, member, self).map((action) => (
                <button
                  key={action}
                  type="button"
                  disabled={busy}
                  aria-label={`${t(`admin.memberActions.${action}`)} ${member.name}`}
                  onClick={() =>
                    action === 'remove' ? setRemoving(member) : void act(member, action)
                  }
                >
                  {t(`admin.memberActions.${action}`)}
                </button>
              ))}
            </li>
          );
        })}
      </ul>
      <SmallDialog
        open={!!removing}
        title={t('admin.memberActions.remove')}
        onClose={() => setRemoving(null)}
      >
        <p>{t('admin.home.confirmRemove', { name: removing?.name ?? '' })}</p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setRemoving(null)}>
            {t('admin.home.cancel')}
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => removing && void act(removing, 'remove')}
          >
            {t('admin.home.confirm')}
          </button>
        </div>
      </SmallDialog>
    </section>
  );
}

export function TeamHome({ openTab }: TabContentProps) {
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const rows = useMemberStore(
    (state) => memberEntryOf(state.entries, scope?.profile.id ?? '').rows,
  );
  if (!scope) return null;
  // the boss service number's account, else the account of its Owner member
  const ownerAccountId =
    scope.ownerAccountId ||
    rows?.find((row) => privilegeOf(row.privilege) === 'Owner')?.accountId ||
    '';
  return (
    <TeamSlides
      ownerAccountId={ownerAccountId}
      viewerIsOwner={scope.role === 'owner'}
      profile={<ProfileSection scope={scope} />}
      rest={<MembersSection scope={scope} openTab={openTab} />}
    />
  );
}
