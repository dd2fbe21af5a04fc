// The calls benchmark's page: the call engine's tick and the call window rendering it, and the
// call-share windows' updates, each beside its floor, against a stand-in for the shell's IPC
// that passes every request through JSON as the real one does.
import { IPC_GLOBAL, type IpcObject } from '@lumo/page-api';
import { useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { CallEngine } from '@/calls/engine/callEngine';
import { useCallEngineState } from '@/calls/engine/useCallEngineState';
import { CallMeetingPanel } from '@/calls/panel/CallMeetingPanel';
import type { CallMeetingPanelProps } from '@/calls/panel/callPanelTypes';
import {
  closeCallShareOverlays,
  openCallShareOverlays,
} from '@/calls/panel/overlay/callShareOverlays';
import type { CallOverlayState } from '@/calls/panel/overlay/overlayState';
import { getI18n } from '@/i18n';
import { emitToWindow, SHELL_EVENTS, type NativeCallEvent } from '@/shell';

const PARTICIPANTS = 50;
const EVENTS = 5000;
const UPDATES = 600;
/** How long after each tick its floor runs; the engine polls every 1000 ms. */
const FLOOR_DELAY_MS = 300;

let drainText = '[]';
let drainStartedAt = 0;

/** A reply that is JSON text already, parsed once as the shell's reply is. */
class JsonText {
  constructor(readonly text: string) {}
}
const windows = new Set<string>(['main']);
let emitted: Array<[string, unknown]> | null = null;

const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
  native_call_join: () => null,
  native_call_leave: () => null,
  native_call_list_audio_devices: () => ({
    inputDevices: [{ id: 'mic', label: 'Microphone' }],
    outputDevices: [{ id: 'spk', label: 'Speaker' }],
    selectedInputDeviceId: 'mic',
    selectedOutputDeviceId: 'spk',
  }),
  native_call_drain_events: () => {
    const text = drainText;
    drainText = '[]';
    if (text !== '[]') drainStartedAt = performance.now();
    return new JsonText(text);
  },
  native_call_drain_video_frames: () => [],
  native_call_set_presentation_stage_frame: () => null,
  native_call_set_camera_stage_frames: () => null,
  'plugin:window|current_monitor': () => ({
    name: 'screen',
    position: { x: 0, y: 0 },
    size: { width: 1920, height: 1080 },
    scaleFactor: 1,
    workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
  }),
  'plugin:window|get_all_windows': () => [...windows],
  'plugin:webview|create_webview_window': (args) => {
    windows.add(String((args.options as { label: string }).label));
    return null;
  },
  'plugin:window|show': () => null,
  'plugin:window|set_size': () => null,
  'plugin:window|close': (args) => {
    windows.delete(String(args.label));
    return null;
  },
  'plugin:event|emit_to': () => null,
};

const ipc: IpcObject = {
  invoke(cmd: string, args?: unknown) {
    // the payloads as the page gave them, for the floor to send again: copies kept here instead
    // would load the updates' garbage collection with what only the benchmark holds
    if (cmd === 'plugin:event|emit_to') {
      const { target, payload } = args as { target: string; payload: unknown };
      emitted?.push([target, payload]);
    }
    const request = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    const answer = answers[cmd];
    if (!answer) return Promise.reject(`command ${cmd} not found`);
    const reply = answer(request);
    return Promise.resolve(
      JSON.parse(reply instanceof JsonText ? reply.text : JSON.stringify(reply ?? null)),
    );
  },
  addListener: () => 0,
  removeListener: () => undefined,
  metadata: { windowLabel: 'main', webviewLabel: 'main' },
};
(window as unknown as Record<string, unknown>)[IPC_GLOBAL] = ipc;

const identity = (i: number) => `tenant_1_participant_call_${i}`;

