#!/bin/sh
# What `cmake --install` lays out: both programs under bin/ of the prefix, and the service runs
# from there.
#
#   install.sh CMAKE BUILD-FOLDER VERSION
set -eu
cmake=$1
build=$2
version=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qz-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for program in qzwebserver qzdemo; do
    [ -x "$prefix/bin/$program" ] || { echo "not installed: bin/$program" >&2; exit 1; }
done
said=$("$prefix/bin/qzwebserver" --version)
[ "$said" = "qzwebserver $version" ] || { echo "the installed program says: $said" >&2; exit 1; }
