#!/usr/bin/env bash
# Cross-builds Qt for the Windows launcher from Debian's qt6-base source into its own prefix of the cache
# folder: static libraries of Core, Gui and Widgets, the Windows platform plugin and the JPEG and ICO
# image plugins (the backdrop and the window icon), release, without the modules and features the
# launcher does not use. The host's Qt of the same version provides moc, rcc and uic. Rebuilt only when
# the pinned version or the recipe below changes.
#
#   scripts/windows-qt.sh              prints the Qt prefix on its last line
#   VELLMAR_WIN_CACHE=DIR              the cache folder (default ~/.cache/vellmar-windows)
#   VELLMAR_JOBS=N                     parallel jobs (default: the processors this process may use)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CACHE="${VELLMAR_WIN_CACHE:-$HOME/.cache/vellmar-windows}"
JOBS="${VELLMAR_JOBS:-$(nproc)}"
TOOLCHAIN="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake"

# The host's tools must be of the same version as the source.
PACKAGE=qt6-base
VERSION=6.4.2+dfsg-10
HOST_PREFIX=/usr
HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

QT="$CACHE/qt"
PREFIX="$QT/prefix"
WORK="$QT/work"
SOURCES="$CACHE/sources"

log() { echo "windows-qt: $*" >&2; }

# Tablet support is off because Debian's source lacks the Wintab header; OpenGL stays on (desktop,
# opengl32) because the Windows platform plugin does not build without it. Every third-party library
# is Qt's bundled copy, so nothing is taken from the toolchain or the other prefix. Widgets and
# document formats the window never shows (main windows, standard dialogs, ...) are left
# out.
configure_qt() {
  local source=$1 build=$2
  # The OpenGL modules are left out: the platform plugin's GL context lives in Qt Gui and uses no
  # header of Qt OpenGL, which it links only by name.
  sed -i 's/^\( *\)add_subdirectory(opengl\(widgets\)\?)/\1# &/' "$source/src/CMakeLists.txt"
  sed -i 's/^\( *\)Qt::OpenGLPrivate$/\1# &/' "$source/src/plugins/platforms/windows/CMakeLists.txt"
  # Qt Gui builds its DirectWrite font database only together with Direct2D, which is off; the platform
  # plugin asks for it only when told to ("fontengine=directwrite"), so that choice goes with it.
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$source/src/plugins/platforms/windows/qwindowsintegration.cpp"
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELLMAR_WIN_PREFIX="$PREFIX" \
    -DQT_HOST_PATH="$HOST_PREFIX" -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_GENERATE_SBOM=OFF \
    -DINPUT_opengl=desktop -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF \
    -DFEATURE_gif=OFF -DFEATURE_style_windowsvista=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF -DFEATURE_qmake=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_pkg_config=OFF \
    -DFEATURE_graphicsview=ON -DFEATURE_graphicseffect=ON -DFEATURE_dockwidget=OFF \
    -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF \
    -DFEATURE_lcdnumber=OFF -DFEATURE_splashscreen=OFF -DFEATURE_wizard=OFF -DFEATURE_filedialog=OFF \
    -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_inputdialog=OFF \
    -DFEATURE_errormessage=OFF -DFEATURE_progressdialog=OFF -DFEATURE_keysequenceedit=OFF \
    -DFEATURE_commandlinkbutton=OFF -DFEATURE_toolbox=OFF -DFEATURE_columnview=OFF -DFEATURE_undoview=OFF \
    -DFEATURE_datawidgetmapper=OFF -DFEATURE_fscompleter=OFF -DFEATURE_filesystemmodel=OFF \
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_systemtrayicon=OFF -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF \
    -DFEATURE_pdf=OFF -DFEATURE_movie=OFF
}

build_qt() {
  local source=$1 build="$WORK/build"
  rm -rf "$build" "$PREFIX"
  configure_qt "$source" "$build" >"$WORK/configure.log" 2>&1 || { tail -n 60 "$WORK/configure.log" >&2; return 1; }
  log "configured in $((SECONDS - started)) s"
  cmake --build "$build" -j "$JOBS" >"$WORK/build.log" 2>&1 || { grep -m 20 -B 2 -A 10 "error:\|FAILED" "$WORK/build.log" >&2; return 1; }
  cmake --install "$build" >>"$WORK/build.log" 2>&1 || { tail -n 40 "$WORK/build.log" >&2; return 1; }
  rm -rf "$build"
}

stamp_of() {
  {
    echo "$VERSION"
    declare -f configure_qt build_qt
  } | sha256sum | cut -c1-16
}

fetch() {
  local dsc="$SOURCES/${PACKAGE}_${VERSION#*:}.dsc"
  [ -f "$dsc" ] || (mkdir -p "$SOURCES" && cd "$SOURCES" && apt-get source --download-only -q "$PACKAGE=$VERSION" >&2)
  echo "$dsc"
}

host_version() { dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true; }

mkdir -p "$QT"
exec 9>"$QT/lock"
flock 9
stamp="$(stamp_of)"
if [ "$(cat "$PREFIX/stamp" 2>/dev/null)" != "$stamp" ]; then
  if [ "$(host_version)" != "$VERSION" ]; then
    log "the host's Qt is $(host_version), the tools must be $VERSION (qt6-base-dev)"
    exit 1
  fi
  started=$SECONDS
  mkdir -p "$WORK"
  dsc="$(fetch)"
  rm -rf "$WORK/source"
  dpkg-source --no-check -x "$dsc" "$WORK/source" >/dev/null 2>&1
  log "building Qt $VERSION with $JOBS jobs"
  build_qt "$WORK/source"
  rm -rf "$WORK/source" "$WORK"/*.orig.tar.* "$WORK"/*.debian.tar.*
  echo "$stamp" >"$PREFIX/stamp"
  log "Qt built in $((SECONDS - started)) s"
fi
echo "$PREFIX"
