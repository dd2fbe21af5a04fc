// The transcoder's engine life: a conversion past the limit ends the engine and the next one
// starts a fresh engine; a failed load is tried again; the command line and the input names.
// (The conversion itself runs in a real engine: tests/frontend-pages/voice_transcode_test.mjs.)
import { afterEach, describe, expect, it, vi } from 'vitest';

const engines: { exec: ReturnType<typeof vi.fn>; terminated: boolean; files: Set<string> }[] = [];
let loadFailures = 0;

vi.mock('@ffmpeg/ffmpeg', () => ({
  FFmpeg: class {
    files = new Set<string>();
    terminated = false;
    exec = vi.fn(async (args: string[]): Promise<number> => {
      this.files.add(args[args.length - 1]!);
      return 0;
    });
    constructor() {
      engines.push(this);
    }
    async load() {
      if (loadFailures > 0) {
        loadFailures -= 1;
        throw new Error('network down');
      }
    }
    async writeFile(name: string) {
      this.files.add(name);
    }
    async readFile() {
      return new Uint8Array([0, 0, 0, 8, 0x66, 0x74, 0x79, 0x70]);
    }
    async deleteFile(name: string) {
      this.files.delete(name);
    }
    terminate() {
      this.terminated = true;
    }
  },
}));

const { inputExtensionOf, transcodeArguments, transcodeWithFfmpeg, VOICE_TRANSCODE_TIMEOUT_MS } =
  await import('./ffmpegTranscoder');

afterEach(() => {
  vi.useRealTimers();
});

describe('the FFmpeg transcoder', () => {
  it.each([
    ['audio/webm;codecs=opus', 'webm'],
    ['audio/ogg', 'ogg'],
    ['audio/mp4', 'mp4'],
    ['', 'bin'],
  ])('names a %j recording’s input *.%s', (type, extension) => {
    expect(inputExtensionOf(type)).toBe(extension);
  });

  it('runs AAC at 128k with faststart into the output name', () => {
    expect(transcodeArguments('input-1.webm', 'output-1.m4a')).toEqual([
      '-y',
      '-i',
      'input-1.webm',
      '-vn',
      '-c:a',
      'aac',
      '-b:a',
      '128k',
      '-movflags',
      '+faststart',
      'output-1.m4a',
    ]);
  });

  it('answers an .m4a of audio/mp4 and leaves no file behind', async () => {
    const result = await transcodeWithFfmpeg(
      new File(['x'], 'voice-1.webm', { type: 'audio/webm' }),
      'voice-1.m4a',
    );
    expect([result.name, result.type, result.size]).toEqual(['voice-1.m4a', 'audio/mp4', 8]);
    expect([...engines.at(-1)!.files]).toEqual([]);
  });

  it('ends a conversion past the limit with the engine, and loads a fresh engine next time', async () => {
    const file = new File(['x'], 'a.webm', { type: 'audio/webm' });
    await transcodeWithFfmpeg(file, 'a.m4a');
    const engine = engines.at(-1)!;
    engine.exec.mockImplementationOnce(() => new Promise<number>(() => undefined));
    vi.useFakeTimers();
    const settled = transcodeWithFfmpeg(file, 'a.m4a').catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(VOICE_TRANSCODE_TIMEOUT_MS);
    expect(await settled).toBe('VOICE_TRANSCODE_TIMEOUT');
    expect(engine.terminated).toBe(true);
    vi.useRealTimers();
    await transcodeWithFfmpeg(file, 'b.m4a');
    expect(engines.at(-1)).not.toBe(engine);
  });

  it('tries a failed load again on the next use', async () => {
    vi.resetModules();
    const fresh = await import('./ffmpegTranscoder');
    loadFailures = 1;
    const file = new File(['x'], 'c.webm', { type: 'audio/webm' });
    await expect(fresh.transcodeWithFfmpeg(file, 'c.m4a')).rejects.toThrow(
      'FFmpeg load failed: network down',
    );
    await expect(fresh.transcodeWithFfmpeg(file, 'c.m4a')).resolves.toMatchObject({
      name: 'c.m4a',
    });
  });
});
