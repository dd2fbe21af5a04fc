#!/usr/bin/env bash
# Prints what each failed ctest test said about its failure, taken from the build's LastTest.log:
# the lines naming a failure (assertions, "gave up", test runner marks, sanitizer reports) and the
# last lines of its output. scripts/test calls it last, where a short log excerpt still shows it.
#   failed-test-output.sh <build dir>
set -uo pipefail
build=$1
failed=$build/Testing/Temporary/LastTestsFailed.log
log=$build/Testing/Temporary/LastTest.log
[ -s "$failed" ] && [ -s "$log" ] || exit 0
while IFS=: read -r _ name; do
  [ -n "$name" ] || continue
  section=$(awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, " Test: ") + 7) == name { inside = 1; next }
    inside && /^<end of output>/ { exit }
    inside { print }' "$log")
  echo "scripts/test: --- $name: failure lines"
  grep -E '✖|not ok|Error|gave up|FAILED|Failure|AddressSanitizer|runtime error|expected' <<<"$section" |
    grep -v 'DBus.Error.AccessDenied' | head -25 | cut -c1-400
  echo "scripts/test: --- $name: last lines"
  tail -n 8 <<<"$section" | cut -c1-400
done <"$failed"
