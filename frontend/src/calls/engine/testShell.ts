// The shell's call commands for engine tests: events and frames queued by the test, each drain
// answered at once or held until the test lets it through.
import type { NativeCallEvent, NativeCallVideoFrame } from '@/shell';
import { installFakeShell, type FakeShell } from '@/test/fakeShell';

export interface ScriptedCallShell {
  shell: FakeShell;
  push(...events: NativeCallEvent[]): void;
  pushFrames(...frames: NativeCallVideoFrame[]): void;
  /** The next drain waits until the returned function is called. */
  holdNextDrain(): () => void;
  /** The join waits until the returned function is called (with an error to fail it). */
  holdJoin(): (error?: string) => void;
  count(cmd: string): number;
}

export async function installScriptedCallShell(): Promise<ScriptedCallShell> {
  let events: NativeCallEvent[] = [];
  let frames: NativeCallVideoFrame[] = [];
  let held: Promise<void> | null = null;
  let heldJoin: Promise<void> | null = null;
  const shell = await installFakeShell({
    commands: {
      native_call_join: () => heldJoin ?? null,
      native_call_leave: () => null,
      native_call_list_audio_devices: () => ({
        inputDevices: [{ id: 'mic-1', label: 'USB 麥克風' }],
        outputDevices: [{ id: 'spk-1', label: '喇叭' }],
        selectedInputDeviceId: 'mic-1',
        selectedOutputDeviceId: 'spk-1',
      }),
      native_call_set_microphone_enabled: () => null,
      native_call_set_camera_enabled: () => null,
      native_call_set_screen_share_enabled: () => null,
      native_call_set_audio_input_device: () => null,
      native_call_set_audio_output_device: () => null,
      native_call_drain_events: () => {
        const answer = () => {
          const out = events;
          events = [];
          return out;
        };
        if (!held) return answer();
        const wait = held;
        held = null;
        return wait.then(answer);
      },
      native_call_drain_video_frames: () => {
        const out = frames;
        frames = [];
        return out;
      },
    },
  });
  return {
    shell,
    push: (...more) => events.push(...more),
    pushFrames: (...more) => frames.push(...more),
    holdNextDrain: () => {
      let release!: () => void;
      held = new Promise<void>((resolve) => (release = resolve));
      return release;
    },
    holdJoin: () => {
      let settle!: (error?: string) => void;
      heldJoin = new Promise<void>((resolve, reject) => {
        settle = (error) => (error ? reject(error) : resolve());
      });
      const current = heldJoin;
      void current
        .catch(() => undefined)
        .finally(() => {
          if (heldJoin === current) heldJoin = null;
        });
      return settle;
    },
    count: (cmd) => shell.commandCalls(cmd).length,
  };
}
