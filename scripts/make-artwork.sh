#!/usr/bin/env bash
# Regenerates app/Assets/background.jpg, vellmar-logo.png and icon.ico from scripts/artwork.
# Needs g++, pkg-config and qt6-base-dev (./dev.sh deps).
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -fPIC scripts/artwork/generate_artwork.cpp -o "$work/generate_artwork" \
  $(pkg-config --cflags --libs Qt6Gui)
"$work/generate_artwork" app/Assets/Fonts app/Assets
echo "Wrote app/Assets/background.jpg, vellmar-logo.png, icon.ico"
