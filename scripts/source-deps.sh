# Shared by windows-deps.sh and linux-deps.sh: fetches Debian source packages, builds each with the
# caller's recipe into PREFIX and keeps a stamp per package, so a library is rebuilt only when its
# pinned version or its recipe changes. The caller sets PIN, ORDER, CACHE, PREFIX, SOURCES, WORK,
# STAMPS, LOG_NAME, ROOT, JOBS and PATCHES (the folders of its <package>-*.patch files, separated
# by spaces; a recipe applies them with apply_patches),
# defines build_<package> for each package and cmake_target_args (the target's own CMake arguments,
# set into the array CMAKE_TARGET_ARGS), then calls build_all.

log() { echo "$LOG_NAME: $*" >&2; }

# cmake_build SOURCE [ARGS...]: configures, builds and installs a CMake project into PREFIX as static
# Release libraries without debug information, with the target's arguments and ARGS.
cmake_build() {
  local source=$1
  shift
  local build="$WORK/build-$(basename "$source")"
  local CMAKE_TARGET_ARGS=()
  cmake_target_args
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev "${CMAKE_TARGET_ARGS[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="-g0" -DCMAKE_CXX_FLAGS="-g0" "$@" >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
  cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1 && cmake --install "$build" >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
  rm -rf "$build"
}

# A recipe's stamp: the pinned version, the text of its build function, of cmake_build and of the
# target's arguments (as written, so that the clone's path does not count), and its patches.
stamp_of() {
  local package=$1
  {
    echo "${PIN[$package]}"
    declare -f "build_$package" cmake_build cmake_target_args
    patches_of "$package" | xargs -r cat
  } | sha256sum | cut -c1-16
}

# patches_of PACKAGE: the package's patch files in PATCHES, one per line, in the order they apply.
patches_of() {
  local folder patch
  for folder in $PATCHES; do
    for patch in "$folder/$1-"*.patch; do
      [ -f "$patch" ] && echo "$patch"
    done
  done
  return 0
}

# apply_patches PACKAGE SOURCE: applies the package's patches to its unpacked source.
apply_patches() {
  local patch
  patches_of "$1" | while read -r patch; do patch -d "$2" -p1 --quiet <"$patch" || exit 1; done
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
