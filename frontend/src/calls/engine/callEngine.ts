// One call's media: joins a media room natively in the shell (polling its call commands) or with
// livekit-client in the page, and keeps the uniform state the call screens read.
import type { Room, RoomOptions } from 'livekit-client';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { createLogger } from '@/lib/logger';
import type { NativeCallEvent, NativeCallScreenShareSource } from '@/shell';
import {
  isNativeKind,
  type CallAudioDeviceKind,
  type CallConnectionState,
  type CallConnectOptions,
  type CallEngineKind,
  type CallEngineState,
  type ScreenShareSourceChoice,
} from './callEngineTypes';
import { disconnectReasonCode } from '../notices/disconnectReason';
import { detectCallEngineKind } from './engineKind';
import { identitiesMatch } from './identity';
import { isDevPlatformBuild, loggableUrl } from '../service/mediaServerUrl';
import { CallMediaUrlError, isAllowedMediaUrl, withoutToken } from './mediaUrl';
import { audioDevicesOf, emptyNativeModel, type NativeMediaModel } from './nativeModel';
import { shellCallCommands, type NativeCallCommands } from './nativeCommands';
import { NativeEventPoller } from './nativePolling';
import { localParticipantEntry, upsertParticipant, type MediaFlag } from './participants';

const log = createLogger('[LiveKitMeeting]');

// livekit-client is most of the page's code and only a call joined in the page uses it, so it
// loads with the first such call instead of with the application.
const loadWebRoom = () => import('./webRoom');

export const RECONNECT_TIMEOUT_MS = 15000;
export const AUDIO_OUTPUT_UNSUPPORTED =
  'audio output device selection is not supported in the current desktop runtime';

export interface CallEngineDependencies {
  commands?: NativeCallCommands;
  createRoom?: (options: RoomOptions) => Room;
  detectKind?: () => CallEngineKind;
  /** The dev platform's simulated "sim:" rooms; by default only in builds aimed at it. */
  allowSimulatedMedia?: boolean;
  /** Whether the page's media elements can choose their audio output. */
  pageCanSelectAudioOutput?: () => boolean;
}

function pageCanSelectAudioOutput(): boolean {
  return typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype;
}

const LOCAL_USER = 'local-user';

export class CallEngine {
  readonly store: StoreApi<CallEngineState>;
  private readonly commands: NativeCallCommands;
  private readonly createRoom: ((options: RoomOptions) => Room) | undefined;
  private readonly detectKind: () => CallEngineKind;
  private readonly allowSimulated: boolean;
  private readonly canSelectOutput: () => boolean;

  private room: Room | null = null;
  private detachRoom: (() => void) | null = null;
  private localIdentity: string | null = null;
  private native: NativeMediaModel = emptyNativeModel();
  private connectGeneration = 0;
  private deviceGeneration = 0;
  private nativeJoin: Promise<unknown> | null = null;
  private nativeLeave: Promise<void> | null = null;
  private screenShareChange: Promise<void> | null = null;
  private readonly poller: NativeEventPoller;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private discarded = false;

  constructor(dependencies: CallEngineDependencies = {}) {
    this.commands = dependencies.commands ?? shellCallCommands;
    this.createRoom = dependencies.createRoom;
    this.detectKind = dependencies.detectKind ?? (() => detectCallEngineKind());
    this.allowSimulated = dependencies.allowSimulatedMedia ?? isDevPlatformBuild();
    this.canSelectOutput = dependencies.pageCanSelectAudioOutput ?? pageCanSelectAudioOutput;
    this.poller = new NativeEventPoller(this.commands, {
      kind: () => this.kind,
      workingModel: () => this.workingModel(),
      publish: (model) => this.publishNative(model),
      connectionEvent: (event) => this.applyConnectionEvent(event),
    });
    this.store = createStore<CallEngineState>(() => ({
      connectionState: 'idle',
      activeCallEngineKind: 'web',
      lastDisconnectReason: null,
      audioOutputDeviceSelectionSupported: this.canSelectOutput(),
      audioDevices: undefined,
      selectedAudioDeviceIds: {},
      remoteAudioElements: [],
      remoteVideoTracks: [],
      participants: [],
    }));
  }

