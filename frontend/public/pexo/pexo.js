// PexoJS: the script mini-app pages include to talk to their host through `LumoAPI`.
(function (global) {
  'use strict';
  var VERSION = '1.0.18';
  var api = function () {
    return global.LumoAPI;
  };
  var payload = null;
  var nestedDeep = function () {
    try {
      return global.parent !== global && global.parent.parent !== global.parent;
    } catch (error) {
      return true;
    }
  };
  var log = function (text) {
    var host = api();
    if (host && host.isLog === true) console.log('[PexoJS ]', VERSION, '', text);
  };
  var randomKey = function () {
    return String(Math.floor(Math.random() * 16777216));
  };
  var notInit = function () {
    return { code: 'Pexo.NotInit' };
  };

  var PexoJS = {
    version: VERSION,
    onCloseWindow: function (cancel) {
      cancel(false);
    },
    onPexoEvent: function () {},
  };

  // A keyed call: a once-listener for the event name + key resolves the promise, then the host
  // member is called with the arguments and the key.
  function keyed(member, eventName, args, key, beforeInit) {
    return new Promise(function (resolve) {
      var host = api();
      if (!payload || !host) {
        resolve(beforeInit === undefined ? notInit() : beforeInit);
        return;
      }
      host.listenonce(eventName + key, function (_event, data) {
        resolve(data);
      });
      host[member].apply(host, args.concat([key]));
    });
  }
  function passThrough(member, args, result) {
    var host = api();
    if (!payload || !host) return null;
    var answer = host[member].apply(host, args);
    return result === undefined ? answer : result;
  }

  PexoJS.init = function (pexoId) {
    return new Promise(function (resolve) {
      var host = api();
      if (!host) {
        resolve(false);
        return;
      }
      host.listenonce('initLApp', function (_event, data) {
        if (data && data.code === 'Pexo.OK') {
          payload = data;
          log('init ok');
          resolve(true);
        } else {
          resolve(false);
        }
      });
      host.init(pexoId);
    });
  };
  PexoJS.getAuthToken = function () {
    return payload && payload.data ? payload.data.authToken : null;
  };
  PexoJS.getPexoConfig = function () {
    return payload ? payload.pexoItem : null;
  };
  PexoJS.getOpener = function () {
    return payload ? payload.info : null;
  };
  PexoJS.getProfile = function () {
    return payload ? payload.data : null;
  };
  PexoJS.sendMessage = function (msg, type) {
    return passThrough('sendMessage', [msg, type]);
  };
  PexoJS.selectMessage = function (msg) {
    if (nestedDeep()) return null;
    return passThrough('selectMessage', [msg]);
  };
  PexoJS.sendPexoState = function (on) {
    return passThrough('sendState', [on]);
  };
  PexoJS.sendPexoStateNumber = function (count) {
    return passThrough('sendNumber', [count]);
  };
  PexoJS.openWindow = function (args) {
    return passThrough('openWindow', [args]);
  };
  PexoJS.closeWindow = function () {
    return passThrough('closePexo', [], true);
  };
  PexoJS.navigateToTab = function (mainPexoId, args) {
    return passThrough('navigateToTab', [mainPexoId, args]);
  };
  PexoJS.sendData = function (data) {
    return passThrough('sendData', [data]);
  };
  PexoJS.openDev = function () {
    var host = api();
    return host ? host.openDevTools() : null;
  };
  PexoJS.getPexoItem = function (pexoKey) {
    return keyed('getPexoItem', 'getPexoItem', [pexoKey], randomKey());
  };
  PexoJS.scanCode = function () {
    return keyed('scanCode', 'scanCode', [], randomKey());
  };
  PexoJS.getCurrentPosition = function () {
    return keyed('getCurrentPosition', 'getCurrentPosition', [], randomKey());
  };
  PexoJS.shareMessage = function (message) {
    return keyed('shareMessage', 'shareMessage', [message], randomKey());
  };
  PexoJS.sendCmd = function (cmd) {
    return keyed('sendCmd', 'sendCmd', [cmd], randomKey());
  };
  PexoJS.shareTargetPicker = function (templateObj, type) {
    return keyed('shareTargetPicker', 'shareTargetPicker', [templateObj, type], randomKey());
  };
  PexoJS.getAllRooms = function () {
    return keyed('getAllRooms', 'getAllRooms', [], randomKey(), null);
  };
  PexoJS.openChat = function (roomId) {
    return keyed('openChat', 'openRoom', [roomId], randomKey(), null);
  };
  PexoJS.openUserChat = function (openId) {
    return keyed('openUserChat', 'openUserRoom', [openId], randomKey(), null);
  };
  PexoJS.getUserRooms = function (openId) {
    return keyed('getUserRooms', 'getUserRooms', [openId], randomKey(), null);
  };
  PexoJS.startEvent = function (eventName) {
    return keyed('startEvent', 'startEvent', [eventName], randomKey());
  };
  PexoJS.stopEvent = function (eventName) {
    return keyed('stopEvent', 'stopEvent', [eventName], randomKey());
  };
  PexoJS.getRoomStatus = function (roomId) {
    var host = api();
    if (!payload || !host) return Promise.resolve(notInit());
    return new Promise(function (resolve) {
      host.listenonce('getRoomStatus' + roomId, function (_event, data) {
        resolve(data);
      });
      host.getRoomStatus(roomId);
    });
  };
  function byOpenId(member) {
    return function (openId, type) {
      var host = api();
      if (!payload || !host) return Promise.resolve(notInit());
      return new Promise(function (resolve) {
        host.listenonce(member + openId + type, function (_event, data) {
          resolve(data);
        });
        host[member](openId, type);
      });
    };
  }
  PexoJS.getAvatar = byOpenId('getAvatar');
  PexoJS.getUser = byOpenId('getUser');
  PexoJS.subscribeCurrentPosition = function () {
    return {
      subscribe: function (observer) {
        var host = api();
        if (!payload || !host) {
          if (observer.next) observer.next(notInit());
          if (observer.complete) observer.complete();
          return;
        }
        var key = randomKey();
        host.listen('CurrentPositionChanged' + key, function (_event, data) {
          if (observer.next) observer.next(data);
        });
        host.listen('CurrentPositionComplete' + key, function (_event, data) {
          if (observer.complete) observer.complete(data);
        });
        host.subscribeCurrentPosition(key);
      },
    };
  };
  PexoJS.openContactChat = function (serviceNumberId, openId) {
    if (passThrough('openContactChat', [serviceNumberId, openId]) === null) return null;
    return Promise.resolve({ code: 'Pexo.OK' });
  };
  PexoJS.openBossContactChat = function (openId) {
    if (passThrough('openContactChat', [undefined, openId]) === null) return null;
    return Promise.resolve({ code: 'Pexo.OK' });
  };
  PexoJS.getClientType = function () {
    if (nestedDeep()) return 'iframe';
    if (payload && payload.data) return payload.data.clientType;
    return api() ? 'client' : 'other';
  };
  PexoJS.getNative = function () {
    var host = api();
    return new Promise(function (resolve) {
      if (!host || typeof host.getNative !== 'function') {
        log('Not support getNative');
        resolve(null);
        return;
      }
      host.listenonce('getNative', function (_event, data) {
        resolve(data);
      });
      host.getNative();
    });
  };

  var host = api();
  if (host) {
    host.removeAllListen();
    host.listen('closePexo', function () {
      PexoJS.onCloseWindow(function (cancelled) {
        if (cancelled !== true) host.closePexo();
      });
    });
    host.listen('pexoEvent', function (_event, data) {
      PexoJS.onPexoEvent(data);
    });
  }
  global.PexoJS = PexoJS;
})(window);
