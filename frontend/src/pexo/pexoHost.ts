// The host interface a hosted mini-app page talks to: its listeners, the request switch and the
// members same-origin frames call directly.
import { createLogger } from '@/lib/logger';
import type { KnownPexo } from './demoItems';
import type { PexoOpener, PexoProfile } from './pexoProfile';
import { failure, invalidParams, needsRoom, notSupported, ok, type PexoResult } from './pexoResult';
import type { PexoRoomAccess } from './room/roomAccess';
import { ROOM_METHODS, serveRoomMethod, type RoomMethodContext } from './room/roomMethods';

const log = createLogger('[PEXO]');

export const INIT_EVENT_DELAY_MS = 500;

export interface PexoHostAdapter {
  openWindow?(url: string): void | Promise<void>;
  openDevtools?(): void | Promise<void>;
}

export interface PexoHostCallbacks {
  onClose?(): void;
  onUnreadChange?(count: number): void;
  onBadgeStateChange?(on: boolean): void;
  onSelectMessage?(text: string): void;
  onTitleChange?(title: string): void;
  onSendMessage?(message: { content: unknown; type: unknown }): void | Promise<void>;
  onOpenRoom?(roomId: string): void;
  onOpenUserRoom?: RoomMethodContext['onOpenUserRoom'];
  onShareMessage?(payload: unknown): PexoResult | Promise<PexoResult>;
  onShareTargetPicker?(content: unknown, type: unknown): PexoResult | Promise<PexoResult>;
  onNavigateToTab?(pexoId: unknown, args: unknown): void;
}

export interface PexoHostOptions extends PexoHostCallbacks {
  item: KnownPexo;
  opener: PexoOpener | (() => PexoOpener);
  profile: () => PexoProfile;
  knownItems?: readonly KnownPexo[];
  adapter?: PexoHostAdapter;
  /** The chat the page reaches; without it the page sees no rooms. */
  rooms?: PexoRoomAccess;
  /** Opens a new browsing context; the page's `window.open` unless replaced. */
  openBrowserWindow?(url: string, features: string): void;
  /** The page's geolocation; `navigator.geolocation` unless replaced. */
  geolocation?: Pick<Geolocation, 'getCurrentPosition'> | null;
  setTimer?(run: () => void, ms: number): void;
}

type Listener = (event: string, data: unknown) => void;

export interface PexoHost {
  readonly [member: string]: unknown;
  listen(event: string, fn: Listener): void;
  listenonce(event: string, fn: Listener): void;
  removeAllListen(): void;
  emit(event: string, data: unknown): void;
  request(method: string, params?: unknown, callbackId?: string): Promise<PexoResult>;
}

