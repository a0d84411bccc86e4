#!/usr/bin/env bash
# The main job of ./dev.sh run: a local demo store under out/demo/, served on 127.0.0.1, and the
# launcher started against it from its own folder. Without a display it runs under Xvfb with
# captures and automatic play, then prints where the captures and the log are.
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

write_launcher_folder() {
  local f="$OUT/launcher"
  mkdir -p "$f"
  cp "$LAUNCHER" "$f/"
  cat > "$f/launcher.local.json" <<JSON
{
  // The demo store on this machine; no self-update feed.
  "updateUrl": "",
  "apiUrl": "${BASE}api/common",
  "modern": {
    "storeUrl": "${BASE}store/",
    "assetsUrl": "${BASE}assets/",
    "assetsPackUrl": "${BASE}install/assets-pack.json",
  },
  "classic": { "packUrl": "" },
}
JSON
  LAUNCHER_DIR="$f"
  launcher_command "$f/$(basename "$LAUNCHER")"
}

# LAUNCH: the command that starts the launcher; SHOTS: the captures' folder as the launcher names it.
# A Windows build runs under Wine, which sees this machine's root as drive Z:.
launcher_command() {
  local exe=$1
  LAUNCH=("$exe")
  SHOTS="$OUT/shots"
  UNDER_WINE=0
  case "$exe" in
    *.exe)
      export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows-ui/wine-prefix}"
      LAUNCH=("$PWD/scripts/wine-run.sh" "$exe")
      SHOTS="Z:$OUT/shots"
      UNDER_WINE=1
      ;;
  esac
}

# The Wine session of a Windows run ends with the launcher, so nothing stays bound to a closed display.
stop_wine() {
  [ "$UNDER_WINE" -eq 1 ] || return 0
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}

run_launcher() {
  local args=("$@")
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "${LAUNCH[@]}" "${args[@]}"
    return
  fi
  mkdir -p "$OUT/shots"
  rm -f "$OUT/shots"/launcher-*.png
  echo "No display: running under Xvfb with captures and automatic play."
  xvfb-run -a -s "-screen 0 1920x1080x24" "${LAUNCH[@]}" \
    --shots="$SHOTS" --autoplay --exit-on-play "${args[@]}" || true
  stop_wine
  echo "Captures:"
  ls -1 "$OUT/shots"/launcher-*.png
  echo "Log: $LAUNCHER_DIR/logs/launcher.log"
}

make_sources
publish_store
start_server
write_launcher_folder
echo "Demo store at $BASE (launcher in $LAUNCHER_DIR)"
run_launcher "$@"
