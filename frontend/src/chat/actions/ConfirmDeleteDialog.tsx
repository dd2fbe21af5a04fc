// The confirmation a stored failed message asks before it is hidden on this device.
import * as Dialog from '@radix-ui/react-dialog';
import { create } from 'zustand';
import type { ConfirmDelete } from './basicActions';

interface Pending {
  texts: Parameters<ConfirmDelete>[0];
  answer: (agreed: boolean) => void;
}

const usePendingConfirm = create<{ pending: Pending | null }>(() => ({ pending: null }));

/** Asks through the dialog; a second question answers the first with "no". */
export const confirmDelete: ConfirmDelete = (texts) =>
  new Promise((resolve) => {
    usePendingConfirm.getState().pending?.answer(false);
    usePendingConfirm.setState({ pending: { texts, answer: resolve } });
  });

function settle(agreed: boolean): void {
  const pending = usePendingConfirm.getState().pending;
  usePendingConfirm.setState({ pending: null });
  pending?.answer(agreed);
}

export function ConfirmDeleteDialog() {
  const pending = usePendingConfirm((state) => state.pending);
  if (!pending) return null;
  return (
    <Dialog.Root open onOpenChange={(open) => !open && settle(false)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/30" />
        <Dialog.Content
          data-testid="confirm-delete"
          className="fixed left-1/2 top-1/2 z-50 w-80 -translate-x-1/2 -translate-y-1/2 rounded-lg bg-white p-4 shadow-xl"
        >
          <Dialog.Title className="text-base font-semibold">{pending.texts.title}</Dialog.Title>
          <Dialog.Description className="mt-2 text-sm text-slate-600">
            {pending.texts.body}
          </Dialog.Description>
          <div className="mt-4 flex justify-end gap-2">
            <button
              type="button"
              className="rounded border px-3 py-1 text-sm"
              onClick={() => settle(false)}
            >
              {pending.texts.cancel}
            </button>
            <button
              type="button"
              className="rounded bg-red-600 px-3 py-1 text-sm text-white"
              onClick={() => settle(true)}
            >
              {pending.texts.confirm}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
