// The shell's windows for call-share tests: windows that exist, their sizes, and what each one
// was sent. A window's creation can be held until the test lets it finish.
import { installFakeShell, type CommandHandler, type FakeShell } from '@/test/fakeShell';

export interface Delivery {
  target: string;
  event: string;
  payload: unknown;
}

export interface TestWindows {
  shell: FakeShell;
  open: Map<string, Record<string, unknown>>;
  sizes: Map<string, { width: number; height: number }>;
  delivered: Delivery[];
  broadcast: Delivery[];
  holdCreation(): () => void;
  failEmitsTo(label: string | null): void;
}

export async function installTestWindows(label = 'main'): Promise<TestWindows> {
  const shell = await installFakeShell({ label });
  return scriptTestWindows(shell);
}

/** Gives `shell` the window commands of the call-share windows, kept for the test to read. */
export function scriptTestWindows(shell: FakeShell): TestWindows {
  const open = new Map<string, Record<string, unknown>>();
  const sizes = new Map<string, { width: number; height: number }>();
  const delivered: Delivery[] = [];
  const broadcast: Delivery[] = [];
  let hold: Promise<void> | null = null;
  let failing: string | null = null;
  const commands: Record<string, CommandHandler> = {
    'plugin:window|current_monitor': () => ({
      name: 'screen',
      position: { x: 0, y: 0 },
      size: { width: 2880, height: 1800 },
      scaleFactor: 2,
      workArea: { position: { x: 0, y: 0 }, size: { width: 2880, height: 1800 } },
    }),
    'plugin:window|get_all_windows': () => ['main', ...open.keys()],
    'plugin:webview|create_webview_window': (args) => {
      const options = (args as { options: Record<string, unknown> }).options;
      const create = () => {
        open.set(String(options.label), options);
        sizes.set(String(options.label), {
          width: Number(options.width),
          height: Number(options.height),
        });
      };
      if (!hold) return create();
      return hold.then(create);
    },
    'plugin:window|show': () => null,
    'plugin:window|close': (args) => {
      open.delete(String((args as { label: string }).label));
      return null;
    },
    'plugin:window|set_size': (args) => {
      const { label: target, value } = args as {
        label: string;
        value: { width: number; height: number };
      };
      sizes.set(target, { width: value.width, height: value.height });
      return null;
    },
    'plugin:window|start_dragging': () => null,
    'plugin:event|emit_to': (args) => {
      const { target, event, payload } = args as unknown as Delivery;
      if (failing === target) throw 'window is gone';
      delivered.push({ target, event, payload });
      return null;
    },
    'plugin:event|emit': (args) => {
      const { event, payload } = args as { event: string; payload: unknown };
      broadcast.push({ target: '*', event, payload });
      return null;
    },
    native_call_set_camera_stage_frames: () => null,
  };
  for (const [cmd, handler] of Object.entries(commands)) shell.on(cmd, handler);
  return {
    shell,
    open,
    sizes,
    delivered,
    broadcast,
    holdCreation: () => {
      let release!: () => void;
      hold = new Promise<void>((resolve) => (release = resolve));
      return () => {
        hold = null;
        release();
      };
    },
    failEmitsTo: (target) => {
      failing = target;
    },
  };
}
