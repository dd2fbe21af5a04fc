// "機器人配置": the attached robot's knowledge (files, one web site, one video link, texts) with
// each submission's progress, deletes and downloads, and its role prompt.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { openExternal, saveGeneratedFileToDownloads } from '@/shell';
import { tenantAdminApi } from '../tenantNamespace';
import { followTask } from './knowledgeTasks';
import { RobotPrompt } from './RobotPrompt';
import type { RobotScope } from './robotOperations';
import {
  bytesText,
  downloadOf,
  isWebLink,
  knowledgeAssetsOf,
  promptConfigOf,
  savedPromptOf,
  submissionTaskIdOf,
  taskProgressOf,
  usagePercentText,
  videoLinkOf,
  type KnowledgeAssets,
  type KnowledgeFile,
  type PromptConfig,
} from './robotRecords';

const log = createLogger('robot-knowledge');

export const KNOWLEDGE_TEXTS = {
  assetsFailed: '讀取知識內容失敗',
  promptFailed: '讀取角色設定失敗',
  oneSite: '僅允許一組網站連結',
  badSite: '請輸入有效的網站連結',
  badVideo: '請輸入有效的 YouTube 連結',
  emptyText: '請輸入文本內容',
  noDownload: '下載地址不存在',
  downloadFailed: '下載失敗',
  promptSaved: '角色設定已更新',
  promptSaveFailed: '角色設定更新失敗',
} as const;

interface Provisional {
  id: number;
  label: string;
  progress: number;
  failed: boolean;
}

