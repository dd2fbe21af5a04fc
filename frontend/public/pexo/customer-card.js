// The demo customer card: fills itself from the host's init payload and exercises a few host calls.
(function () {
  'use strict';
  var byId = function (id) {
    return document.getElementById(id);
  };
  var setText = function (id, text) {
    byId(id).textContent = text;
  };
  // Shows only that a token exists and its length, never its characters.
  var maskToken = function (token) {
    if (typeof token !== 'string' || token === '') return '无';
    return '已提供（' + token.length + ' 字符，已隐藏）';
  };
  var maskDeep = function (value) {
    if (Array.isArray(value)) return value.map(maskDeep);
    if (value && typeof value === 'object') {
      var copy = {};
      Object.keys(value).forEach(function (key) {
        copy[key] = /token/i.test(key) ? maskToken(value[key]) : maskDeep(value[key]);
      });
      return copy;
    }
    return value;
  };
  var dotOn = true;
  var unread = 0;

  PexoJS.init('pexo-customer-card').then(function (ready) {
    if (!ready) {
      setText('status', '初始化失败');
      return;
    }
    var opener = PexoJS.getOpener() || {};
    var profile = PexoJS.getProfile() || {};
    var roomInfo = opener.roomInfo || {};
    var user = opener.userInfo || {};
    var name = user.nickName || roomInfo.roomName || '访客';
    setText('name', name);
    setText('avatar', name.charAt(0));
    setText('channel', roomInfo.channel || '渠道未知');
    setText(
      'room-line',
      '房间: ' + (opener.roomId || '-') + ' · 来源: ' + (opener.openerSource || '-'),
    );
    setText('field-room', (roomInfo.roomName || '-') + ' / ' + (opener.roomId || '-'));
    var business = opener.businessObj || {};
    setText('field-business', business.businessId || '无业务绑定');
    setText('field-user', (profile.nickName || '-') + '（' + (profile.userType || '-') + '）');
    setText('field-token', maskToken(PexoJS.getAuthToken()));
    var raw = { profile: profile, config: PexoJS.getPexoConfig(), opener: opener };
    setText('raw', JSON.stringify(maskDeep(raw), null, 2));
    setText('status', 'Pexo 就绪');
  });

  byId('close').addEventListener('click', function () {
    PexoJS.onCloseWindow(function (cancelled) {
      if (cancelled !== true) PexoJS.closeWindow();
    });
  });
  byId('greet').addEventListener('click', function () {
    PexoJS.sendMessage({ text: '👋 欢迎体验 Pexo 集成！' }, 'Text');
  });
  byId('dot').addEventListener('click', function () {
    dotOn = !dotOn;
    PexoJS.sendPexoState(dotOn);
    setText('dot', dotOn ? '关闭小红点' : '开启小红点');
  });
  byId('unread').addEventListener('click', function () {
    unread += 1;
    PexoJS.sendPexoStateNumber(unread);
  });
  byId('devtools').addEventListener('click', function () {
    PexoJS.openDev();
  });
})();
