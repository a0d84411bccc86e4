# Shared by windows-deps.sh and linux-deps.sh: fetches Debian source packages, builds each with the
# caller's recipe into PREFIX and keeps a stamp per package, so a library is rebuilt only when its
# pinned version or its recipe changes. The caller sets PIN, ORDER, CACHE, PREFIX, SOURCES, WORK,
# STAMPS, LOG_NAME, ROOT and PATCHES (the folder of its <package>-*.patch files, or empty), defines build_<package> for each package (and the cmake_build they use),
# then calls build_all.

log() { echo "$LOG_NAME: $*" >&2; }

# A recipe's stamp: the pinned version, the text of its build function and of cmake_build, and its patches.
stamp_of() {
  local package=$1
  {
    echo "${PIN[$package]}"
    declare -f "build_$package" cmake_build
    [ -z "$PATCHES" ] || cat "$PATCHES/$package-"*.patch 2>/dev/null || true
  } | sha256sum | cut -c1-16
}

fetch() {
  local package=$1 version=${PIN[$1]}
  local dsc="$SOURCES/${package}_${version#*:}.dsc"
  [ -f "$dsc" ] || (mkdir -p "$SOURCES" && cd "$SOURCES" && apt-get source --download-only -q "$package=$version" >&2)
  echo "$dsc"
}

build_one() {
  local package=$1 stamp
  stamp="$(stamp_of "$package")"
  if [ "$(cat "$STAMPS/$package" 2>/dev/null)" = "$stamp" ]; then
    return 0
  fi
  local started=$SECONDS dsc source
  dsc="$(fetch "$package")"
  source="$WORK/$package"
  rm -rf "$source"
  dpkg-source --no-check -x "$dsc" "$source" >/dev/null
  log "building $package ${PIN[$package]}"
  "build_$package" "$source"
  rm -rf "$source"
  mkdir -p "$STAMPS"
  echo "$stamp" >"$STAMPS/$package"
  log "$package built in $((SECONDS - started)) s"
}

# Builds what is missing or outdated (one builder at a time per cache) and prints the prefix last.
build_all() {
  mkdir -p "$PREFIX" "$WORK"
  exec 9>"$CACHE/lock"
  flock 9
  local package
  for package in "${ORDER[@]}"; do
    build_one "$package"
  done
  echo "$PREFIX"
}