type Submission = () => Promise<Record<string, unknown> | boolean>;

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function RobotKnowledge(props: { scope: RobotScope; onBack(): void }) {
  const { t } = useTranslation('tenant');
  const { scope } = props;
  const [assets, setAssets] = useState<KnowledgeAssets | null>(null);
  const [prompt, setPrompt] = useState<PromptConfig | null>(null);
  const [provisional, setProvisional] = useState<Provisional[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [site, setSite] = useState('');
  const [video, setVideo] = useState('');
  const [text, setText] = useState('');
  const nextId = useRef(1);
  const left = useRef(false);
  useEffect(
    () => () => {
      left.current = true;
    },
    [],
  );

  const reload = useCallback(async () => {
    try {
      setAssets(knowledgeAssetsOf(await tenantAdminApi().getRobotServiceAssets(scope)));
    } catch (failure) {
      setError(messageOf(failure, KNOWLEDGE_TEXTS.assetsFailed));
    }
  }, [scope]);

  useEffect(() => {
    void reload();
    tenantAdminApi()
      .getRobotPromptConfig(scope)
      .then((data) => setPrompt(promptConfigOf(data)))
      .catch((failure: unknown) => {
        setPrompt(promptConfigOf(null));
        setError(messageOf(failure, KNOWLEDGE_TEXTS.promptFailed));
      });
  }, [scope, reload]);

  const submit = async (label: string, send: Submission) => {
    const id = nextId.current++;
    setError(null);
    setProvisional((rows) => [...rows, { id, label, progress: 0, failed: false }]);
    let answer: Record<string, unknown> | boolean;
    try {
      answer = await send();
    } catch (failure) {
      setProvisional((rows) => rows.filter((row) => row.id !== id));
      setError(messageOf(failure, ''));
      return;
    }
    const taskId = submissionTaskIdOf(typeof answer === 'object' ? answer : null);
    if (!taskId) {
      setProvisional((rows) => rows.filter((row) => row.id !== id));
      await reload();
      return;
    }
    try {
      const end = await followTask(
        async () =>
          taskProgressOf(await tenantAdminApi().getRobotAttachmentProgress(scope, taskId), taskId),
        (progress) =>
          setProvisional((rows) =>
            rows.map((row) =>
              row.id === id
                ? { ...row, progress: progress.progress, failed: progress.failed }
                : row,
            ),
          ),
        { stopped: () => left.current },
      );
      if (end === 'completed') {
        setProvisional((rows) => rows.filter((row) => row.id !== id));
        await reload();
      }
    } catch (failure) {
      log.warn('knowledge progress failed', failure);
      setProvisional([]);
      await reload();
    }
  };

  const api = tenantAdminApi();
  const addSite = () => {
    if ((assets?.sites.length ?? 0) > 0) return setError(KNOWLEDGE_TEXTS.oneSite);
    if (!isWebLink(site)) return setError(KNOWLEDGE_TEXTS.badSite);
    const url = site.trim();
    setSite('');
    void submit(url, () => api.setRobotWebSite(scope, url));
  };
  const addVideo = () => {
    const link = videoLinkOf(video);
    if (!link) return setError(KNOWLEDGE_TEXTS.badVideo);
    setVideo('');
    void submit(link, () => api.setRobotVideoLink(scope, link));
  };
  const addText = () => {
    if (!text.trim()) return setError(KNOWLEDGE_TEXTS.emptyText);
    const content = text;
    setText('');
    void submit(content.slice(0, 40), () => api.setRobotPlainText(scope, content));
  };
  const addFile = (file: File | undefined) => {
    if (file) void submit(file.name, () => api.uploadRobotAttachment(scope, file));
  };

  const remove = async (work: () => Promise<unknown>) => {
    setDeleting(true);
    try {
      await work();
    } catch (failure) {
      setError(messageOf(failure, ''));
    } finally {
      setDeleting(false);
    }
    await reload();
  };

  const download = async (file: KnowledgeFile) => {
    try {
      const answer = downloadOf(
        await api.downloadRobotAttachment({
          robotServiceId: scope.robotServiceId,
          filePath: file.accessPath || file.accessUrl,
        }),
      );
      if (answer?.kind === 'url' && isWebLink(answer.url)) await openExternal(answer.url);
      else if (answer?.kind === 'content') {
        const decoded = answer.fileName ? safeDecode(answer.fileName) : '';
        await saveGeneratedFileToDownloads({
          contentBase64: answer.base64,
          fileName: (file.name !== 'Unknown' && file.name) || decoded || 'download',
        });
      } else setError(KNOWLEDGE_TEXTS.noDownload);
    } catch (failure) {
      setError(messageOf(failure, KNOWLEDGE_TEXTS.downloadFailed));
    }
  };

  const savePrompt = async (config: PromptConfig) => {
    setBusy(true);
    try {
      if (!(await api.saveRobotPromptConfig(scope, savedPromptOf(config))))
        throw new Error(KNOWLEDGE_TEXTS.promptSaveFailed);
      setPrompt(config);
      toast.success(KNOWLEDGE_TEXTS.promptSaved);
    } catch (failure) {
      toast.error(messageOf(failure, KNOWLEDGE_TEXTS.promptSaveFailed));
    } finally {
      setBusy(false);
    }
  };

  const deleteButton = (label: string, work: () => Promise<unknown>) => (
    <button
      type="button"
      aria-label={t('adminRobots.knowledge.delete', { name: label })}
      onClick={() => void remove(work)}
    >
      {t('adminRobots.knowledge.deleteShort')}
    </button>
  );

  return (
    <section aria-label={t('adminRobots.knowledge.title')} className="flex flex-col gap-3">
      <header className="flex items-center justify-between">
        <h3>{t('adminRobots.knowledge.title')}</h3>
        <button type="button" onClick={props.onBack}>
          {t('adminRobots.back')}
        </button>
      </header>
      {error && <p role="alert">{error}</p>}
      {deleting && <p role="status">{t('adminRobots.knowledge.deleting')}</p>}
      {assets && (
        <p data-testid="knowledge-usage">
          {bytesText(assets.usedBytes)} / {bytesText(assets.totalBytes)} (
          {usagePercentText(assets.usedBytes, assets.totalBytes)})
        </p>
      )}
      <div className="flex gap-2">
        <input
          aria-label={t('adminRobots.knowledge.site')}
          value={site}
          onChange={(e) => setSite(e.target.value)}
        />
        <button type="button" onClick={addSite}>
          {t('adminRobots.knowledge.addSite')}
        </button>
      </div>
      <div className="flex gap-2">
        <input
          aria-label={t('adminRobots.knowledge.video')}
          value={video}
          onChange={(e) => setVideo(e.target.value)}
        />
        <button type="button" disabled={(assets?.videos.length ?? 0) > 0} onClick={addVideo}>
          {t('adminRobots.knowledge.addVideo')}
        </button>
      </div>
      <div className="flex gap-2">
        <textarea
          aria-label={t('adminRobots.knowledge.text')}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <button type="button" onClick={addText}>
          {t('adminRobots.knowledge.addText')}
        </button>
      </div>
      <label className="flex flex-col gap-1">
        {t('adminRobots.knowledge.file')}
        <input
          type="file"
          accept=".doc,.docx,.xls,.xlsx,.ppt,.pptx,.txt,.md,.jpg,.jpeg,.png,.pdf"
          onChange={(e) => {
            addFile(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
        <span>{t('adminRobots.knowledge.fileHint')}</span>
      </label>
      <ul aria-label={t('adminRobots.knowledge.items')}>
        {provisional.map((row) => (
          <li key={`p${row.id}`} data-testid="knowledge-provisional">
            {row.label} · {row.progress}% ·{' '}
            {row.failed ? t('adminRobots.knowledge.failed') : t('adminRobots.knowledge.processing')}
          </li>
        ))}
        {assets?.sites.map((entry) => (
          <li key={`s${entry.websiteUrl}`}>
            {entry.websiteUrl}{' '}
            {deleteButton(entry.websiteUrl, () => api.deleteRobotWebSite(scope, entry.websiteUrl))}
          </li>
        ))}
        {assets?.videos.map((entry) => (
          <li key={`v${entry.youtubeLink}`}>
            {entry.youtubeLink}{' '}
            {deleteButton(entry.youtubeLink, () =>
              api.deleteRobotVideoLink(scope, entry.youtubeLink),
            )}
          </li>
        ))}
        {assets?.texts.map((entry, index) => (
          <li key={`t${index}`}>
            {entry.plainText}{' '}
            {deleteButton(entry.plainText, () => api.deleteRobotPlainText(scope, entry.plainText))}
          </li>
        ))}
        {assets?.files.map((file) => (
          <li key={`f${file.id || file.name}`}>
            {file.name} ({bytesText(file.size)}){' '}
            <button type="button" onClick={() => void download(file)}>
              {t('adminRobots.knowledge.download')}
            </button>{' '}
            {deleteButton(file.name, () => api.deleteRobotFile(scope, file.name))}
          </li>
        ))}
      </ul>
      {prompt && (
        <RobotPrompt config={prompt} busy={busy} onSave={(config) => void savePrompt(config)} />
      )}
    </section>
  );
}

function safeDecode(name: string): string {
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}