function recordOf(params: unknown): Record<string, unknown> {
  return params && typeof params === 'object' && !Array.isArray(params)
    ? (params as Record<string, unknown>)
    : {};
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

const NO_ROOMS: PexoRoomAccess = {
  activeRoom: () => null,
  rooms: () => [],
  fetchRoom: () => Promise.resolve(null),
  openRoom: () => Promise.reject(new Error('no chat to open rooms in')),
  send: () => Promise.resolve(null),
};

/** Builds the host interface of one hosted page. */
export function createPexoHost(options: PexoHostOptions): PexoHost {
  const listeners = new Map<string, Listener[]>();
  const onceListeners = new Map<string, Listener[]>();
  const item = options.item;
  const known = options.knownItems ?? [item];
  const opener = (): PexoOpener =>
    typeof options.opener === 'function' ? options.opener() : options.opener;
  const inRoom = () => opener().openerScene === 'Room';
  const setTimer = options.setTimer ?? ((run, ms) => void setTimeout(run, ms));
  const openBrowserWindow =
    options.openBrowserWindow ?? ((url, features) => void window.open(url, '_blank', features));

  const emit = (event: string, data: unknown) => {
    for (const fn of listeners.get(event) ?? []) fn(event, data);
    const once = onceListeners.get(event) ?? [];
    onceListeners.delete(event);
    for (const fn of once) fn(event, data);
  };

  const pexoConfig = () => ({
    id: item.id,
    name: item.name,
    title: item.title || item.name,
    url: item.url,
    userType: item.userType ?? 'all',
  });

  const initPayload = (): PexoResult => ({
    code: 'Pexo.OK',
    data: options.profile(),
    pexoId: item.id,
    pexoItem: {
      id: item.id,
      name: item.name,
      title: item.title || item.name,
      url: item.url,
      displayType: item.displayType ?? item.applyType,
      userType: item.userType ?? 'all',
    },
    info: opener(),
  });

  const currentPosition = (): Promise<PexoResult> => {
    const geolocation =
      options.geolocation === undefined
        ? typeof navigator !== 'undefined'
          ? navigator.geolocation
          : null
        : options.geolocation;
    if (!geolocation) return Promise.resolve(notSupported('getCurrentPosition'));
    return new Promise((resolve) => {
      try {
        geolocation.getCurrentPosition(
          (position) =>
            resolve(
              ok({ longitude: position.coords.longitude, latitude: position.coords.latitude }),
            ),
          (error) => {
            log.warn('error getCurrentPosition', error);
            resolve(notSupported('getCurrentPosition'));
          },
        );
      } catch (error) {
        log.warn('error getCurrentPosition', error);
        resolve(notSupported('getCurrentPosition'));
      }
    });
  };

  const roomContext: RoomMethodContext = {
    access: options.rooms ?? NO_ROOMS,
    inRoom,
    emit,
    onOpenRoom: options.onOpenRoom,
    onOpenUserRoom: options.onOpenUserRoom,
    onSendMessage: options.onSendMessage,
  };

  async function serve(method: string, params: unknown, callbackId: string): Promise<PexoResult> {
    const record = recordOf(params);
    const textParams = typeof params === 'string' ? params : '';
    if (ROOM_METHODS.has(method)) {
      return (await serveRoomMethod(method, record, params, callbackId, roomContext))!;
    }
    switch (method) {
      case 'init': {
        const payload = initPayload();
        setTimer(() => emit('initLApp', payload), INIT_EVENT_DELAY_MS);
        return payload;
      }
      case 'getPexoConfig':
        return ok(pexoConfig());
      case 'getPexoItem': {
        const wanted = textOf(record.pexoId) || textOf(record.pexoKey) || textParams || item.id;
        const found = known.find((entry) => entry.pexoKey === wanted || entry.id === wanted);
        const result = found
          ? ok({
              id: found.id,
              name: found.name,
              pexoKey: found.pexoKey ?? found.id,
              title: found.title,
            })
          : failure('Pexo.NotExist');
        emit(`getPexoItem${callbackId}`, result);
        return result;
      }
      case 'getOpener':
        return ok(opener());
      case 'getAuthToken':
        return ok(options.profile().authToken ?? null);
      case 'getProfile':
        return ok(options.profile());
      case 'shareTargetPicker': {
        const result = !inRoom()
          ? needsRoom(method)
          : options.onShareTargetPicker
            ? await options.onShareTargetPicker(record.templateObj, record.type ?? record.options)
            : failure('Pexo.NotSupport');
        emit(`shareTargetPicker${callbackId}`, result);
        return result;
      }
      case 'selectMessage': {
        if (!inRoom()) return needsRoom(method);
        const text = record.msg ?? record.content ?? params;
        if (typeof text !== 'string' || !text.trim()) {
          return invalidParams('selectMessage only supports non-empty text');
        }
        options.onSelectMessage?.(text);
        return ok(true);
      }
      case 'sendPexoState':
      case 'sendState': {
        const value = Boolean(record.value ?? params);
        if (!value) options.onUnreadChange?.(0);
        options.onBadgeStateChange?.(value);
        return ok(true);
      }
      case 'sendPexoStateNumber':
      case 'sendNumber': {
        const count = Number(record.value ?? params ?? 0);
        options.onUnreadChange?.(Number.isFinite(count) ? count : 0);
        return ok(true);
      }
      case 'shareMessage': {
        const payload = record.payload ?? params;
        const result = options.onShareMessage
          ? await options.onShareMessage(payload)
          : failure('Pexo.NotSupport');
        emit(`shareMessage${callbackId}`, result);
        return result;
      }
      case 'scanCode': {
        const result = notSupported('scanCode');
        emit(`scanCode${callbackId}`, result);
        return result;
      }
      case 'getCurrentPosition': {
        const result = await currentPosition();
        emit(`getCurrentPosition${callbackId}`, result);
        return result;
      }
      case 'openWindow':
        return openWindow(record);
      case 'openDev':
      case 'openDevTools':
        try {
          if (!options.adapter?.openDevtools) throw new Error('openDevtools is not available');
          await options.adapter.openDevtools();
          return ok(true);
        } catch (error) {
          log.warn('error openDevTools', error);
          return notSupported('openDevTools');
        }
      case 'changePexoTitle':
      case 'changePexoTilte': {
        const title = typeof params === 'string' ? params : textOf(record.title);
        if (!title.trim()) return invalidParams('title is required');
        options.onTitleChange?.(title.trim());
        return ok(true);
      }
      case 'close':
      case 'closePexo':
      case 'closeWindow':
        options.onClose?.();
        return ok(true);
      case 'confirmCloseWindow':
        options.onClose?.();
        return ok();
      default:
        return notSupported(method);
    }
  }

  async function openWindow(record: Record<string, unknown>): Promise<PexoResult> {
    const url = textOf(record.url).trim();
    if (!url) return invalidParams('url is required');
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      return invalidParams('openWindow only opens http or https addresses');
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
      return invalidParams('openWindow only opens http or https addresses');
    }
    const external = record.external === true;
    try {
      if (!external && options.adapter?.openWindow) {
        await options.adapter.openWindow(parsed.toString());
      } else {
        openBrowserWindow(parsed.toString(), external ? 'noopener,noreferrer' : 'noopener');
      }
      return ok(true);
    } catch (error) {
      log.warn('error openWindow', error);
      return notSupported('openWindow');
    }
  }

  const request = async (method: string, params?: unknown, callbackId?: string) => {
    const id = callbackId ?? textOf(recordOf(params).callbackId);
    return serve(method, params, id);
  };

  const keyed =
    (method: string) =>
    (...args: unknown[]): PexoResult => {
      const result = notSupported(method);
      emit(`${method}${textOf(args[args.length - 1])}`, result);
      return result;
    };

  const callRequest =
    (method: string, toParams: (...args: unknown[]) => unknown = (params) => params) =>
    (...args: unknown[]) =>
      request(method, toParams(...args));

  const members: Record<string, unknown> = {
    listen(event: string, fn: Listener) {
      listeners.set(event, [...(listeners.get(event) ?? []), fn]);
    },
    listenonce(event: string, fn: Listener) {
      onceListeners.set(event, [...(onceListeners.get(event) ?? []), fn]);
    },
    removeAllListen() {
      listeners.clear();
      onceListeners.clear();
    },
    emit,
    request,
    init: callRequest('init'),
    getPexoConfig: callRequest('getPexoConfig'),
    getOpener: callRequest('getOpener'),
    getAuthToken: callRequest('getAuthToken'),
    getProfile: callRequest('getProfile'),
    getRoomStatus: callRequest('getRoomStatus', (roomId) => ({ roomId })),
    getAvatar: callRequest('getAvatar', (openId, scopeId) => ({ openId, scopeId })),
    getUser: callRequest('getUser', (openId, scopeId) => ({ openId, scopeId })),
    closePexo: callRequest('closePexo'),
    closeWindow: callRequest('closeWindow'),
    changePexoTitle: callRequest('changePexoTitle'),
    changePexoTilte: callRequest('changePexoTilte'),
    sendNumber: callRequest('sendNumber'),
    sendState: callRequest('sendState'),
    sendPexoState: callRequest('sendPexoState'),
    sendPexoStateNumber: callRequest('sendPexoStateNumber'),
    sendMessage: callRequest('sendMessage', (msg, type) => ({ msg, type })),
    selectMessage: callRequest('selectMessage'),
    openRoom: callRequest('openRoom', (roomId, callbackId) => ({ roomId, callbackId })),
    openChat: callRequest('openChat', (roomId, callbackId) => ({ roomId, callbackId })),
    openUserRoom: callRequest('openUserRoom', (openId, callbackId) => ({ openId, callbackId })),
    openUserChat: callRequest('openUserChat', (openId, callbackId) => ({ openId, callbackId })),
    getPexoItem: callRequest('getPexoItem', (pexoKey, callbackId) => ({
      pexoKey,
      callbackId,
    })),
    shareMessage: callRequest('shareMessage', (payload, callbackId) => ({ payload, callbackId })),
    shareTargetPicker: callRequest('shareTargetPicker', (templateObj, type, callbackId) => ({
      templateObj,
      type,
      callbackId,
    })),
    openContactChat: callRequest('openContactChat', (serviceNumberId, openId) => ({
      serviceNumberId,
      openId,
    })),
    openBossContactChat: callRequest('openBossContactChat', (openId) => ({ openId })),
    openWindow: callRequest('openWindow'),
    openDevTools: callRequest('openDevTools'),
    openDev: callRequest('openDev'),
    confirmCloseWindow: callRequest('confirmCloseWindow'),
    scanCode: callRequest('scanCode', (callbackId) => ({ callbackId })),
    getCurrentPosition: callRequest('getCurrentPosition', (callbackId) => ({ callbackId })),
    getClientType: () => 'lumo',
    getAllRooms: keyed('getAllRooms'),
    getUserRooms: (openId: unknown, callbackId: unknown) => {
      const result = { ...notSupported('getUserRooms'), data: openId };
      emit(`getUserRooms${textOf(callbackId)}`, result);
      return result;
    },
    startEvent: keyed('startEvent'),
    stopEvent: keyed('stopEvent'),
    sendCmd: keyed('sendCmd'),
    subscribeCurrentPosition: (key: unknown) =>
      emit(`CurrentPositionComplete${textOf(key)}`, { code: 'Pexo.NotSupport' }),
    navigateToTab: (pexoId: unknown, args: unknown) => options.onNavigateToTab?.(pexoId, args),
    sendData: () => ok(true),
    getNative: () => ({ code: 'Pexo.NotSupport' }),
  };
  return Object.freeze(members) as unknown as PexoHost;
}

/** Calls a named member of a host: own members only, never inherited names. */
export function hostMember(host: PexoHost, name: string): ((...args: unknown[]) => unknown) | null {
  if (!Object.prototype.hasOwnProperty.call(host, name)) return null;
  const member = (host as Record<string, unknown>)[name];
  return typeof member === 'function' ? (member as (...args: unknown[]) => unknown) : null;
}
