// The problem report's attachments: the user's files and the log snapshot, its secrets redacted.
import { buildLogSnapshot, NO_LOGS_AVAILABLE, redactSecrets } from '@/lib/logger';

export function logFileName(now: Date = new Date()): string {
  return `desktop-log-${now.toISOString().replace(/[:.]/g, '-')}.txt`;
}

/** The log snapshot as a text file, or null when there is none. */
export async function logSnapshotFile(now: Date = new Date()): Promise<File | null> {
  let snapshot: string;
  try {
    snapshot = await buildLogSnapshot();
  } catch {
    return null;
  }
  if (!snapshot.trim() || snapshot === NO_LOGS_AVAILABLE) return null;
  return new File([redactSecrets(snapshot)], logFileName(now), { type: 'text/plain' });
}
