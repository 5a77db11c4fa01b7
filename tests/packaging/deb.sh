#!/usr/bin/env bash
# The Debian package, as an operator gets it from `cmake --build BUILD --target package`.
#
#   deb.sh STEP BUILD-FOLDER SOURCE-FOLDER VERSION
#
# STEP is one of
#   build     writes the package (the other steps use it)
#   contents  its file list, control fields, changelog and starter settings
#   unpacked  unpacked with dpkg-deb -x, the programs in it write and serve the demo company
#   unit      the systemd unit, checked by systemd-analyze verify
#   scripts   the maintainer scripts, run by dpkg in a scratch root: install, upgrade, removal,
#             purge; this machine's accounts and folders are never touched
#   lintian   lintian finds no error
# Exit code 77: the step cannot run here (the tool it needs is missing); it says why.
set -euo pipefail
step=$1
build=$2
source_dir=$3
version=$4

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# expect NAME ACTUAL EXPECTED
expect() {
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\n  expected: %s\n  actual:   %s\n' "$1" "$3" "$2" >&2
        exit 1
    fi
}

command -v dpkg-deb >/dev/null || skip "no dpkg-deb: not a Debian system"
arch=$(dpkg --print-architecture)
package="$build/qzwebserver_${version}_${arch}.deb"
if [ "$step" != build ]; then
    [ -f "$package" ] || fail "no package $package: the build step did not run or failed"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qz-deb.XXXXXX")
service_pid=
cleanup() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A port nothing listens on right now.
free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    fail "no free port found"
}

# GET PORT TARGET: the reply, head and body.
get() {
    local reply
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET %s HTTP/1.1\r\nHost: test\r\n\r\n' "$2" >&3
    reply=$(cat <&3)
    exec 3<&-
    printf '%s' "$reply"
}

case "$step" in
build)
    rm -f "$package"
    cmake --build "$build" --target package >"$scratch/cpack.log" 2>&1 ||
        { cat "$scratch/cpack.log" >&2; fail "cmake --build --target package failed"; }
    [ -f "$package" ] || { cat "$scratch/cpack.log" >&2; fail "no $package written"; }
    ;;

contents)
    # Every file and folder, nothing else.
    dpkg-deb -c "$package" | awk '{ print $1, $2, $6 }' | sort >"$scratch/list"
    sort >"$scratch/expected" <<EOF
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/qzdemo
-rwxr-xr-x root/root ./usr/bin/qzwebserver
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/lib/systemd/system/
-rw-r--r-- root/root ./usr/lib/systemd/system/qzwebserver.service
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/qzwebserver.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/qzwebserver/
-rw-r--r-- root/root ./usr/share/doc/qzwebserver/README.md
-rw-r--r-- root/root ./usr/share/doc/qzwebserver/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/qzwebserver/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/qzwebserver.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/qzwebserver.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/qzwebserver.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/qzwebserver.png
drwxr-xr-x root/root ./usr/share/qzwebserver/
-rw-r--r-- root/root ./usr/share/qzwebserver/Velkor.INI
EOF
    diff -u "$scratch/expected" "$scratch/list" >&2 || fail "the package's files differ from the list above"

    expect Package "$(dpkg-deb -f "$package" Package)" qzwebserver
    expect Version "$(dpkg-deb -f "$package" Version)" "$version"
    expect Architecture "$(dpkg-deb -f "$package" Architecture)" "$arch"
    expect Recommends "$(dpkg-deb -f "$package" Recommends)" tdsodbc
    # The libraries the programs load come from dpkg-shlibdeps, with their versions.
    depends=$(dpkg-deb -f "$package" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort)
    for needed in passwd libc6 libstdc++6 libqt6core6 libqt6network6 libqt6widgets6 libodbc2 \
        libsqlite3-0 zlib1g; do
        grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
    done
    dpkg-deb -f "$package" Depends | grep -q 'libqt6core6 (>= ' || fail "Depends without versions"
    [ -n "$(dpkg-deb -f "$package" Maintainer)" ] || fail "no Maintainer"
    [ -n "$(dpkg-deb -f "$package" Description)" ] || fail "no Description"
    dpkg-deb --ctrl-tarfile "$package" | tar -tvf - | awk '{ print $1, $6 }' | sort >"$scratch/control"
    for script in postinst postrm prerm; do
        grep -qx -- "-rwxr-xr-x ./$script" "$scratch/control" || fail "no executable $script"
    done

    dpkg-deb -x "$package" "$scratch/root"
    doc="$scratch/root/usr/share/doc/qzwebserver"
    # The changelog's top entry is this version.
    expect "changelog version" "$(gzip -dc "$doc/changelog.gz" | head -n 1 | sed 's/^qzwebserver (\([^)]*\)).*/\1/')" \
        "$version"
    cmp -s "$doc/copyright" "$source_dir/LICENSE" || fail "the copyright file is not the LICENSE"
    cmp -s "$doc/README.md" "$source_dir/README.md" || fail "the README differs"
    # The starter settings: Windows-1254 with CR LF, as the ERP writes them.
    starter="$scratch/root/usr/share/qzwebserver/Velkor.INI"
    iconv -f UTF-8 -t UTF-8 "$starter" >/dev/null 2>&1 && fail "the starter settings are UTF-8"
    iconv -f WINDOWS-1254 -t UTF-8 "$starter" | tr -d '\r' >"$scratch/starter.txt"
    cmp -s "$scratch/starter.txt" "$source_dir/packaging/Velkor.INI" ||
        fail "the starter settings are not the Windows-1254 form of packaging/Velkor.INI"
    [ "$(grep -c $'\r$' "$starter")" = "$(wc -l <"$starter")" ] || fail "a line without CR LF"
    grep -q $'^\\[MSSQL\\]\r$' "$starter" || fail "the starter settings lack [MSSQL]"
    grep -q $'^Port=8080\r$' "$starter" || fail "the starter settings lack Port=8080"
    ;;

