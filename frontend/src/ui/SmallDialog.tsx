// A small centred dialog: a title over what the caller puts in it, closed by a click outside or
// Escape unless the caller decides (onDismiss).
import * as Dialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';

export function SmallDialog(props: {
  open: boolean;
  title: string;
  onClose(): void;
  /**
   * A click outside or Escape: when given, the dialog stays open and this decides (a form that
   * asks before discarding what was typed); otherwise the dialog closes.
   */
  onDismiss?(): void;
  children: ReactNode;
}) {
  const { onDismiss } = props;
  const dismiss = onDismiss
    ? (event: Event) => {
        event.preventDefault();
        onDismiss();
      }
    : undefined;
  return (
    <Dialog.Root open={props.open} onOpenChange={(next) => !next && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" data-dialog-overlay />
        <Dialog.Content
          aria-describedby={undefined}
          onInteractOutside={dismiss}
          onEscapeKeyDown={dismiss}
          className="fixed left-1/2 top-1/2 z-40 flex w-96 -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg bg-white p-5 shadow-xl"
        >
          <Dialog.Title className="font-semibold">{props.title}</Dialog.Title>
          {props.children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
