#!/usr/bin/env bash
# Installs what is missing (Debian packages), prepares the Turkish locale the tests use, then
# configures and builds into build/. Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QZ_BUILD_DIR:-$here/build}"
build_type="${QZ_BUILD_TYPE:-RelWithDebInfo}"

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libasio-dev unixodbc unixodbc-dev tdsodbc odbc-postgresql libsqliteodbc
    libsqlite3-dev sqlite3 zlib1g-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format-14
    clang libclang-rt-14-dev
    postgresql locales
    # what the T-SQL test server beside the checkout needs (../shared/tsql-server)
    libicu72 libxml2 libldap-2.5-0 libpam0g libssl3 libossp-uuid16
    xvfb xauth fonts-dejavu-core
    # the Debian package: dpkg-shlibdeps works out its dependencies
    dpkg-dev
)
if [ "${QZ_WITH_TEST_TOOLS:-0}" = 1 ]; then
    packages+=(lintian)
fi
if [ "${QZ_WITH_BENCH_TOOLS:-0}" = 1 ]; then
    packages+=(nginx-light wrk)
fi

source "$here/tools/packages.sh"
install_missing_packages "${packages[@]}"

# Installing nginx may start it on port 80 where a service manager runs; we start our own.
if [ ${#missing[@]} -gt 0 ] && printf '%s\n' "${missing[@]}" | grep -q '^nginx'; then
    "${sudo_cmd[@]}" service nginx stop >/dev/null 2>&1 || true
fi

# The regional settings the tests run the service under: Turkish and Azerbaijani have the case
# rules that pair I with dotless i; English is the usual other one.
for loc in tr_TR az_AZ en_US; do
    if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
        echo "Generating the $loc.UTF-8 locale"
        "${sudo_cmd[@]}" localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
    fi
done

# Configures and builds the tree into the folder given, with the CMake options that follow it.
qz_build() {
    local folder=$1
    shift
    cmake -S "$here" -B "$folder" -DCMAKE_BUILD_TYPE="$build_type" "$@"
    cmake --build "$folder" -j"$(nproc)"
}

# shellcheck disable=SC2086 # QZ_CMAKE_ARGS holds several words
qz_build "$build_dir" ${QZ_CMAKE_ARGS:-}
