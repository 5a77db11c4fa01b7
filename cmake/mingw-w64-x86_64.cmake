# CMake toolchain file: Debian 12 host -> Windows x86-64 with MinGW-w64 (posix thread model),
# with Qt 6.4.2, SQLite, zlib and GoogleTest for Windows from the unpacked toolchain folder.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQZ_WINDOWS_TOOLCHAIN=/path/to/mingw-qt6.4.2
# tools/windows.sh unpacks the toolchain and does all of this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)

if(NOT QZ_WINDOWS_TOOLCHAIN AND DEFINED ENV{QZ_WINDOWS_TOOLCHAIN})
    set(QZ_WINDOWS_TOOLCHAIN "$ENV{QZ_WINDOWS_TOOLCHAIN}")
endif()
if(NOT QZ_WINDOWS_TOOLCHAIN OR NOT EXISTS "${QZ_WINDOWS_TOOLCHAIN}/qt6")
    message(FATAL_ERROR "Set QZ_WINDOWS_TOOLCHAIN to the unpacked mingw-qt6.4.2 folder")
endif()
set(QZ_WINDOWS_TOOLCHAIN "${QZ_WINDOWS_TOOLCHAIN}" CACHE PATH "Unpacked Windows toolchain folder")
# try_compile projects get the same setting.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QZ_WINDOWS_TOOLCHAIN)

set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLE}-windres)
set(CMAKE_AR           /usr/bin/${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "ar")
set(CMAKE_RANLIB       /usr/bin/${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${QZ_WINDOWS_TOOLCHAIN}/qt6 ${QZ_WINDOWS_TOOLCHAIN}/deps)
set(CMAKE_PREFIX_PATH ${QZ_WINDOWS_TOOLCHAIN}/qt6 ${QZ_WINDOWS_TOOLCHAIN}/deps)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)   # host programs (moc, rcc, uic)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's host tools are Debian's own 6.4.2 (qt6-base-dev-tools).
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# Debian's rcc compresses with zstd; this QtCore was built without it.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)

# Folders that hold the DLLs of MinGW's runtime and of Qt, for running and for the package.
set(QZ_MINGW_RUNTIME_DIRS /usr/lib/gcc/${MINGW_TRIPLE}/12-posix /usr/${MINGW_TRIPLE}/lib)
set(QZ_QT_WINDOWS_DIR ${QZ_WINDOWS_TOOLCHAIN}/qt6)

# Windows programs (tests, GoogleTest's discovery at build time) run through Wine; Debian 12's
# `wine` runs 64-bit ones. A small starter in the build folder carries the DLL search path and a
# Wine prefix of this build folder, so neither the build nor ctest depends on the caller's
# environment, and two build folders never share a Wine server.
set(QZ_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${QZ_WINE_RUN}" "#!/bin/sh
# Runs a Windows program of this build under Wine.
: \"\${WINEPREFIX:=${CMAKE_BINARY_DIR}/wine-prefix}\"
export WINEPREFIX
export WINEDEBUG=\"\${WINEDEBUG:--all}\"
export WINEDLLOVERRIDES=\"\${WINEDLLOVERRIDES:-mscoree,mshtml=}\"
export WINEPATH='${QZ_WINDOWS_TOOLCHAIN}/qt6/bin;/usr/lib/gcc/${MINGW_TRIPLE}/12-posix;/usr/${MINGW_TRIPLE}/lib'
exec /usr/bin/wine \"\$@\"
")
file(CHMOD "${QZ_WINE_RUN}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QZ_WINE_RUN}")
