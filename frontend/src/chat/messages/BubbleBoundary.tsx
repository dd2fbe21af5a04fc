// A bubble that fails to render shows the message's preview text instead, until the boundary is
// handed another message (a list reuses its rows' elements while it scrolls).
import { Component, type ReactNode } from 'react';
import { createLogger } from '@/lib/logger';

const log = createLogger('MessageBubble');

interface Props {
  messageId: string;
  fallback: string;
  children: ReactNode;
}

interface State {
  failed: boolean;
  messageId: string;
}

export class BubbleBoundary extends Component<Props, State> {
  override state: State = { failed: false, messageId: this.props.messageId };

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.messageId === state.messageId
      ? null
      : { failed: false, messageId: props.messageId };
  }

  static getDerivedStateFromError(): Partial<State> {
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
