// The emoji panel: the emoji tab and one tab per sticker package (a red dot on the ones not
// downloaded yet); a package tab downloads or shows its stickers.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { EMOJI_COLUMNS, EMOJI_GROUPS } from './emoji';
import {
  PACKAGE_ICON,
  loadPickerPackages,
  openStickerPackage,
  packageIconOf,
  type PickerPackage,
  type PickerSticker,
} from './stickers/stickerPicker';

type PackageList =
  { status: 'idle' | 'loading' | 'error' } | { status: 'ready'; packages: PickerPackage[] };

/** The package list, loaded once per composer when the panel first opens. */
export function useStickerPackageList(open: boolean) {
  const [list, setList] = useState<PackageList>({ status: 'idle' });
  useEffect(() => {
    if (!open || list.status !== 'idle') return;
    setList({ status: 'loading' });
    loadPickerPackages().then(
      (packages) => setList({ status: 'ready', packages }),
      () => setList({ status: 'error' }),
    );
  }, [open, list.status]);
  const update = (next: PickerPackage) =>
    setList((current) =>
      current.status === 'ready'
        ? { status: 'ready', packages: current.packages.map((p) => (p.id === next.id ? next : p)) }
        : current,
    );
  return { list, update };
}

interface EmojiPanelProps {
  list: PackageList;
  onPackageChange(next: PickerPackage): void;
  onEmoji(emoji: string): void;
  onSticker(sticker: PickerSticker): void;
}

interface TabProps {
  selected: boolean;
  label?: string;
  onSelect(): void;
  children: ReactNode;
}

function Tab({ selected, label, onSelect, children }: TabProps) {
  return (
    <button
      type="button"
      role="tab"
      aria-label={label}
      aria-selected={selected}
      className="relative px-2"
      onClick={onSelect}
    >
      {children}
    </button>
  );
}

function PackageIcon({ pack }: { pack: PickerPackage }) {
  const icon = packageIconOf(pack);
  return icon ? (
    <img src={icon} alt="" className="h-6 w-6 object-contain" />
  ) : (
    <span>{PACKAGE_ICON}</span>
  );
}

export function EmojiPanel({ list, onPackageChange, onEmoji, onSticker }: EmojiPanelProps) {
  const { t } = useTranslation('chat');
  const [tab, setTab] = useState<string>('emoji');
  const [busy, setBusy] = useState<string | null>(null);
  const packages = list.status === 'ready' ? list.packages : [];
  const current = packages.find((p) => p.id === tab);

  const open = (pack: PickerPackage) => {
    if (busy === pack.id) return;
    setBusy(pack.id);
    openStickerPackage(pack.id)
      .then((stickers) => onPackageChange({ ...pack, isDownloaded: true, stickers }))
      .catch((error: unknown) =>
        toast.error(
          error instanceof Error && error.message
            ? error.message
            : t('composer.stickers.downloadFailed'),
        ),
      )
      .finally(() => setBusy(null));
  };

  return (
    <div
      className="absolute bottom-full left-0 mb-1 flex h-[420px] w-full max-w-[680px] flex-col rounded border bg-white shadow"
      data-testid="emoji-panel"
    >
      <div className="flex-1 overflow-y-auto p-2">
        {tab === 'emoji' &&
          EMOJI_GROUPS.map((group) => (
            <section key={group.key} className="mb-2">
              <h3 className="mb-1 text-xs text-slate-500">
                {t(`composer.emojiGroups.${group.key}`)}
              </h3>
              <div
                className="grid gap-1"
                style={{ gridTemplateColumns: `repeat(${EMOJI_COLUMNS}, minmax(0, 1fr))` }}
              >
                {group.emoji.map((emoji) => (
                  <button
                    key={emoji}
                    type="button"
                    className="rounded text-xl hover:bg-slate-100"
                    onClick={() => onEmoji(emoji)}
                  >
                    {emoji}
                  </button>
                ))}
              </div>
            </section>
          ))}
        {tab === 'stickers' && list.status === 'error' && (
          <p className="text-sm">{t('composer.stickers.loadFailed')}</p>
        )}
        {tab === 'stickers' && list.status === 'ready' && packages.length === 0 && (
          <p className="text-sm">{t('composer.stickers.empty')}</p>
        )}
        {current && !current.isDownloaded && (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-sm">
            <PackageIcon pack={current} />
            <p>{t('composer.stickers.invite')}</p>
            <button
              type="button"
              className="rounded bg-sky-600 px-3 py-1 text-white"
              disabled={busy === current.id}
              onClick={() => open(current)}
            >
              {t('composer.stickers.download')}
            </button>
          </div>
        )}
        {current?.isDownloaded && (
          <div className="grid grid-cols-4 gap-2">
            {current.stickers.map((sticker) => (
              <button
                key={sticker.id}
                type="button"
                aria-label={sticker.stickerId}
                onClick={() => onSticker(sticker)}
              >
                <img src={sticker.url} alt="" className="h-20 w-20 object-contain" />
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="flex gap-1 border-t p-1" role="tablist">
        <Tab selected={tab === 'emoji'} onSelect={() => setTab('emoji')}>
          😀
        </Tab>
        {list.status !== 'ready' || packages.length === 0 ? (
          <Tab selected={tab === 'stickers'} onSelect={() => setTab('stickers')}>
            {PACKAGE_ICON}
          </Tab>
        ) : (
          packages.map((pack) => (
            <Tab
              key={pack.id}
              label={pack.name}
              selected={tab === pack.id}
              onSelect={() => {
                setTab(pack.id);
                if (pack.isDownloaded && pack.stickers.length === 0) open(pack);
              }}
            >
              <PackageIcon pack={pack} />
              {!pack.isDownloaded && (
                <span
                  className="absolute right-0 top-0 h-2 w-2 rounded-full bg-red-500"
                  data-testid="undownloaded-dot"
                />
              )}
            </Tab>
          ))
        )}
      </div>
    </div>
  );
}
