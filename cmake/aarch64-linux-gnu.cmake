# Cross-builds for 64-bit ARM Linux (arm64, aarch64) with Debian's cross compiler
# (crossbuild-essential-arm64) against a root folder holding Debian's arm64 packages, unpacked
# (scripts/arm64.sh makes it): -DZELMFLASH_ARM64_ROOT=FOLDER. Qt's tools (moc, rcc, lrelease)
# are the build machine's own, found through QT_HOST_PATH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_STRIP /usr/bin/aarch64-linux-gnu-strip)

if(NOT ZELMFLASH_ARM64_ROOT)
    set(ZELMFLASH_ARM64_ROOT $ENV{ZELMFLASH_ARM64_ROOT})
endif()
if(NOT IS_DIRECTORY "${ZELMFLASH_ARM64_ROOT}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "Set ZELMFLASH_ARM64_ROOT to the arm64 root folder (scripts/arm64.sh makes it)")
endif()
# Passed on to the compiler checks CMake runs in folders of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELMFLASH_ARM64_ROOT)
set(CMAKE_SYSROOT ${ZELMFLASH_ARM64_ROOT})
set(CMAKE_FIND_ROOT_PATH ${ZELMFLASH_ARM64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (udev) reads the arm64 root's .pc files, its paths inside the root.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${ZELMFLASH_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${ZELMFLASH_ARM64_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZELMFLASH_ARM64_ROOT})

set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt, whose tools the build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# Where Qt looks for the host's Qt*Tools packages (lrelease's among them).
set(Qt6HostInfo_DIR ${QT_HOST_PATH_CMAKE_DIR}/Qt6HostInfo CACHE PATH "")
