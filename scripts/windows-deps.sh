#!/usr/bin/env bash
# Cross-builds the Windows libraries of the core, the store tool and the tests from Debian's source
# packages into a prefix of the cache folder (static, release, only the features the project uses).
# Each library is rebuilt only when its pinned version or its recipe below changes.
#
#   scripts/windows-deps.sh            prints the prefix on its last line
#   VELLMAR_WIN_CACHE=DIR              the cache folder (default ~/.cache/vellmar-windows)
#   VELLMAR_JOBS=N                     parallel jobs (default: the processors this process may use)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CACHE="${VELLMAR_WIN_CACHE:-$HOME/.cache/vellmar-windows}"
JOBS="${VELLMAR_JOBS:-$(nproc)}"
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake"

# Debian source package and version of each library. OpenSSL is for the tests' TLS server only.
declare -A PIN=(
  [fmtlib]=9.1.0+ds1-2
  [rapidjson]=1.1.0+dfsg2-7.1
  [cli11]=2.1.2+ds-1
  [libzip]=1.7.3-1
  [curl]=7.88.1-10+deb12u15
  [googletest]=1.12.1-0.2
  [openssl]=3.0.17-1~deb12u2
  [cpp-httplib]=0.11.4+ds-1+deb12u1
  [libsodium]=1.0.18-1+deb12u1
  [xxhash]=0.8.1-1
)
ORDER=(fmtlib rapidjson cli11 libzip curl googletest openssl cpp-httplib libsodium xxhash)

PREFIX="$CACHE/prefix"
SOURCES="$CACHE/sources"
WORK="$CACHE/work"
STAMPS="$PREFIX/stamps"

LOG_NAME=windows-deps
PATCHES="$ROOT/scripts/patches $ROOT/scripts/windows-patches"

cmake_target_args() { CMAKE_TARGET_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELLMAR_WIN_PREFIX="$PREFIX"); }

build_fmtlib() { cmake_build "$1" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON; }

build_rapidjson() {
  cmake_build "$1" -DRAPIDJSON_BUILD_DOC=OFF -DRAPIDJSON_BUILD_EXAMPLES=OFF -DRAPIDJSON_BUILD_TESTS=OFF
}

build_cli11() {
  cmake_build "$1" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF
}

# Stored and deflated entries only: no encryption, no bzip2/lzma/zstd, no tools.
build_libzip() {
  cmake_build "$1" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
}

# HTTP(S) only, TLS by Schannel (the Windows certificate store), proxies and their SSPI logins kept.
# Our patches: a socket our connect procedure already connected is taken as it is (scripts/patches/);
# the name check also accepts a certificate's IP address names, and under Wine, whose Schannel accepts
# any certificate, curl checks the chain against the Windows store itself also without a CA file; where
# curl checks a chain, it asks for server authentication and Microsoft's SSL policy with the host name,
# as Schannel does (scripts/windows-patches/).
build_curl() {
  apply_patches curl "$1"
  cmake_build "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
}

build_googletest() { cmake_build "$1" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON; }

# The tests' TLS server: libraries only, TLS 1.2/1.3 with the usual ciphers, nothing legacy.
build_openssl() {
  local source=$1
  (
    cd "$source"
    ./Configure mingw64 --cross-compile-prefix=$TRIPLE- --prefix="$PREFIX" --libdir=lib \
      no-shared no-module no-engine no-legacy no-tests no-comp no-ssl3 no-dtls no-srp \
      no-idea no-mdc2 no-rc5 no-camellia no-aria no-sm2 no-sm3 no-sm4 no-seed no-whirlpool no-ts \
      no-ct no-gost no-cast no-bf no-rc2 no-rc4 no-md4 no-cms no-ocsp no-siphash -g0 -O2 \
      >"$WORK/openssl.log" 2>&1 &&
      make -j "$JOBS" build_libs >>"$WORK/openssl.log" 2>&1 &&
      make install_dev >>"$WORK/openssl.log" 2>&1
  ) || { tail -n 40 "$WORK/openssl.log" >&2; return 1; }
}

build_cpp-httplib() {
  cmake_build "$1" -DHTTPLIB_REQUIRE_OPENSSL=ON -DHTTPLIB_REQUIRE_ZLIB=ON -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF \
    -DHTTPLIB_COMPILE=OFF -DOPENSSL_USE_STATIC_LIBS=ON
}

# Ed25519 signatures only need the library; its stack protector needs a runtime mingw does not link.
build_libsodium() {
  local source=$1
  (
    cd "$source"
    # Debian's source carries no generated configure script.
    [ -x ./configure ] || autoreconf -fi >"$WORK/libsodium.log" 2>&1
    ./configure --host=$TRIPLE --prefix="$PREFIX" --disable-shared --enable-static --disable-ssp \
      --disable-dependency-tracking CFLAGS="-O2 -g0" >>"$WORK/libsodium.log" 2>&1 &&
      make -j "$JOBS" >>"$WORK/libsodium.log" 2>&1 &&
      make install >>"$WORK/libsodium.log" 2>&1
  ) || { tail -n 40 "$WORK/libsodium.log" >&2; return 1; }
}

# Used header-only (XXH_INLINE_ALL): the header is all the build needs.
build_xxhash() { install -D -m 644 "$1/xxhash.h" "$PREFIX/include/xxhash.h"; }

# shellcheck source=scripts/source-deps.sh
source "$ROOT/scripts/source-deps.sh"
export VELLMAR_WIN_PREFIX="$PREFIX"
build_all