function drainedEvents(phase: number): NativeCallEvent[] {
  const events: NativeCallEvent[] = [];
  for (let i = 0; i < PARTICIPANTS; i += 1) {
    events.push({
      type: 'participantConnected',
      participantIdentity: identity(i),
      participantName: `成員 ${i}`,
    });
  }
  for (let n = phase; events.length < EVENTS; n += 1) {
    const who = identity(n % PARTICIPANTS);
    const step = Math.floor(n / PARTICIPANTS) % 5;
    if (step === 0)
      events.push({
        type: 'trackSubscribed',
        participantIdentity: who,
        trackKind: 'audio',
        source: 'microphone',
        trackSid: `A${n % PARTICIPANTS}`,
      });
    else if (step === 1)
      events.push({
        type: 'trackSubscribed',
        participantIdentity: who,
        trackKind: 'video',
        source: 'camera',
        trackSid: `C${n % PARTICIPANTS}`,
        isMuted: n % 2 === 0,
      });
    else if (step === 2)
      events.push({
        type: 'speakingChanged',
        participantIdentity: who,
        isSpeaking: n % 3 === 0,
      });
    else if (step === 3)
      events.push({
        type: n % 2 ? 'trackMuted' : 'trackUnmuted',
        participantIdentity: who,
        trackKind: 'video',
        source: 'camera',
        trackSid: `C${n % PARTICIPANTS}`,
      });
    else
      events.push({
        type: 'trackMuted',
        participantIdentity: who,
        trackKind: 'audio',
        source: 'microphone',
        trackSid: `A${n % PARTICIPANTS}`,
      });
  }
  return events;
}

const EVENT_TEXTS = [JSON.stringify(drainedEvents(0)), JSON.stringify(drainedEvents(1))];
const JOIN_TEXT = JSON.stringify(drainedEvents(0).slice(0, PARTICIPANTS));
const noop = () => undefined;

function panelProps(): Omit<
  CallMeetingPanelProps,
  'participants' | 'remoteVideoTracks' | 'connectionState'
> {
  return {
    presentation: 'team',
    session: {
      participant: { identity: 'local-user' },
      capabilities: { canPublishVideo: true, canShareScreen: true },
    },
    engineKind: 'native-linux',
    microphoneEnabled: true,
    cameraEnabled: false,
    screenShareEnabled: false,
    screenSharePending: false,
    overlayDetached: false,
    screenShareSources: [],
    screenShareSourcesLoading: false,
    screenShareSourcesError: null,
    elapsedSeconds: 0,
    minimized: false,
    audioOutputDeviceSelectionSupported: true,
    recordingEnabled: false,
    recordingPending: false,
    recordingActive: false,
    onToggleMicrophone: noop,
    onToggleCamera: noop,
    onToggleScreenShare: noop,
    onLoadScreenShareSources: noop,
    onDisconnect: noop,
    onSelectAudioDevice: noop,
    onMinimize: noop,
    onRestore: noop,
  };
}

function EngineWindow({
  engine,
  onRendered,
}: {
  engine: CallEngine;
  onRendered(list: unknown[]): void;
}) {
  const participants = useCallEngineState(engine, (s) => s.participants);
  const tracks = useCallEngineState(engine, (s) => s.remoteVideoTracks);
  const state = useCallEngineState(engine, (s) => s.connectionState);
  useLayoutEffect(() => {
    onRendered(participants);
  });
  return (
    <CallMeetingPanel
      {...panelProps()}
      participants={participants}
      remoteVideoTracks={tracks}
      connectionState={state}
    />
  );
}

/**
 * Ticks of a running call: the window shows 51 participants; each measured tick drains 5,000
 * events of the 50 remote ones, from the drain's request to the window's next commit.
 */
async function engineTicks(count: number): Promise<{ ticks: number[]; floors: number[] }> {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const root = createRoot(element);
  const engine = new CallEngine({
    detectKind: () => 'native-linux',
    allowSimulatedMedia: true,
  });
  let shown: unknown[] = [];
  let waiting: { from: unknown[]; resolve(): void } | null = null;
  root.render(
    <I18nextProvider i18n={getI18n()}>
      <EngineWindow
        engine={engine}
        onRendered={(list) => {
          shown = list;
          if (waiting && list !== waiting.from && list.length === PARTICIPANTS + 1) {
            waiting.resolve();
            waiting = null;
          }
        }}
      />
    </I18nextProvider>,
  );
  const nextCommit = () => new Promise<void>((resolve) => (waiting = { from: shown, resolve }));
  drainText = JOIN_TEXT;
  const joined = nextCommit();
  await engine.connect('sim://bench', 'token');
  await joined;
  const ticks: number[] = [];
  const floors: number[] = [];
  for (let i = 0; i < count; i += 1) {
    const committed = nextCommit();
    drainText = EVENT_TEXTS[i % 2]!;
    await committed;
    ticks.push(performance.now() - drainStartedAt);
    // the floor between the ticks, well clear of the work each leaves behind (frames, collection),
    // so that its runs meet the same seconds of a shared machine as the ticks
    await new Promise((resolve) => setTimeout(resolve, FLOOR_DELAY_MS));
    floors.push(parseAndCountOnce(EVENT_TEXTS[i % 2]!));
  }
  engine.discard();
  root.unmount();
  element.remove();
  return { ticks, floors };
}

