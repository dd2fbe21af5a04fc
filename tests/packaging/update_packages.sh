#!/usr/bin/env bash
# The packages the desktop update's end-to-end test installs: the built tree packed by
# scripts/package under each version given (an older and a newer release), into <out dir> as
# lumo-desktop_<version>_<arch>.deb. Packed --quick: the package's own test checks lintian.
#   update_packages.sh <source dir> <build dir> <out dir> <version>...
# Exit status 77 (skipped) when dpkg-deb is not installed.
set -euo pipefail
source_dir=$1
build_dir=$2
out_dir=$3
shift 3
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed: no packages"; exit 77; }

rm -rf "$out_dir"
mkdir -p "$out_dir"
for version in "$@"; do
  bash "$source_dir/scripts/package" --no-build --quick --build-dir "$build_dir" --out "$out_dir" \
    --version "$version"
done