  get state(): CallEngineState {
    return this.store.getState();
  }

  private get kind(): CallEngineKind {
    return this.state.activeCallEngineKind;
  }

  private patch(patch: Partial<CallEngineState>): void {
    const previous = this.state.connectionState;
    const next: Partial<CallEngineState> = { ...patch };
    if (patch.activeCallEngineKind !== undefined) {
      next.audioOutputDeviceSelectionSupported =
        isNativeKind(patch.activeCallEngineKind) || this.canSelectOutput();
    }
    this.store.setState(next);
    const state = this.state.connectionState;
    if (state !== previous) this.connectionStateChanged(previous, state);
    this.updatePolling();
  }

  private connectionStateChanged(previous: CallConnectionState, state: CallConnectionState): void {
    if (state === 'reconnecting' && previous !== 'reconnecting') {
      this.reconnectTimer = setTimeout(() => void this.reconnectTimedOut(), RECONNECT_TIMEOUT_MS);
    } else if (previous === 'reconnecting' && this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
    }
  }

  private async reconnectTimedOut(): Promise<void> {
    this.reconnectTimer = null;
    log.warn('reconnect timeout reached, closing call session', { kind: this.kind });
    await this.disconnect();
    this.patch({ connectionState: 'closed' });
  }

  /** Everything a call leaves behind, back to the state between calls. */
  private cleared(): Partial<CallEngineState> {
    for (const element of this.state.remoteAudioElements) element.remove();
    this.room = null;
    this.localIdentity = null;
    this.native = emptyNativeModel();
    return {
      remoteAudioElements: [],
      remoteVideoTracks: [],
      participants: [],
      audioDevices: undefined,
      selectedAudioDeviceIds: {},
    };
  }

  async connect(
    livekitUrl: string,
    token: string,
    options: CallConnectOptions = {},
  ): Promise<void> {
    this.connectGeneration += 1;
    this.deviceGeneration += 1;
    const generation = this.connectGeneration;
    const kind = this.detectKind();
    log.info('connect requested', {
      url: loggableUrl(livekitUrl),
      hasToken: token.length > 0,
      tokenLength: token.length,
      kind,
      options,
    });

    await this.settleNativeFlights();
    if (isNativeKind(this.kind)) {
      await this.leaveNative();
      this.patch({ activeCallEngineKind: 'web' });
    }
    if (this.room) {
      log.info('disconnecting previous room before new connect');
      await this.closeWebRoom();
      this.patch(this.cleared());
    }
    if (generation !== this.connectGeneration) return;

    if (!isAllowedMediaUrl(livekitUrl, this.allowSimulated)) {
      log.error('connect failed', { url: loggableUrl(livekitUrl), error: 'address refused' });
      this.patch({ ...this.cleared(), connectionState: 'error', lastDisconnectReason: null });
      throw new CallMediaUrlError();
    }

    this.native = emptyNativeModel();
    this.patch({
      lastDisconnectReason: null,
      connectionState: 'connecting',
      participants: [],
      remoteVideoTracks: [],
      audioDevices: undefined,
      selectedAudioDeviceIds: {},
    });
    if (isNativeKind(kind)) await this.connectNative(kind, generation, livekitUrl, token, options);
    else await this.connectWeb(generation, livekitUrl, token, options);
  }

  private async settleNativeFlights(): Promise<void> {
    while (this.nativeJoin || this.nativeLeave) {
      await Promise.allSettled([this.nativeJoin, this.nativeLeave]);
    }
  }

