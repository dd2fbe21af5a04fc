// Prints one line per failed Vitest test (or per test file that failed to run) from the JSON
// report that scripts/test asks Vitest to write: the file, the test's full name and the first
// line of its first failure message.
//   node scripts/vitest-failures.mjs <report.json>
import { readFileSync } from 'node:fs';
import path from 'node:path';

const firstLine = (text) =>
  String(text ?? '')
    .split('\n')
    .find((line) => line.trim() !== '') ?? '';
const report = JSON.parse(readFileSync(process.argv[2], 'utf8'));
let named = 0;
for (const file of report.testResults ?? []) {
  const name = path.relative(process.cwd(), file.name);
  const failed = (file.assertionResults ?? []).filter((test) => test.status === 'failed');
  for (const test of failed) {
    named += 1;
    console.log(
      `scripts/test: failed front-end test ${name} > ${test.fullName}: ${firstLine(test.failureMessages?.[0])}`,
    );
  }
  if (file.status === 'failed' && failed.length === 0) {
    named += 1;
    console.log(`scripts/test: failed front-end file ${name}: ${firstLine(file.message)}`);
  }
}
if (named === 0 && report.success === false) {
  console.log(
    'scripts/test: Vitest failed outside any test (an unhandled error or rejection; see its output)',
  );
}
