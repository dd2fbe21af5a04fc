// The right panel of a chat window's mini-app tabs (rooms without a customer panel).
import { useTranslation } from 'react-i18next';
import { PexoIcon } from '../ui/PexoIcon';
import { PexoTabPage, tabTitleOf } from './PexoTabPage';
import { activateRightTab, closeRightTab, setRightPanelOpen, useRoomPexo } from './roomPexoStore';

export function PexoSidePanel({ roomId, width }: { roomId: string; width: number }) {
  const { t } = useTranslation('pexo');
  const pexo = useRoomPexo(roomId);
  if (!pexo.panelOpen || pexo.tabs.length === 0) return null;
  return (
    <aside
      className="flex h-full shrink-0 flex-col border-l bg-white"
      style={{ width }}
      aria-label={t('roomPanel.tabs')}
      data-testid="pexo-side-panel"
    >
      <div role="tablist" className="flex items-center gap-1 overflow-x-auto border-b px-2 text-xs">
        {pexo.tabs.map((tab) => (
          <span key={tab.item.id} className="flex shrink-0 items-center">
            <button
              type="button"
              role="tab"
              aria-selected={pexo.activeTabId === tab.item.id}
              className={`flex items-center gap-1 py-1 ${pexo.activeTabId === tab.item.id ? 'border-b-2 border-sky-600' : ''}`}
              onClick={() => activateRightTab(roomId, tab.item.id)}
            >
              <PexoIcon item={tab.item} size={16} />
              {tabTitleOf(tab, pexo)}
              {(pexo.unread[tab.item.id] ?? 0) > 0 && (
                <span className="rounded-full bg-red-500 px-1 text-white">
                  {pexo.unread[tab.item.id]}
                </span>
              )}
            </button>
            <button
              type="button"
              aria-label={t('roomPanel.closeTab')}
              className="px-1 text-slate-400"
              onClick={() => closeRightTab(roomId, tab.item.id)}
            >
              ×
            </button>
          </span>
        ))}
        <span className="flex-1" />
        <button
          type="button"
          aria-label={t('roomPanel.closeTab')}
          className="px-1 text-slate-500"
          onClick={() => setRightPanelOpen(roomId, false)}
        >
          ⟩
        </button>
      </div>
      <div className="min-h-0 flex-1">
        {pexo.tabs.map((tab) => (
          <PexoTabPage
            key={tab.item.id}
            roomId={roomId}
            tab={tab}
            active={pexo.activeTabId === tab.item.id}
          />
        ))}
      </div>
    </aside>
  );
}