/** The floor: reading the same text and counting its events by type. */
function parseAndCountOnce(text: string): number {
  const start = performance.now();
  const counts: Record<string, number> = {};
  for (const event of JSON.parse(text) as NativeCallEvent[])
    counts[event.type] = (counts[event.type] ?? 0) + 1;
  const took = performance.now() - start;
  if (Object.keys(counts).length === 0) throw new Error('no events');
  return took;
}

/** A camera frame as the page gets it from the shell: a string read from the reply's JSON. */
function frame(i: number): string {
  const text = `data:image/jpeg;base64,${btoa(String(i).padStart(8, '0').repeat(1500))}`;
  return JSON.parse(JSON.stringify(text)) as string;
}

function overlayState(i: number): CallOverlayState {
  return {
    microphoneEnabled: Math.floor(i / 50) % 2 === 0,
    cameraEnabled: true,
    elapsedSeconds: 0,
    startedAtMs: 1_700_000_000_000,
    nativeCameraRenderingEnabled: false,
    participants: Array.from({ length: 6 }, (_, p) => ({
      identity: identity(p),
      state: 'joined' as const,
      displayName: `成員 ${p}`,
      avatarUrl: null,
      microphoneEnabled: true,
      isSpeaking: (Math.floor(i / 10) + p) % 7 === 0,
      cameraEnabled: true,
      cameraFrameDataUrl: frame(i * 6 + p),
      isLocal: p === 0,
      screenShareEnabled: p === 0,
    })),
  };
}

const overlayStates: CallOverlayState[] = [];
/** What each update sent, by window, as the page gave it: the floor sends the same again. */
let overlayPayloads: Array<Array<[string, unknown]>> = [];

/** 600 updates of the open call-share windows. */
async function overlayUpdates(): Promise<number> {
  await openCallShareOverlays(overlayStates[0]!);
  const groups: Array<Array<[string, unknown]>> = [];
  const start = performance.now();
  for (let i = 1; i <= UPDATES; i += 1) {
    emitted = [];
    await openCallShareOverlays(overlayStates[i]!);
    groups.push(emitted);
  }
  const took = performance.now() - start;
  emitted = null;
  await closeCallShareOverlays();
  overlayPayloads = groups;
  return took;
}

/** The floor: the payloads of the updates to the same windows by plain emitTo, update by update. */
async function plainEmits(): Promise<number> {
  const start = performance.now();
  for (const group of overlayPayloads) {
    await Promise.all(
      group.map(([target, payload]) =>
        emitToWindow(target, SHELL_EVENTS.callShareOverlayState, payload),
      ),
    );
  }
  return performance.now() - start;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function run(): Promise<Record<string, number>> {
  const measured = await engineTicks(16);
  const ticks = measured.ticks.slice(1);
  const floors = measured.floors.slice(1);
  // the states are made once, before any measuring, so that neither side is measured while the
  // garbage of making 3,600 frames is collected; the two sides take turns at going first
  for (let i = 0; i <= UPDATES; i += 1) overlayStates.push(overlayState(i));
  await overlayUpdates();
  await plainEmits();
  const updates: number[] = [];
  const emits: number[] = [];
  for (let i = 0; i < 6; i += 1) {
    if (i % 2 === 0) {
      updates.push(await overlayUpdates());
      emits.push(await plainEmits());
    } else {
      emits.push(await plainEmits());
      updates.push(await overlayUpdates());
    }
  }
  return {
    engine_tick: median(ticks),
    parse_count: median(floors),
    overlay_updates: median(updates),
    overlay_emit_to: median(emits),
  };
}

(window as unknown as { runCallsBench: typeof run }).runCallsBench = run;
