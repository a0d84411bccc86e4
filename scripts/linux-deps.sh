#!/usr/bin/env bash
# Builds, from Debian's source packages, the Linux libraries that Debian ships only as shared libraries
# or with far more than the project uses, into a prefix of the cache folder: every start of
# vellmar-store and the launcher loaded Debian's libcurl with LDAP, Kerberos, SSH, RTMP, GnuTLS and
# their dependencies, 42 shared libraries that cost about 10 ms before main. What is built here is
# linked statically, OpenSSL and libsodium from Debian's own archives (-DVELLMAR_STATIC_LIBS=ON), so a
# security update of any of them takes a rebuild; zlib and libidn2 stay shared.
#
#   scripts/linux-deps.sh              prints the prefix on its last line
#   VELLMAR_LINUX_CACHE=DIR            the cache folder (default ~/.cache/vellmar-linux)
#   VELLMAR_JOBS=N                     parallel jobs (default: the processors this process may use)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CACHE="${VELLMAR_LINUX_CACHE:-$HOME/.cache/vellmar-linux}"
JOBS="${VELLMAR_JOBS:-$(nproc)}"

# Debian source package and version of each library: the versions of Debian 12's binary packages.
declare -A PIN=(
  [curl]=7.88.1-10+deb12u15
  [cpp-httplib]=0.11.4+ds-1+deb12u1
  [fmtlib]=9.1.0+ds1-2
  [libzip]=1.7.3-1
)
ORDER=(curl cpp-httplib fmtlib libzip)

PREFIX="$CACHE/prefix"
SOURCES="$CACHE/sources"
WORK="$CACHE/work"
STAMPS="$PREFIX/stamps"
LOG_NAME=linux-deps
PATCHES="$ROOT/scripts/patches"

# The archives go into position-independent executables.
cmake_target_args() { CMAKE_TARGET_ARGS=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON); }

# HTTP(S) only: TLS and proxies by OpenSSL, gzip, international domain names; the certificate
# store where Debian's libcurl looks for it. No HTTP/2: the client speaks HTTP/1.1 anyway. Our patch
# (scripts/patches/): a socket our connect procedure already connected is taken as it is.
build_curl() {
  apply_patches curl "$1"
  cmake_build "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=ON \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs
}

# Header-only with TLS and gzip (Debian's shared library also pulls in Brotli).
build_cpp-httplib() {
  cmake_build "$1" -DHTTPLIB_REQUIRE_OPENSSL=ON -DHTTPLIB_REQUIRE_ZLIB=ON -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF \
    -DHTTPLIB_COMPILE=OFF
}

# Debian ships fmt and libzip as shared libraries only; as archives here, so that vellmar-store links
# no C++ shared library and can take the C++ runtime in statically (OpenSSL and libsodium come as
# Debian's own archives).
build_fmtlib() { cmake_build "$1" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON; }

# Stored and deflated entries only: no encryption, no bzip2/lzma/zstd, no tools.
build_libzip() {
  cmake_build "$1" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
}

# shellcheck source=scripts/source-deps.sh
source "$ROOT/scripts/source-deps.sh"
build_all
