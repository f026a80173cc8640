#!/usr/bin/env bash
# Builds the Debian package of velt and veltdb: build/package/velt_VERSION_ARCH.deb.
# Install it with: sudo apt-get install ./build/package/velt_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build/package"
"$here/scripts/setup.sh"
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF -DVELT_BENCH=OFF >/dev/null
cmake --build "$dir" --target velt veltdb
(cd "$dir" && cpack -G DEB -B "$dir")
ls "$dir"/velt_*.deb
