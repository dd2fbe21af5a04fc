// The media benchmark page: the legacy workbook reader beside npm xlsx on the same .xls bytes,
// and the voice conversion (FFmpeg in the page) of a recording, each timed by the page's clock.
import * as XLSX from "xlsx";
import { readLegacyWorkbook } from "@/chat/media/sheets/legacyWorkbook";
import { SHEET_LIMITS } from "@/chat/media/sheets/sheetLimits";
import { transcodeWithFfmpeg } from "@/chat/uploads/voice/ffmpegTranscoder";

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function timed(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

declare global {
  interface Window {
    runSheetBench(base64: string, rounds: number): { legacy_reader: number; xlsx_read: number; rows: number };
    runVoiceBench(base64: string, type: string): Promise<{ first: number; loaded: number; bytes: number }>;
  }
}

window.runSheetBench = (base64, rounds) => {
  const bytes = bytesOf(base64);
  let rows = 0;
  // the same job for both: the first sheet's rows a preview shows
  const read = () => XLSX.read(bytes, { type: "array", sheetRows: SHEET_LIMITS.rows });
  // one unmeasured round each, then alternating rounds
  readLegacyWorkbook(bytes, "bench.xls");
  read();
  const legacy: number[] = [];
  const floor: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    legacy.push(timed(() => (rows = readLegacyWorkbook(bytes, "bench.xls").rows.length)));
    floor.push(timed(read));
  }
  return { legacy_reader: median(legacy), xlsx_read: median(floor), rows };
};

window.runVoiceBench = async (base64, type) => {
  const file = new File([bytesOf(base64)], "voice-1.webm", { type });
  let start = performance.now();
  await transcodeWithFfmpeg(file, "voice-1.m4a");
  const first = performance.now() - start;
  start = performance.now();
  const converted = await transcodeWithFfmpeg(file, "voice-2.m4a");
  return { first, loaded: performance.now() - start, bytes: converted.size };
};
