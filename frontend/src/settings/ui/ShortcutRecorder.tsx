// A shortcut's button: pressing it records the next key combination (captured before any other
// key handler); Escape or a press outside ends recording without change.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { acceleratorFromKey, displayAccelerator } from '../accelerators';
import { isMacPlatform } from '../platform';

export function ShortcutRecorder(props: {
  label: string;
  value: string;
  onRecorded(accelerator: string): void;
}) {
  const { t } = useTranslation('layout');
  const [recording, setRecording] = useState(false);
  const container = useRef<HTMLDivElement>(null);
  const { onRecorded } = props;

  useEffect(() => {
    if (!recording) return undefined;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') {
        setRecording(false);
        return;
      }
      const accelerator = acceleratorFromKey(event);
      if (!accelerator) return;
      setRecording(false);
      onRecorded(accelerator);
    };
    const onPointer = (event: PointerEvent) => {
      if (!container.current?.contains(event.target as Node)) setRecording(false);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, [recording, onRecorded]);

  return (
    <div ref={container}>
      <button
        type="button"
        aria-label={props.label}
        aria-pressed={recording}
        onClick={() => setRecording(true)}
        className="min-w-32 rounded border px-3 py-1 text-sm"
      >
        {recording
          ? t('switcher.settingsModal.recording')
          : displayAccelerator(props.value, isMacPlatform())}
      </button>
    </div>
  );
}