  private async connectNative(
    kind: CallEngineKind,
    generation: number,
    livekitUrl: string,
    token: string,
    options: CallConnectOptions,
  ): Promise<void> {
    const local = options.localParticipant ?? { identity: LOCAL_USER };
    const microphoneEnabled = options.microphoneEnabled ?? false;
    const cameraEnabled = options.cameraEnabled ?? false;
    const join = this.commands.join({
      livekitUrl,
      token,
      microphoneEnabled,
      cameraEnabled,
      participantIdentity: local.identity,
      ...(local.displayName ? { participantName: local.displayName } : {}),
    });
    // A join that ends after a newer connect or a disconnect is left at once, inside the same
    // flight so that the next connect waits for that leave too.
    const flight = join.then(async () => {
      if (this.nativeLeave) await this.nativeLeave.catch(() => undefined);
      if (generation === this.connectGeneration) return true;
      await this.leaveNative();
      return false;
    });
    this.nativeJoin = flight;
    void flight.then(
      () => this.endJoinFlight(flight),
      () => this.endJoinFlight(flight),
    );
    let current: boolean;
    try {
      current = await flight;
    } catch (joinError) {
      const error = withoutToken(joinError, token);
      if (generation !== this.connectGeneration) throw error;
      await this.leaveNative();
      this.patch({
        ...this.cleared(),
        activeCallEngineKind: 'web',
        connectionState: 'error',
        lastDisconnectReason: null,
      });
      log.error('native call connect failed', { error: String(error) });
      throw error;
    }
    if (!current) return;

    this.localIdentity = local.identity;
    this.patch({
      activeCallEngineKind: kind,
      participants: [
        localParticipantEntry(local.identity, local.displayName, microphoneEnabled, cameraEnabled),
      ],
      connectionState: 'connected',
    });
    void this.discoverNativeDevices(this.deviceGeneration);
    log.info('native call connect completed', { kind });
  }

  private endJoinFlight(flight: Promise<unknown>): void {
    if (this.nativeJoin === flight) this.nativeJoin = null;
  }

  private async discoverNativeDevices(generation: number): Promise<void> {
    try {
      const devices = await this.commands.listAudioDevices();
      if (generation !== this.deviceGeneration || !isNativeKind(this.kind)) return;
      this.patch(audioDevicesOf(devices));
    } catch (error) {
      log.warn('native call audio device discovery failed', { error: String(error) });
    }
  }

  private async connectWeb(
    generation: number,
    livekitUrl: string,
    token: string,
    options: CallConnectOptions,
  ): Promise<void> {
    const web = await loadWebRoom();
    // A disconnect or a newer connect while the library loaded: this join no longer happens.
    if (generation !== this.connectGeneration) return;
    const room = (this.createRoom ?? web.createWebRoom)({ adaptiveStream: true, dynacast: true });
    this.room = room;
    this.detachRoom = web.attachWebRoomHandlers(room, {
      read: () => this.state,
      write: (patch) => {
        if (this.room === room) this.patch(patch);
      },
      localIdentity: () => this.localIdentity,
      reconnecting: () => {
        if (this.room === room) this.patch({ connectionState: 'reconnecting' });
      },
      reconnected: () => {
        if (this.room === room) this.patch({ connectionState: 'connected' });
      },
      disconnected: (reason) => {
        if (this.room !== room) return;
        this.detachWebRoom();
        this.patch({ ...this.cleared(), connectionState: 'closed', lastDisconnectReason: reason });
      },
    });
    try {
      await room.connect(livekitUrl, token);
      if (generation !== this.connectGeneration || this.room !== room) return;
      log.info('connect completed', { url: loggableUrl(livekitUrl) });
      const identity = options.localParticipant?.identity ?? room.localParticipant.identity;
      const displayName = options.localParticipant
        ? options.localParticipant.displayName
        : room.localParticipant.name || undefined;
      this.localIdentity = identity;
      const microphoneEnabled = options.microphoneEnabled ?? false;
      const cameraEnabled = options.cameraEnabled ?? false;
      this.patch({
        participants: [
          localParticipantEntry(identity, displayName, microphoneEnabled, cameraEnabled),
          ...[...room.remoteParticipants.values()].map(web.participantFromRoom),
        ],
      });
      log.info('initial participants resolved', { count: this.state.participants.length });
      if (microphoneEnabled) {
        log.info('publish microphone requested');
        await room.localParticipant.setMicrophoneEnabled(true);
        this.setLocalFlag('microphoneEnabled', true);
        log.info('publish microphone completed');
      }
      if (cameraEnabled) {
        log.info('publish camera requested');
        await room.localParticipant.setCameraEnabled(true);
        this.setLocalFlag('cameraEnabled', true);
        log.info('publish camera completed');
      }
      this.patch({ connectionState: 'connected' });
      log.info('connection state updated', { state: 'connected' });
    } catch (connectError) {
      const error = withoutToken(connectError, token);
      log.error('connect failed', { error: String(error) });
      if (this.room === room) {
        this.detachWebRoom();
        await switchLocalMediaOff(room);
        await room.disconnect().catch(() => undefined);
        this.patch({ ...this.cleared(), connectionState: 'error', lastDisconnectReason: null });
      }
      throw error;
    }
  }

