#!/usr/bin/env bash
# The Windows x86-64 build, from this Linux machine: unpacks the shared MinGW-w64/Qt toolchain into
# a cache folder, cross-builds into build-windows/, runs the whole suite under Wine (with a virtual
# X server for the window's tests), writes the zip package, then unpacks the package into a scratch
# folder and checks that its program serves the demo company with the same /stok reply as the
# Linux build. Called by test.sh after the Linux suite; runs alone as well.
#   QZ_SKIP_WINDOWS=1      skip all of it
#   QZ_SHARED_DIR=DIR      where windows/windows-toolchain-*.tar.xz lives (default: ../shared
#                          beside the checkout, then /work/shared)
#   QZ_WINDOWS_BUILD_DIR   the build folder (default build-windows/)
#   QZ_WINDOWS_CMAKE_ARGS  more CMake arguments for it (the Linux build's QZ_CMAKE_ARGS, with
#                          -Werror and sanitizers, are not passed on: MinGW's GCC warns where
#                          Linux's does not, on 32-bit longs among others)
# Extra arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS

if [ "${QZ_SKIP_WINDOWS:-0}" = 1 ]; then
    echo "Windows: skipped (QZ_SKIP_WINDOWS=1)"
    exit 0
fi
archive=""
for shared in "${QZ_SHARED_DIR:-}" "$here/../shared" /work/shared; do
    if [ -n "$shared" ] && compgen -G "$shared/windows/windows-toolchain-*.tar.xz" >/dev/null; then
        archive="$(compgen -G "$shared/windows/windows-toolchain-*.tar.xz" | head -n 1)"
        break
    fi
done
if [ -z "$archive" ]; then
    echo "Windows: skipped (no toolchain archive in ../shared/windows/ or /work/shared/windows/)"
    exit 0
fi

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64 ninja-build xvfb xauth qt6-base-dev-tools cmake curl unzip
)
source "$here/tools/packages.sh"
install_missing_packages "${packages[@]}"

# The toolchain, unpacked once per archive content.
cache="${XDG_CACHE_HOME:-$HOME/.cache}/qzwebserver"
stamp="$(sha256sum "$archive" | cut -c1-16)"
toolchain="$cache/windows-$stamp/mingw-qt6.4.2"
if [ ! -f "$toolchain/.unpacked" ]; then
    echo "Windows: unpacking $(basename "$archive") into $cache"
    rm -rf "$cache/windows-$stamp"
    mkdir -p "$cache/windows-$stamp"
    tar -C "$cache/windows-$stamp" -xJf "$archive"
    touch "$toolchain/.unpacked"
fi

build="${QZ_WINDOWS_BUILD_DIR:-$here/build-windows}"
# The build folder's own Wine prefix (build-windows/wine-run uses it too).
export WINEPREFIX="$build/wine-prefix"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DQZ_WINDOWS_TOOLCHAIN="$toolchain" -DQZ_SHARED_DIR="$shared" -DQZ_BUILD_BENCH=OFF \
    ${QZ_WINDOWS_CMAKE_ARGS:-} >/dev/null
# The build runs the test programs under Wine to list their cases: the prefix must exist first,
# or every program would race to make it.
"$build/wine-run" wineboot --init >/dev/null 2>&1 </dev/null
cmake --build "$build" -j"$(nproc)"
wineserver -k 2>/dev/null || true
built=$SECONDS

# One Wine session for the whole suite, on the virtual display, started before the first case:
# Wine's own background programs (the service manager, the desktop) would otherwise start from
# whichever case needs them first, holding that case's output pipe open until the session ends.
# (A second "wineboot --init" in a session that runs starts a second service manager.)
# A case that fails runs once more: on a busy machine Wine has been seen to end a program at its
# start, in 10 ms and without a line of output, before any of our code ran. The Linux suite runs
# the same cases natively without a second chance, so a real fault still shows there.
echo "Windows: running the suite under Wine"
suite_status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    wineserver -p
    "$0/wine-run" sc query >/dev/null 2>&1 </dev/null
    ctest --test-dir "$0" --output-on-failure -j"$(nproc)" --timeout 600 \
        --repeat until-pass:2 "$@"
    status=$?
    wineserver -k
    exit $status' "$build" "$@" || suite_status=$?
if [ "$suite_status" != 0 ]; then
    exit "$suite_status"
fi
tested=$SECONDS

cmake --build "$build" --target package >/dev/null
zip="$(compgen -G "$build/qzwebserver-*-win64.zip" | head -n 1)"
echo "Windows: package $(basename "$zip"), $(du -k "$zip" | cut -f1) KiB"
"$here/tools/windows-package-check.sh" "$zip" "${QZ_BUILD_DIR:-$here/build}/bin/qzwebserver"

echo "Windows: done in $((SECONDS - started)) s (build $((built - started)) s," \
     "suite $((tested - built)) s, package and check $((SECONDS - tested)) s)"
