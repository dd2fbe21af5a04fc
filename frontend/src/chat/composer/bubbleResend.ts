// The failed bubble's resend button: the message sent again, its failure shown as a toast.
import { toast } from 'sonner';
import type { ChatMessage } from '../chatTypes';
import { resendFailedText, resendMessage } from '../sending/resendMessage';

export function resendFromBubble(message: ChatMessage): void {
  resendMessage(message).catch((error: unknown) =>
    toast.error(error instanceof Error && error.message ? error.message : resendFailedText()),
  );
}
