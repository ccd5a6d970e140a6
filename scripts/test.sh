#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
source "$(dirname "$0")/common.sh"

install_test_locales
build_native
build_windows
echo "== native tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j2
echo "== Windows build under Wine"
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure
