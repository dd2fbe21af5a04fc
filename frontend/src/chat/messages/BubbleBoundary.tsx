// A bubble that fails to render shows the message's preview text instead.
import { Component, type ReactNode } from 'react';
import { createLogger } from '@/lib/logger';

const log = createLogger('MessageBubble');

interface Props {
  messageId: string;
  fallback: string;
  children: ReactNode;
}

export class BubbleBoundary extends Component<Props, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: unknown) {
    log.warn('bubble failed to render; showing its preview', this.props.messageId, error);
  }

  override render() {
    if (this.state.failed)
      return (
        <div data-testid="bubble-fallback" className="rounded-lg bg-white px-3 py-2 text-sm">
          {this.props.fallback}
        </div>
      );
    return this.props.children;
  }
}
