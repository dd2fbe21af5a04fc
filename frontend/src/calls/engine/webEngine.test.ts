// The engine in a plain page: livekit-client's own Room, its connection replaced by a test double
// (no socket, no peer connection) and its events emitted as the library emits them.
import { DisconnectReason, Room, RoomEvent, Track } from 'livekit-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUDIO_OUTPUT_UNSUPPORTED, CallEngine } from './callEngine';

const PEER = 'tenant_7_participant_c1_15';

let room: Room;
let engine: CallEngine;

function remoteParticipant(identity: string, name?: string) {
  return { identity, name, trackPublications: new Map() } as never;
}

function remoteTrack(kind: 'audio' | 'video', sid: string) {
  const elements: HTMLMediaElement[] = [];
  return {
    kind,
    sid,
    attach: (element?: HTMLMediaElement) => {
      const target = element ?? document.createElement(kind);
      elements.push(target);
      return target;
    },
    detach: () => elements.splice(0),
  } as never;
}

function publication(source: Track.Source, trackSid: string) {
  return { source, trackSid, isMuted: false } as never;
}

beforeEach(async () => {
  engine = new CallEngine({
    createRoom: (options) => {
      room = new Room(options);
      room.connect = vi.fn(async () => undefined);
      room.disconnect = vi.fn(async () => undefined);
      return room;
    },
  });
  await engine.connect('wss://media.example.com', 'token-1', {
    localParticipant: { identity: 'me', displayName: '我' },
  });
});

afterEach(() => {
  engine.discard();
});

describe('calls in the page', () => {
  it('connects with adaptive streaming and dynamic broadcasting', () => {
    expect(room.options.adaptiveStream).toBeTruthy();
    expect(room.options.dynacast).toBe(true);
    expect(room.connect).toHaveBeenCalledWith('wss://media.example.com', 'token-1');
    expect(engine.state.activeCallEngineKind).toBe('web');
    expect(engine.state.connectionState).toBe('connected');
  });

  it('plays a remote microphone from an audio element in the body and removes it again', () => {
    const peer = remoteParticipant(PEER, '小林');
    const track = remoteTrack('audio', 'TA');
    room.emit(RoomEvent.TrackSubscribed, track, publication(Track.Source.Microphone, 'TA'), peer);
    const element = document.body.querySelector<HTMLAudioElement>(
      'audio[data-livekit-remote-audio="true"]',
    );
    expect(element).not.toBeNull();
    expect(element?.autoplay).toBe(true);
    expect(engine.state.remoteAudioElements).toEqual([element]);
    expect(engine.state.participants.find((p) => p.identity === PEER)).toMatchObject({
      displayName: '小林',
      state: 'joined',
      microphoneEnabled: true,
    });

    room.emit(RoomEvent.TrackUnsubscribed, track, publication(Track.Source.Microphone, 'TA'), peer);
    expect(document.body.querySelector('audio')).toBeNull();
    expect(engine.state.remoteAudioElements).toEqual([]);
    expect(engine.state.participants.find((p) => p.identity === PEER)?.microphoneEnabled).toBe(
      false,
    );
  });

  it('caches remote screen shares and drops them when muted', () => {
    const peer = remoteParticipant(PEER);
    room.emit(
      RoomEvent.TrackSubscribed,
      remoteTrack('video', 'TV'),
      publication(Track.Source.ScreenShare, 'TV'),
      peer,
    );
    expect(engine.state.remoteVideoTracks.map((t) => [t.id, t.source])).toEqual([
      [`${PEER}:TV`, 'screen_share'],
    ]);
    room.emit(RoomEvent.TrackMuted, publication(Track.Source.ScreenShare, 'TV'), peer);
    expect(engine.state.remoteVideoTracks).toEqual([]);
    expect(engine.state.participants.find((p) => p.identity === PEER)?.screenShareEnabled).toBe(
      false,
    );
  });

  it('marks exactly the active speakers, never a participant who left', () => {
    const peer = remoteParticipant(PEER);
    const gone = remoteParticipant('gone');
    room.emit(RoomEvent.ParticipantConnected, peer);
    room.emit(RoomEvent.ParticipantConnected, gone);
    room.emit(RoomEvent.ParticipantDisconnected, gone);
    room.emit(RoomEvent.ActiveSpeakersChanged, [peer, gone]);
    const speaking = Object.fromEntries(
      engine.state.participants.map((p) => [p.identity, p.isSpeaking]),
    );
    expect(speaking).toEqual({ me: false, [PEER]: true, gone: false });
    room.emit(RoomEvent.ActiveSpeakersChanged, []);
    expect(engine.state.participants.every((p) => p.isSpeaking === false)).toBe(true);
  });

  it('follows a reconnect and keeps the room’s disconnect reason', () => {
    room.emit(RoomEvent.Reconnecting);
    expect(engine.state.connectionState).toBe('reconnecting');
    room.emit(RoomEvent.Reconnected);
    expect(engine.state.connectionState).toBe('connected');
    room.emit(RoomEvent.Disconnected, DisconnectReason.DUPLICATE_IDENTITY);
    expect(engine.state).toMatchObject({
      connectionState: 'closed',
      lastDisconnectReason: 2,
      participants: [],
    });
  });

  it('refuses an audio output choice the page cannot make', async () => {
    expect(engine.state.audioOutputDeviceSelectionSupported).toBe(false);
    await expect(engine.switchActiveDevice('audiooutput', 'spk-2')).rejects.toThrow(
      AUDIO_OUTPUT_UNSUPPORTED,
    );
  });

  it('lists no screen-share sources: the browser chooses', async () => {
    await expect(engine.listScreenShareSources()).resolves.toEqual([]);
  });

  it('disconnects the room when the call is left', async () => {
    await engine.disconnect();
    expect(room.disconnect).toHaveBeenCalled();
    expect(engine.state).toMatchObject({ connectionState: 'closed', lastDisconnectReason: null });
  });
});
