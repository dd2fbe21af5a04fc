/*
 * Builds the JavaScript that gives a page its side of the IPC, from one template filled with or
 * without a key. In the page, invoke turns arguments into message text, posts it and unwraps the
 * answer; the first listener in a keyed document also opens a waiting call whose answers go to
 * dispatch. The template returns early when window.__LUMO_IPC__ exists, so the first script to run
 * in a document wins, and the keyed one has to run first in the top document.
 * event_dispatch_script reaches the same dispatch from outside, through the __dispatch property.
 */
#include "ipc/ipc_script.h"

#include "lumo/json.h"

namespace lumo::framework::ipc {
namespace {

// Turns text into a complete JavaScript string literal, with its quotes. The replace handler puts
// a replacement character where the text is not valid UTF-8; the default handler would throw
// there.
std::string js_string(std::string_view text) {
  // ensure_ascii keeps U+2028/U+2029 and friends out of the script text.
  return lumo::Json(std::string(text)).dump(-1, ' ', true, lumo::Json::error_handler_t::replace);
}

// %KEY_FIELD%, %EVENT_CHANNEL%, %WINDOW%, %WEBVIEW% and %HANDLER% are replaced with JavaScript
// literals.
//
// The message text is put together from strings: building it as an object would run the
// page's setters and toJSON methods (Object.prototype.key, Object.prototype.toJSON) with the
// key in hand. The key lives only in this closure, as a ready JSON fragment.
constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  if (window.__LUMO_IPC__) return;
  var keyField = %KEY_FIELD%;
  var eventChannel = %EVENT_CHANNEL%;
  var windowLabel = %WINDOW%;
  var webviewLabel = %WEBVIEW%;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[%HANDLER%];
  if (!channel) return;
  var postMessage = channel.postMessage.bind(channel);
  var ErrorType = Error;
  var startsWith = Function.prototype.call.bind(String.prototype.startsWith);
  // The native side sends each answer back as the text of the reply's rejection (a message it
  // builds no script value for): an Error whose message is the answer's JSON text. Anything
  // else (no answer, a refusal of WebKit's own) stays a failure.
  function post(text) {
    return postMessage(text).then(
      function (reply) {
        return reply;
      },
      function (error) {
        var message = error instanceof ErrorType ? error.message : undefined;
        if (typeof message === 'string' && startsWith(message, '{"ok":')) return message;
        throw error;
      }
    );
  }
  var toJson = JSON.stringify;
  var fromJson = JSON.parse;

  function bytesToBase64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(''));
  }

  function invoke(cmd, args) {
    var text;
    try {
      var body;
      if (args instanceof ArrayBuffer) {
        body = '"bytes":' + toJson(bytesToBase64(new Uint8Array(args)));
      } else if (ArrayBuffer.isView(args)) {
        body = '"bytes":' +
          toJson(bytesToBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)));
      } else {
        var payload = args === undefined ? '{}' : toJson(args);
        body = '"payload":' + (payload === undefined ? 'null' : payload);
      }
      text = '{"cmd":' + toJson(String(cmd)) + keyField + ',' + body + '}';
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(text).then(function (reply) {
      var answer = fromJson(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  var listeners = new Map();
  var nextId = 1;
  function addListener(event, handler) {
    var id = nextId++;
    listeners.set(id, { event: String(event), handler: handler });
    openEventChannel();
    return id;
  }
  function removeListener(id) {
    listeners.delete(id);
  }
  function dispatch(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  // The top document takes its events as the answers of one call it keeps waiting on the
  // native side ("plugin:event|next"): each answer is the JSON text of [event, payload, …].
  // The call is made again once they are dispatched, so that what the listeners send goes out
  // first (the native side keeps the events of the meantime). Refused, the document asks no
  // more and its events keep coming as scripts run in the page.
  var channelOpen = false;
  function closeEventChannel() {
    eventChannel = false;
    channelOpen = false;
  }
  function awaitEvents() {
    post('{"cmd":"plugin:event|next"' + keyField + ',"payload":{}}').then(function (reply) {
      var answer = fromJson(reply);
      if (!answer.ok) {
        closeEventChannel();
        return;
      }
      var batch = fromJson(answer.value);
      for (var i = 0; i + 1 < batch.length; i += 2) dispatch(batch[i], batch[i + 1]);
      awaitEvents();
    }, closeEventChannel);
  }
  function openEventChannel() {
    if (!eventChannel || channelOpen) return;
    channelOpen = true;
    awaitEvents();
  }

  function listen(event, handler) {
    var id = addListener(event, handler);
    return invoke('plugin:event|listen', { event: String(event), eventId: id }).then(
      function () {
        return function () {
          removeListener(id);
          invoke('plugin:event|unlisten', { event: String(event), eventId: id }).catch(function () {});
        };
      },
      function (error) {
        removeListener(id);
        throw error;
      }
    );
  }

  var ipc = {
    invoke: invoke,
    addListener: addListener,
    removeListener: removeListener,
    metadata: Object.freeze({ windowLabel: windowLabel, webviewLabel: webviewLabel })
  };
  Object.defineProperty(ipc, '__dispatch', { value: dispatch });
  Object.freeze(ipc);
  var api = Object.freeze({
    invoke: invoke,
    listen: listen,
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
    },
    emitTo: function (label, event, payload) {
      return invoke('plugin:event|emit_to', {
        target: String(label),
        event: String(event),
        payload: payload === undefined ? null : payload
      });
    }
  });
  Object.defineProperty(window, '__LUMO_IPC__', { value: ipc });
  Object.defineProperty(window, '__LUMO__', { value: api });
  Object.defineProperty(window, '__LUMO_SHELL__', { value: true });
})();
)JS";

