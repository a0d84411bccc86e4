#!/usr/bin/env bash
# The main job of ./dev.sh run: a local demo store under out/demo/, served on 127.0.0.1, with two
# releases of the launcher in its update feed, and the older one installed as the setup would
# (out/demo/install) and started against it: it finds the newer one, downloads and verifies it and
# hands it to the demo's updater, which applies it and starts the launcher again. Without a display
# it runs under Xvfb with captures and automatic play (before and after the update), then prints
# where the captures and the log are. A Windows launcher (an .exe, run under Wine) is started from a
# plain folder instead, without the self-update.
#
#   VELLMAR_DEMO_OUT=DIR           the demo's folder (default out/demo)
#   VELLMAR_DEMO_LAUNCHER=FILE     the launcher to run (default build/bin/vellmar-launcher); an .exe
#                                  runs under Wine (scripts/wine-run.sh, in WINEPREFIX)
#   VELLMAR_DEMO_GAME=FILE         the game client the store carries (default build/bin/vellmar-demo-game)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$PWD/build/bin"
OUT="${VELLMAR_DEMO_OUT:-$PWD/out/demo}"
LAUNCHER="${VELLMAR_DEMO_LAUNCHER:-$BIN/vellmar-launcher}"
GAME="${VELLMAR_DEMO_GAME:-$BIN/vellmar-demo-game}"
WWW="$OUT/www"
SRC="$OUT/src"
VERSION_GAME="1.0.0"
VERSION_ASSETS="2026.12.1"
VERSION_LAUNCHER_OLD="1.0.0"
VERSION_LAUNCHER_NEW="1.0.1"
INSTALL="$OUT/install"

make_sources() {
  [ -f "$SRC/.done" ] && return 0
  rm -rf "$SRC"
  mkdir -p "$SRC/modern" "$SRC/classic" "$SRC/assets"
  cp "$GAME" "$SRC/modern/VellmarOnline.exe"
  printf 'Vellmar Online demo client\n' > "$SRC/modern/readme.txt"
  cp "$GAME" "$SRC/classic/main.exe"
  printf '[Main]\nServer=demo\n' > "$SRC/classic/main.ini"
  mkdir -p "$SRC/classic/data"
  for i in $(seq 1 40); do head -c $((2048 + i * 97)) /dev/urandom > "$SRC/classic/data/pack$i.dat"; done
  # The patch: audio in .wav and .ogg, textures in .png and .ktx2, interface images, plain data.
  local a="$SRC/assets"
  mkdir -p "$a/audio" "$a/textures" "$a/ui" "$a/data"
  for i in $(seq 1 60); do
    head -c $((4000 + i * 131)) /dev/urandom > "$a/audio/sfx_$i.wav"
    head -c $((1500 + i * 53)) /dev/urandom > "$a/audio/sfx_$i.ogg"
  done
  for i in $(seq 1 80); do
    head -c $((6000 + i * 211)) /dev/urandom > "$a/textures/tex_$i.png"
    head -c $((3000 + i * 101)) /dev/urandom > "$a/textures/tex_$i.ktx2"
  done
  for i in $(seq 1 30); do head -c $((900 + i * 17)) /dev/urandom > "$a/ui/icon_$i.png"; done
  for i in $(seq 1 90); do head -c $((500 + i * 300)) /dev/urandom > "$a/data/chunk_$i.bin"; done
  touch "$SRC/.done"
}

write_news() {
  mkdir -p "$WWW/api/common/home"
  cat > "$WWW/api/common/home/last-news" <<'JSON'
[
  {"newsId": 106, "title": "Winter festival: the frozen harbour opens", "news": {"dtPublish": "2026-12-15T18:00:00-03:00", "typeId": 2, "type": {"color": "orange"}}},
  {"newsId": 105, "title": "Scheduled maintenance on Thursday", "news": {"dtPublish": "2026-12-12T09:30:00-03:00", "typeId": 3, "type": {"color": "negative"}}},
  {"newsId": 104, "title": "Patch notes: new dungeon and class balance", "news": {"dtPublish": "2026-12-10T12:00:00Z", "typeId": 1, "type": {"color": "primary"}}},
  {"newsId": 103, "title": "Guild wars season three", "news": {"dtPublish": "2026-12-05T20:00:00-03:00", "typeId": 2, "type": {"color": "deep-purple"}}},
  {"newsId": 102, "title": "Server move completed", "news": {"dtPublish": "2026-11-28T07:15:00-03:00", "typeId": 3, "type": {"color": "blue-grey"}}},
  {"newsId": 101, "title": "Welcome to Vellmar Online", "news": {"dtPublish": "2026-11-20T10:00:00-03:00", "typeId": 1, "type": {"color": "teal"}}}
]
JSON
}

publish_store() {
  rm -rf "$WWW"
  mkdir -p "$WWW"
  "$BIN/vellmar-store" publish "$SRC/modern" "$WWW/store" --version "$VERSION_GAME" --channel modern-win-x64 >/dev/null
  "$BIN/vellmar-store" publish "$SRC/classic" "$WWW/store" --version "$VERSION_GAME" --channel classic >/dev/null
  "$BIN/vellmar-store" publish "$SRC/assets" "$WWW/assets" --version "$VERSION_ASSETS" --flat >/dev/null
  "$BIN/vellmar-store" pack "$SRC/assets" "$WWW/install" --version "$VERSION_ASSETS" --part-size 1 >/dev/null
  write_news
}

