/*
 * libLumoNativeCallCore: the call engine, driven with JSON text.
 *
 * Ownership: every text a function of this library returns is a new copy on the C heap. It
 * belongs to the caller from the moment it is returned and must be released with
 * lumo_native_call_core_free_string (which hands it to free). The library keeps no reference
 * to it. The command text passed in stays the caller's; it is read only during the call.
 *
 * Threads: lumo_native_call_core_execute must be called from a thread other than the main
 * thread (the one running the GLib default main context). It returns once the command has run
 * on the main thread, with no time limit; the main loop must keep running meanwhile. A call
 * from the main thread is answered with the refusal below and not executed.
 *
 * Fixed answers (byte for byte):
 *   command NULL:            {"id":"unknown","ok":false,"error":"command json is required"}
 *   not a command record:    {"id":"unknown","ok":false,"error":"invalid command json"}
 *   response not encodable:  {"id":"unknown","ok":false,"error":"failed to encode native call
 * response"} called on the main thread: {"id":<the command's
 * id>,"ok":false,"error":"MainThreadCallNotSupported"}
 *
 * A command record is {"id": text, "method": text, "params": {text: text} | null | absent}.
 * Every other answer is {"id", "ok": true, "result"} or {"id", "ok": false, "error"}.
 */
#ifndef LUMO_NATIVE_CALL_CORE_H
#define LUMO_NATIVE_CALL_CORE_H

#define LUMO_NATIVE_CALL_CORE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* "LumoNativeCallCore/1", a new copy on each call; any thread. */
LUMO_NATIVE_CALL_CORE_EXPORT char* lumo_native_call_core_version(void);

/* One response record for one command record (NULL accepted); never NULL while memory lasts. */
LUMO_NATIVE_CALL_CORE_EXPORT char* lumo_native_call_core_execute(const char* command_json);

/* Releases a text returned by the two functions above; NULL does nothing. */
LUMO_NATIVE_CALL_CORE_EXPORT void lumo_native_call_core_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_NATIVE_CALL_CORE_H */
