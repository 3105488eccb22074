#!/usr/bin/env bash
# Takes the open panel's picture on a private X server (the panel test that draws the
# sample sessions on a fixed clock) and copies it to docs/open-panel.png for the README.
# Usage: scripts/refresh-open-panel-picture.sh [build folder]   (default: build-check)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-check}"
cmake --build "$build" --target app_panel_x11_tests
# The filter goes through the environment: the program starts itself again under Xvfb.
(cd "$build" && GTEST_FILTER='OpenPanelPicture.*' "$build/bin/app_panel_x11_tests")
picture="$build/pictures/open-panel.png"
if [ ! -s "$picture" ]; then
  echo "No picture was taken (is Xvfb installed?): $picture" >&2
  exit 1
fi
cp "$picture" "$root/docs/open-panel.png"
echo "Updated docs/open-panel.png"