start_server() {
  "$BIN/vellmar-store" serve "$WWW" --port 0 > "$OUT/serve.out" 2>&1 &
  SERVER=$!
  trap 'kill $SERVER 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    grep -q '^http' "$OUT/serve.out" 2>/dev/null && break
    sleep 0.05
  done
  BASE=$(grep -m1 '^http' "$OUT/serve.out")
}

# The launcher's own update feed: two releases of the built launcher, 1.0.0 and 1.0.1, on this
# platform's channel.
release_launcher() {
  local build="$OUT/launcher-build"
  rm -rf "$build"
  mkdir -p "$build"
  cp "$LAUNCHER" "$build/vellmar-launcher"
  printf 'Vellmar Online launcher %s\n' "$VERSION_LAUNCHER_OLD" >"$build/release.txt"
  "$BIN/vellmar-store" release "$build" "$WWW/launcher" --version "$VERSION_LAUNCHER_OLD" --channel linux >/dev/null
  printf 'Vellmar Online launcher %s\n' "$VERSION_LAUNCHER_NEW" >"$build/release.txt"
  "$BIN/vellmar-store" release "$build" "$WWW/launcher" --version "$VERSION_LAUNCHER_NEW" --channel linux >/dev/null
}

# write_local_config FILE UPDATE_URL: the launcher's local configuration pointing every address at
# the demo store; an empty UPDATE_URL turns the self-update off.
write_local_config() {
  cat > "$1" <<JSON
{
  // The demo store on this machine${2:+, and its launcher releases}.
  "updateUrl": "$2",
  "apiUrl": "${BASE}api/common",
  "modern": {
    "storeUrl": "${BASE}store/",
    "assetsUrl": "${BASE}assets/",
    "assetsPackUrl": "${BASE}install/assets-pack.json",
  },
  "classic": { "packUrl": "" },
}
JSON
}

# An install as the setup makes it: the updater at the root, the older release in current/, and the
# local configuration at the root (it outlives updates). The demo's updater installs the first release.
write_install() {
  rm -rf "$INSTALL"
  mkdir -p "$INSTALL"
  cp scripts/demo-updater.sh "$INSTALL/UpdateNix"
  "$INSTALL/UpdateNix" apply --package "$WWW/launcher/Vellmar-$VERSION_LAUNCHER_OLD-full.nupkg" --root "$INSTALL"
  write_local_config "$INSTALL/launcher.local.json" "${BASE}launcher/"
  LAUNCHER_DIR="$INSTALL/current"
}

# A Windows launcher runs from a plain folder under Wine, which sees this machine's root as drive Z:;
# the self-update is the Linux demo's.
run_windows_launcher() {
  local f="$OUT/launcher"
  mkdir -p "$f"
  cp "$LAUNCHER" "$f/"
  write_local_config "$f/launcher.local.json" ""
  export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows-ui/wine-prefix}"
  local launch=("$PWD/scripts/wine-run.sh" "$f/$(basename "$LAUNCHER")")
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "${launch[@]}" "$@" || true
  else
    echo "No display: running under Xvfb with captures and automatic play."
    mkdir -p "$OUT/shots"
    rm -f "$OUT/shots"/launcher-*.png
    xvfb-run -a -s "-screen 0 1920x1080x24" "${launch[@]}" --shots="Z:$OUT/shots" --autoplay --exit-on-play "$@" || true
    echo "Captures:"
    ls -1 "$OUT/shots"/launcher-*.png || true
  fi
  # The Wine session ends with the launcher, so nothing stays bound to a closed display.
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  echo "Log: $f/logs/launcher.log"
}

# Waits up to 30 s for the demo updater to log that it applied the newer release.
wait_for_update() {
  for _ in $(seq 1 300); do
    grep -q " applied $VERSION_LAUNCHER_NEW\$" "$INSTALL/updater.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The demo's server lives as long as this script, so the script itself starts the updated launcher
# (the updater would otherwise do it).
run_launcher() {
  export VELLMAR_DEMO_NO_RESTART=1
  local shots=""
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || {
    shots="$OUT/shots"
    echo "No display: running under Xvfb with captures and automatic play."
  }
  start_launcher "$shots" "$@"
  if wait_for_update; then
    echo "Self-update: the updater applied $VERSION_LAUNCHER_NEW; starting the launcher again."
    start_launcher "${shots:+$OUT/shots-updated}" "$@"
  else
    echo "Self-update: no release was applied (see the log)."
  fi
  echo "Log: $INSTALL/logs/launcher.log"
  grep -a '\[update\]' "$INSTALL/logs/launcher.log" | sed 's/^/  /' || true
}

# start_launcher SHOTS [ARGS...]: with a display the window opens; with SHOTS it runs under Xvfb and
# writes its captures there.
start_launcher() {
  local shots=$1
  shift
  if [ -z "$shots" ]; then
    "$LAUNCHER_DIR/vellmar-launcher" "$@" || true
    return
  fi
  mkdir -p "$shots"
  rm -f "$shots"/launcher-*.png
  xvfb-run -a -s "-screen 0 1920x1080x24" "$LAUNCHER_DIR/vellmar-launcher" \
    --shots="$shots" --autoplay --exit-on-play "$@" || true
  echo "Captures:"
  ls -1 "$shots"/launcher-*.png || true
}

make_sources
publish_store
if [[ "$LAUNCHER" == *.exe ]]; then
  start_server
  echo "Demo store at $BASE"
  run_windows_launcher "$@"
  exit 0
fi
release_launcher
start_server
write_install
echo "Demo store at $BASE (launcher $VERSION_LAUNCHER_OLD installed in $INSTALL, $VERSION_LAUNCHER_NEW in the feed)"
run_launcher "$@"
