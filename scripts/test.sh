#!/bin/sh
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test
# (under Xvfb, so tests that open windows need no real display). The default configuration
# is built too, tests and all, so that a plain build that breaks fails here as well.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_SANITIZE=ON -DKIVO_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
default="$top/build-default"
# The options as they default, whatever an older cache in the folder says.
cmake -S "$top" -B "$default" -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF -DKIVO_TESTS=ON >/dev/null
cmake --build "$default" -j"$(nproc)"
cd "$build"
# The display is always there: a window test that cannot reach it fails instead of skipping.
KIVO_TEST_DISPLAY=required xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" --timeout 600
