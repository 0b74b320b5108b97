#!/usr/bin/env bash
# Rewrites the reviewed pictures of the screens in tests/golden/ from the program as it is now, the
# deliberate step after a change of what a screen shows. Builds the unit tests in build/ first
# (scripts/setup.sh test makes that build), then lists the pictures that changed: look at each of
# them, and check its texts, places and colours, before committing them.
#
# Usage: tools/update-goldens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j8 --target unit_tests
TRAINER_UPDATE_GOLDENS=1 build/tests/unit_tests --gtest_filter='Drill/GoldenScreens.*' --gtest_brief=1
git status --short -- tests/golden