unpacked)
    dpkg-deb -x "$package" "$scratch/root"
    bin="$scratch/root/usr/bin"
    expect "--version" "$("$bin/qzwebserver" --version)" "qzwebserver $version"
    "$bin/qzdemo" --help >/dev/null || fail "qzdemo --help does not exit with 0"
    port=$(free_port)
    company="$scratch/company"
    "$bin/qzdemo" --out "$company" --port "$port" >"$scratch/qzdemo.out"
    grep -q "^To serve it: cd $company && " "$scratch/qzdemo.out" ||
        fail "qzdemo did not print the command: $(cat "$scratch/qzdemo.out")"
    (cd "$company" && exec "$bin/qzwebserver" --headless --no-lookup) \
        >"$scratch/service.out" 2>"$scratch/service.err" &
    service_pid=$!
    for _ in $(seq 1 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            break
        fi
        kill -0 "$service_pid" 2>/dev/null || fail "the service ended: $(cat "$scratch/service.err")"
        sleep 0.1
    done
    reply=$(get "$port" "/stok?ara=%C3%87ay%20Aile")
    grep -q $'^HTTP/1.1 200 OK\r$' <<<"$reply" || fail "no 200 reply: $reply"
    grep -q '{"StokKart":\[{"Kod":"S[0-9]*","Aciklama":"Çay Aile' <<<"$reply" ||
        fail "no stock card of the demo company: $reply"
    kill -TERM "$service_pid"
    code=0
    wait "$service_pid" || code=$?
    service_pid=
    expect "exit code after SIGTERM" "$code" 0
    expect "standard error" "$(cat "$scratch/service.err")" ""
    grep -qx "SQL Servis Başladı" "$scratch/service.out" || fail "log: $(cat "$scratch/service.out")"
    ;;

unit)
    command -v systemd-analyze >/dev/null || skip "no systemd-analyze (Debian's systemd is not installed)"
    [ -d /usr/lib/systemd/system ] || skip "no systemd units on this machine to check against"
    # The package's files in a root of their own, beside the units of this machine that the
    # service's unit names (targets, slices).
    mkdir -p "$scratch/root/usr/lib/systemd"
    cp -a /usr/lib/systemd/system "$scratch/root/usr/lib/systemd/"
    dpkg-deb -x "$package" "$scratch/root"
    # Warnings (an unknown key, a wrong value) exit with 0 too: any output is a failure.
    if ! output=$(systemd-analyze --root="$scratch/root" verify qzwebserver.service 2>&1) ||
        [ -n "$output" ]; then
        fail "systemd-analyze verify: $output"
    fi
    unit="$scratch/root/usr/lib/systemd/system/qzwebserver.service"
    for line in "User=qzwebserver" "WorkingDirectory=/var/lib/qzwebserver" \
        "ExecStart=/usr/bin/qzwebserver --headless" "Restart=on-failure" "NoNewPrivileges=yes" \
        "ProtectSystem=strict" "ReadWritePaths=/var/lib/qzwebserver" "ProtectHome=yes" \
        "PrivateTmp=yes" "WantedBy=multi-user.target"; do
        grep -qx "$line" "$unit" || fail "the unit lacks $line"
    done
    grep -qx 'LimitNOFILE=[0-9]*' "$unit" || fail "the unit does not raise the descriptor limit"
    ;;

