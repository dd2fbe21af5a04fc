// The Meta authorisation dialog: ready, waiting for the browser, binding, or failed with its
// text. Closing it (or leaving the tab) aborts the wait without a message.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SmallDialog } from '@/ui/SmallDialog';
import type { MetaChannel } from './channelRules';
import { MetaCancelledError, authorizeAndBindMeta } from './metaAuthorization';

type DialogState =
  { kind: 'ready' } | { kind: 'waiting' } | { kind: 'binding' } | { kind: 'failed'; text: string };

export function MetaBindDialog({
  channel,
  title,
  serviceNumberId,
  onClose,
  onBound,
}: {
  channel: MetaChannel;
  title: string;
  serviceNumberId: string;
  onClose(): void;
  onBound(): void;
}) {
  const { t } = useTranslation('tenant');
  const [state, setState] = useState<DialogState>({ kind: 'ready' });
  const controller = useRef<AbortController | null>(null);

  useEffect(
    () => () => {
      controller.current?.abort();
    },
    [],
  );

  const start = async () => {
    controller.current?.abort();
    const mine = new AbortController();
    controller.current = mine;
    setState({ kind: 'waiting' });
    try {
      await authorizeAndBindMeta({
        channel,
        serviceNumberId,
        signal: mine.signal,
        onPhase: (phase) => !mine.signal.aborted && setState({ kind: phase }),
      });
      if (!mine.signal.aborted) onBound();
    } catch (error) {
      if (error instanceof MetaCancelledError || mine.signal.aborted) return;
      setState({
        kind: 'failed',
        text: (error instanceof Error && error.message) || t('admin.channels.metaFailed'),
      });
    }
  };

  const close = () => {
    controller.current?.abort();
    onClose();
  };

  return (
    <SmallDialog open title={t('admin.channels.metaTitle', { name: title })} onClose={close}>
      <div data-state={state.kind}>
        {state.kind === 'ready' && <p>{t('admin.channels.metaReady')}</p>}
        {state.kind === 'waiting' && <p role="status">{t('admin.channels.metaWaiting')}</p>}
        {state.kind === 'binding' && <p role="status">{t('admin.channels.metaBinding')}</p>}
        {state.kind === 'failed' && (
          <p role="alert" className="text-red-600">
            {state.text}
          </p>
        )}
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={close}>
          {t('admin.home.cancel')}
        </button>
        {(state.kind === 'ready' || state.kind === 'failed') && (
          <button type="button" onClick={() => void start()}>
            {state.kind === 'failed' ? t('admin.retry') : t('admin.channels.metaStart')}
          </button>
        )}
      </div>
    </SmallDialog>
  );
}
