#!/bin/sh
# Sets up, builds and starts the editor: scripts/kivo.sh [score.kiv]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target kivo
KIVO_FONT_DIR="${KIVO_FONT_DIR:-$top/data}" exec "$top/build/kivo" "$@"
