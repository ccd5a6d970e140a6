#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
source "$(dirname "$0")/common.sh"

build_native
echo "== native tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j2
