// The shell's log as the sink of the front-end logger: every line goes into the native log, and
// its end is read back for the error screen and problem reports. Registered at start.
import { setLogSink, type LogSink } from '@/lib/logger';
import { logFrontend, readLogTail } from './diagnostics';

export const shellLogSink: LogSink = {
  write: (level, message, timestamp) => logFrontend(level, message, timestamp),
  readTail: (lines) => readLogTail(lines),
};

export function registerShellLogSink(): void {
  setLogSink(shellLogSink);
}