// Replaces each occurrence of the token and goes on searching behind the inserted value. A value
// that contains its own token is therefore not expanded again, and the loop comes to an end.
void replace_all(std::string& text, std::string_view token, const std::string& value) {
  // With the token %WINDOW% found at 100 and the six characters "main" (quotes included) put in,
  // the next search starts at 106.
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// The placeholders stand bare in the template, so each value put in has to be a whole literal: a
// quoted string from js_string, or true and false. An empty key_field makes the script for
// documents without a key.
std::string build(const std::string& key_field, std::string_view window_label,
                  std::string_view webview_label) {
  std::string script(kTemplate);
  // The fragment is quoted once more here, because the script needs a string whose content is
  // JSON. For the key abc the page's keyField holds ,"key":"abc" and invoke joins it in as
  // {"cmd":"x","key":"abc","payload":{}}.
  replace_all(script, "%KEY_FIELD%", js_string(key_field));
  // Events reach the top document only, which alone has a key.
  replace_all(script, "%EVENT_CHANNEL%", key_field.empty() ? "false" : "true");
  // The labels become the frozen metadata object that page code can read; they take no part in the
  // messages themselves.
  replace_all(script, "%WINDOW%", js_string(window_label));
  replace_all(script, "%WEBVIEW%", js_string(webview_label));
  // Has to be the name under which the native side registered its handler. When the page finds no
  // handler of that name, the script returns before it defines anything.
  replace_all(script, "%HANDLER%", js_string(kMessageHandler));
  return script;
}

}  // namespace

std::string top_frame_script(std::string_view frame_key, std::string_view window_label,
                             std::string_view webview_label) {
  // The leading comma belongs to the fragment, since the page appends it straight after the "cmd"
  // member. That way a missing key leaves no stray comma behind.
  return build(",\"key\":" + js_string(frame_key), window_label, webview_label);
}

std::string all_frames_script(std::string_view window_label, std::string_view webview_label) {
  // Messages from this script carry no "key" member, so caller_for does not count them as coming
  // from the top document. The event channel is off too, and adding a listener opens no waiting
  // call.
  return build("", window_label, webview_label);
}

// Calls dispatch in the page, or does nothing where the IPC object was not defined. For the event
// tick with the payload {"n":1} the text ends in __dispatch("tick",{"n":1});
std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  std::string script = "window.__LUMO_IPC__&&window.__LUMO_IPC__.__dispatch(";
  script += js_string(event);
  script += ",";
  // Pasted in as source, not quoted: js_string would hand the listeners a string in place of the
  // value. It has to be one complete JSON text, or the whole script fails to compile.
  script += payload_json;
  script += ");";
  return script;
}

}  // namespace lumo::framework::ipc