scripts)
    [ "$(id -u)" = 0 ] || skip "dpkg installs into a scratch root only as root"
    root="$scratch/root"
    home="$root/var/lib/qzwebserver"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\n' >"$root/etc/group"
    printf 'root:*:19000:0:99999:7:::\n' >"$root/etc/shadow"
    printf 'root:*::\n' >"$root/etc/gshadow"
    # What this machine has before: the scratch root must leave it so.
    machine_account=$(getent passwd qzwebserver || true)
    machine_home=$([ -e /var/lib/qzwebserver ] && echo there || echo absent)
    # Chrootless: dpkg runs the scripts here with DPKG_ROOT set to the scratch root. The
    # libraries the package depends on are this machine's, not the scratch root's.
    dpkg_root() {
        dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" \
            >>"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg $*"; }
    }
    account() { awk -F: '$1 == "qzwebserver" { print $3 ":" $4 ":" $6 ":" $7 }' "$root/etc/passwd"; }
    owner() { stat -c '%u:%g %a' "$1"; }

    dpkg_root -i "$package"
    ids=$(account | cut -d: -f1,2)
    [ -n "$ids" ] || fail "no account qzwebserver in the root: $(cat "$root/etc/passwd")"
    expect "account" "$(account | cut -d: -f3,4)" "/var/lib/qzwebserver:/usr/sbin/nologin"
    grep -q '^qzwebserver:' "$root/etc/group" || fail "no group qzwebserver"
    expect "folder" "$(owner "$home")" "$ids 750"
    expect "starter settings" "$(owner "$home/Velkor.INI")" "$ids 640"
    cmp -s "$home/Velkor.INI" "$root/usr/share/qzwebserver/Velkor.INI" ||
        fail "the starter settings are not the package's"
    expect "folder entries" "$(ls -A "$home")" "Velkor.INI"

    # The operator's settings, and the link `systemctl enable` makes.
    printf '[MSSQL]\r\nSunucu=sql.example\r\n' >"$home/Velkor.INI"
    cp -p "$home/Velkor.INI" "$scratch/edited"
    mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
    ln -s /usr/lib/systemd/system/qzwebserver.service \
        "$root/etc/systemd/system/multi-user.target.wants/qzwebserver.service"

    # An upgrade (the same package again) keeps them.
    dpkg_root -i "$package"
    cmp -s "$home/Velkor.INI" "$scratch/edited" || fail "the upgrade changed the settings"
    expect "settings after the upgrade" "$(owner "$home/Velkor.INI")" "$ids 640"
    expect "account after the upgrade" "$(account | cut -d: -f1,2)" "$ids"

    # Removal keeps them and the account; the programs go.
    dpkg_root -r qzwebserver
    [ ! -e "$root/usr/bin/qzwebserver" ] || fail "the program is still there after removal"
    cmp -s "$home/Velkor.INI" "$scratch/edited" || fail "removal changed the settings"
    expect "account after removal" "$(account | cut -d: -f1,2)" "$ids"

    # Installing again finds them as they were.
    dpkg_root -i "$package"
    cmp -s "$home/Velkor.INI" "$scratch/edited" || fail "installing again changed the settings"

    # Purging removes the folder, the account, its group and the link.
    dpkg_root -P qzwebserver
    [ ! -e "$home" ] || fail "the folder is still there after purging"
    [ -z "$(account)" ] || fail "the account is still there after purging"
    grep -q '^qzwebserver:' "$root/etc/group" && fail "the group is still there after purging"
    [ ! -L "$root/etc/systemd/system/multi-user.target.wants/qzwebserver.service" ] ||
        fail "the link of the enabled service is still there after purging"

    expect "this machine's account" "$(getent passwd qzwebserver || true)" "$machine_account"
    expect "this machine's folder" "$([ -e /var/lib/qzwebserver ] && echo there || echo absent)" \
        "$machine_home"
    ;;

lintian)
    command -v lintian >/dev/null || skip "no lintian (installed by tools/test.sh)"
    # Errors fail; warnings are shown.
    code=0
    output=$(lintian --allow-root --fail-on error "$package" 2>&1) || code=$?
    printf '%s\n' "$output"
    [ "$code" = 0 ] || fail "lintian reports errors (exit code $code)"
    ;;

*)
    fail "unknown step $step"
    ;;
esac
