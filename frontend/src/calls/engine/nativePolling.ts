// While a native call is up, the page polls the shell for its events and still frames: one drain
// at a time, each batch applied to the engine's bookkeeping and published as one change, and the
// connection events (reconnecting, reconnected, disconnected) handed to the engine in their place
// among the others. A drain that ends after polling stopped or restarted is dropped.
import { createLogger } from '@/lib/logger';
import type { NativeCallEvent } from '@/shell';
import type { CallEngineKind } from './callEngineTypes';
import type { NativeCallCommands } from './nativeCommands';
import { applyNativeEvent, applyNativeFrames, type NativeMediaModel } from './nativeModel';

const log = createLogger('[LiveKitMeeting]');

/** What the poller reads and changes of the engine it polls for. */
export interface NativePollTarget {
  kind(): CallEngineKind;
  /** The native bookkeeping with the lists as they stand now (local changes included). */
  workingModel(): NativeMediaModel;
  publish(model: NativeMediaModel): void;
  connectionEvent(event: NativeCallEvent): void;
}

function pollIntervalOf(kind: CallEngineKind): number {
  return kind === 'native-windows' ? 200 : 1000;
}

const isConnectionEvent = (event: NativeCallEvent) =>
  event.type === 'reconnecting' || event.type === 'reconnected' || event.type === 'disconnected';

export class NativeEventPoller {
  private readonly commands: NativeCallCommands;
  private readonly target: NativePollTarget;
  private timer: ReturnType<typeof setInterval> | null = null;
  private run = 0;
  private ticking = false;

  constructor(commands: NativeCallCommands, target: NativePollTarget) {
    this.commands = commands;
    this.target = target;
  }

  /** Starts polling at the pace of the engine's kind when `wanted`, else stops it. */
  update(wanted: boolean): void {
    if (wanted && this.timer === null) {
      this.run += 1;
      this.timer = setInterval(() => void this.tick(), pollIntervalOf(this.target.kind()));
      void this.tick();
    } else if (!wanted && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
      this.run += 1;
    }
  }

  private async tick(): Promise<void> {
    if (this.ticking) return;
    this.ticking = true;
    const run = this.run;
    try {
      const events = await this.commands.drainEvents();
      const frames = await this.commands.drainVideoFrames();
      if (run !== this.run || this.timer === null) return;
      if (events.length > 0) log.debug('native call event received', { count: events.length });
      let model = this.target.workingModel();
      let changed = false;
      for (const event of events) {
        if (isConnectionEvent(event)) {
          if (changed) this.target.publish(model);
          changed = false;
          this.target.connectionEvent(event);
          if (run !== this.run) return;
          model = this.target.workingModel();
          continue;
        }
        applyNativeEvent(model, event, this.target.kind());
        changed = true;
      }
      if (frames.length > 0) {
        applyNativeFrames(model, frames);
        changed = true;
      }
      if (changed) this.target.publish(model);
    } catch (error) {
      log.warn('native call drain events failed', { error: String(error) });
    } finally {
      this.ticking = false;
    }
  }
}
