// The list of members to mention under the composer's text.
import { useTranslation } from 'react-i18next';
import type { CandidateState } from './useMentionCandidates';
import { filterMentionCandidates, type MentionCandidate } from './mentions';

interface MentionPickerProps {
  state: CandidateState;
  query: string;
  onPick(candidate: MentionCandidate): void;
  onRetry(): void;
}

export function MentionPicker({ state, query, onPick, onRetry }: MentionPickerProps) {
  const { t } = useTranslation('chat');
  if (state.status === 'error')
    return (
      <div className="absolute bottom-full left-2 mb-1 rounded border bg-white p-2 text-xs shadow">
        <span>{t('composer.mentions.loadFailed')}</span>
        <button type="button" className="ml-2 text-sky-600" onClick={onRetry}>
          {t('composer.mentions.retry')}
        </button>
      </div>
    );
  if (state.status !== 'ready') return null;
  const shown = filterMentionCandidates(state.candidates, query);
  if (shown.length === 0) return null;
  return (
    <ul
      role="listbox"
      aria-label={t('composer.mentions.label')}
      className="absolute bottom-full left-2 mb-1 max-h-48 w-56 overflow-y-auto rounded border bg-white text-sm shadow"
    >
      {shown.map((candidate) => (
        <li
          key={candidate.id}
          role="option"
          aria-selected={false}
          className="cursor-pointer px-3 py-1 hover:bg-slate-100"
          onMouseDown={(event) => {
            event.preventDefault();
            onPick(candidate);
          }}
        >
          {candidate.tokenText}
        </li>
      ))}
    </ul>
  );
}
