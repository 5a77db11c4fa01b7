#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted with the committed .clang-format
# (clang-format 14); names the files that are not and fails. Changes nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
format="${QZ_CLANG_FORMAT:-clang-format-14}"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
unformatted=()
for source in "${sources[@]}"; do
    if ! "$format" --style=file "$source" | cmp -s - "$source"; then
        unformatted+=("$source")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted with .clang-format (run $format -i on them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "Format: ${#sources[@]} sources follow .clang-format"