  private detachWebRoom(): void {
    this.detachRoom?.();
    this.detachRoom = null;
  }

  private async closeWebRoom(): Promise<void> {
    const room = this.room;
    if (!room) return;
    this.detachWebRoom();
    await switchLocalMediaOff(room);
    await room.disconnect().catch(() => undefined);
  }

  private setLocalFlag(flag: MediaFlag, value: boolean): void {
    const local = this.localIdentity;
    if (!local) return;
    this.patch({
      participants: upsertParticipant(this.state.participants, local, { [flag]: value }),
    });
  }

  /** Leaves the native room; a leave in progress is reused and failures are only logged. */
  private leaveNative(): Promise<void> {
    if (this.nativeLeave) return this.nativeLeave;
    const leave = this.commands
      .leave()
      .catch((error: unknown) => log.warn('native call leave failed', { error: String(error) }))
      .finally(() => {
        if (this.nativeLeave === leave) this.nativeLeave = null;
      });
    this.nativeLeave = leave;
    return leave;
  }

  async disconnect(): Promise<void> {
    this.connectGeneration += 1;
    this.deviceGeneration += 1;
    const kind = this.kind;
    log.info('disconnect requested', {
      room: this.room ? { name: this.room.name, state: this.room.state } : null,
      kind,
    });
    if (isNativeKind(kind)) {
      await this.leaveNative();
      this.patch({
        ...this.cleared(),
        activeCallEngineKind: 'web',
        connectionState: 'closed',
        lastDisconnectReason: null,
      });
      return;
    }
    await this.closeWebRoom();
    this.patch({ ...this.cleared(), connectionState: 'closed', lastDisconnectReason: null });
  }

  /** The engine is no longer used: it leaves its room and stops its timers. */
  discard(): void {
    this.discarded = true;
    this.updatePolling();
    void this.disconnect();
  }

  async setMicrophoneEnabled(enabled: boolean): Promise<void> {
    log.info('set microphone requested', { enabled });
    if (isNativeKind(this.kind)) {
      await this.commands.setMicrophoneEnabled(enabled);
      this.setLocalFlag('microphoneEnabled', enabled);
      log.info('set native microphone completed', { enabled });
      return;
    }
    await this.room?.localParticipant.setMicrophoneEnabled(enabled);
    this.setLocalFlag('microphoneEnabled', enabled);
    log.info('set microphone completed', { enabled });
  }

  async setCameraEnabled(enabled: boolean): Promise<void> {
    log.info('set camera requested', { enabled });
    if (isNativeKind(this.kind)) {
      await this.commands.setCameraEnabled(enabled);
      const local = this.localIdentity;
      if (!enabled && local) {
        this.patch({
          remoteVideoTracks: this.state.remoteVideoTracks.filter(
            (t) => !(t.source === 'camera' && identitiesMatch(t.participantIdentity, local)),
          ),
        });
      }
      this.setLocalFlag('cameraEnabled', enabled);
      log.info('set native camera completed', { enabled });
      return;
    }
    await this.room?.localParticipant.setCameraEnabled(enabled);
    this.setLocalFlag('cameraEnabled', enabled);
    log.info('set camera completed', { enabled });
  }

