// The picker a mini-app opens to share its text or card: the forwardable rooms with a search,
// a preview of what is shared, and the choice confirmed or closed.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RoomOption, SelectionFooter, targetScope } from '@/chat/actions/ForwardDialog';
import { forwardTargetsOf } from '@/chat/actions/forwardTargets';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import type { Converted } from '../room/messageConversion';
import { useSharePickerStore } from '../room/shareTargetPicker';

function Preview({ message }: { message: Converted }) {
  if (message.type !== 'template') return <p className="text-sm">{message.text}</p>;
  const card = message.template as Record<string, string | undefined>;
  return (
    <div className="rounded border p-2 text-sm" data-testid="share-picker-card">
      {card.imageUrl && <img src={card.imageUrl} alt="" className="mb-1 max-h-24 rounded" />}
      <p className="font-medium">{card.title}</p>
      {card.subtitle && <p className="text-slate-600">{card.subtitle}</p>}
      {card.description && <p className="text-xs text-slate-500">{card.description}</p>}
    </div>
  );
}

/** Shown in the window of the room the picker belongs to. */
export function SharePickerDialog({ roomId }: { roomId: string }) {
  const { t } = useTranslation('pexo');
  const request = useSharePickerStore((state) =>
    state.request?.roomId === roomId ? state.request : null,
  );
  const rooms = useRoomListStore((state) => state.rooms);
  const [keyword, setKeyword] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  if (!request) return null;
  const targets = forwardTargetsOf(rooms, 'chatroom', targetScope(), keyword);
  const finish = (answer: string[] | null) => {
    setChosen([]);
    setKeyword('');
    request.answer(answer);
  };
  const toggle = (id: string) =>
    setChosen((before) =>
      before.includes(id) ? before.filter((entry) => entry !== id) : [...before, id],
    );
  return (
    <Dialog.Root open onOpenChange={(open) => !open && finish(null)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/30" />
        <Dialog.Content
          data-testid="share-picker"
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[80vh] w-[420px] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg bg-white p-4 shadow-xl"
        >
          <Dialog.Title className="text-base font-semibold">{t('sharePicker.title')}</Dialog.Title>
          <Preview message={request.message} />
          <input
            className="rounded border px-2 py-1 text-sm"
            placeholder={t('sharePicker.search')}
            value={keyword}
            onChange={(event) => setKeyword(event.target.value)}
          />
          <div className="min-h-0 flex-1 overflow-y-auto">
            {targets.length === 0 && (
              <p className="py-4 text-center text-sm text-slate-400">{t('sharePicker.empty')}</p>
            )}
            {targets.map((room) => (
              <RoomOption
                key={room.id}
                room={room}
                checked={chosen.includes(room.id)}
                onToggle={() => toggle(room.id)}
              />
            ))}
          </div>
          <SelectionFooter
            selected={t('sharePicker.selected', { count: chosen.length })}
            cancel={t('sharePicker.cancel')}
            confirm={t('sharePicker.confirm')}
            onCancel={() => finish(null)}
            onConfirm={() => finish(chosen)}
            confirmDisabled={chosen.length === 0}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
