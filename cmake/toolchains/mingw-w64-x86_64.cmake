# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads) on Linux. The libraries come
# from one prefix (VELLMAR_WIN_PREFIX, a cache variable or the environment variable of that name) built
# by scripts/windows-deps.sh; programs are linked fully static so they run without DLLs, and anything
# CMake or CTest runs goes through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLMAR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLMAR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLMAR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLMAR_MINGW_TRIPLE}-windres)

if(NOT VELLMAR_WIN_PREFIX AND DEFINED ENV{VELLMAR_WIN_PREFIX})
  set(VELLMAR_WIN_PREFIX "$ENV{VELLMAR_WIN_PREFIX}")
endif()
set(VELLMAR_WIN_PREFIX "${VELLMAR_WIN_PREFIX}" CACHE PATH "Prefix of the cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLMAR_WIN_PREFIX)

# The launcher's Qt has a prefix of its own (scripts/windows-qt.sh); builds without the window leave it unset.
if(NOT VELLMAR_WIN_QT_PREFIX AND DEFINED ENV{VELLMAR_WIN_QT_PREFIX})
  set(VELLMAR_WIN_QT_PREFIX "$ENV{VELLMAR_WIN_QT_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLMAR_WIN_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${VELLMAR_WIN_PREFIX}" ${VELLMAR_WIN_QT_PREFIX} /usr/${VELLMAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix and the toolchain's own zlib only, never the host's packages.
set(ENV{PKG_CONFIG_LIBDIR} "${VELLMAR_WIN_PREFIX}/lib/pkgconfig:/usr/${VELLMAR_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments of every pkg-config call")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The toolchain's zlib comes as a DLL import library too; the static one keeps programs DLL-free.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)

# The first argument of the wrapper is the Wine prefix: one of the build's own, made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh")
