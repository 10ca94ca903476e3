#!/usr/bin/env bash
# Checks that every tracked C/C++ file is formatted with the repository's
# .clang-format and names the ones that are not. To fix a file:
#   clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h' '*.hpp')
count=${#files[@]}
# One clang-format run; each file that differs is named in its warnings.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run 2>&1 >/dev/null \
    | sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: ${#unformatted[@]} of $count tracked C/C++ files differ from .clang-format." >&2
    echo "Format them with clang-format -i and commit the result:" >&2
    printf '  clang-format -i %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: all $count tracked C/C++ files follow .clang-format"