  /** One change at a time: a change asked while another runs gets that change's outcome. */
  setScreenShareEnabled(enabled: boolean, source?: ScreenShareSourceChoice): Promise<void> {
    if (this.screenShareChange) return this.screenShareChange;
    const change = this.changeScreenShare(enabled, source).finally(() => {
      if (this.screenShareChange === change) this.screenShareChange = null;
    });
    this.screenShareChange = change;
    return change;
  }

  private async changeScreenShare(
    enabled: boolean,
    source?: ScreenShareSourceChoice,
  ): Promise<void> {
    log.info('set screen share requested', { enabled, source: source?.kind ?? null });
    if (isNativeKind(this.kind)) {
      await this.commands.setScreenShareEnabled(
        enabled,
        source ? { id: source.id, kind: source.kind } : null,
      );
    } else if (this.room) {
      const local = this.room.localParticipant;
      await local.setScreenShareEnabled(enabled);
      if (!enabled) (await loadWebRoom()).stopScreenShareTracks(local);
    }
    this.setLocalFlag('screenShareEnabled', enabled);
    log.info('set screen share completed', { enabled });
  }

  async listScreenShareSources(): Promise<NativeCallScreenShareSource[]> {
    if (!isNativeKind(this.kind)) return [];
    return this.commands.listScreenShareSources();
  }

  async switchActiveDevice(kind: CallAudioDeviceKind, deviceId: string): Promise<void> {
    log.info('switch active device requested', { kind, deviceId });
    if (isNativeKind(this.kind)) {
      if (kind === 'audioinput') await this.commands.setAudioInputDevice(deviceId);
      else await this.commands.setAudioOutputDevice(deviceId);
      this.patch({
        selectedAudioDeviceIds: { ...this.state.selectedAudioDeviceIds, [kind]: deviceId },
      });
      log.info('switch native active device completed', { kind, deviceId });
      return;
    }
    if (kind === 'audiooutput' && !this.canSelectOutput())
      throw new Error(AUDIO_OUTPUT_UNSUPPORTED);
    await this.room?.switchActiveDevice(kind, deviceId);
    this.patch({
      selectedAudioDeviceIds: { ...this.state.selectedAudioDeviceIds, [kind]: deviceId },
    });
    log.info('switch active device completed', { kind, deviceId });
  }

  private updatePolling(): void {
    const { connectionState } = this.state;
    this.poller.update(
      !this.discarded &&
        isNativeKind(this.kind) &&
        (connectionState === 'connected' || connectionState === 'reconnecting'),
    );
  }

  /** The native bookkeeping with the lists as they stand now (local changes included). */
  private workingModel(): NativeMediaModel {
    return {
      participants: new Map(this.state.participants.map((p) => [p.identity, p])),
      videoTracks: this.state.remoteVideoTracks,
      sidSources: this.native.sidSources,
      hiddenKeys: this.native.hiddenKeys,
      drafts: new Map(),
    };
  }

  private publishNative(model: NativeMediaModel): void {
    this.native = model;
    this.patch({
      participants: [...model.participants.values()],
      remoteVideoTracks: model.videoTracks,
    });
  }

  private applyConnectionEvent(event: NativeCallEvent): void {
    if (event.type === 'reconnecting') {
      this.patch({ connectionState: 'reconnecting' });
      return;
    }
    if (event.type === 'reconnected') {
      this.patch({ connectionState: 'connected' });
      return;
    }
    const code = disconnectReasonCode(event.reason, event.error);
    this.patch({
      ...this.cleared(),
      activeCallEngineKind: 'web',
      connectionState: 'closed',
      lastDisconnectReason: code,
    });
    log.info('native call disconnected', {
      reason: event.reason ?? null,
      error: event.error ?? null,
      code,
    });
  }
}

async function switchLocalMediaOff(room: Room): Promise<void> {
  const local = room.localParticipant;
  await Promise.allSettled([
    local.setMicrophoneEnabled(false),
    local.setCameraEnabled(false),
    local.setScreenShareEnabled(false),
  ]);
}
