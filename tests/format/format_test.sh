#!/usr/bin/env bash
# Fails when a C or C++ source of the project differs from what .clang-format makes of it, naming
# the files; `clang-format -i FILE` mends them.
set -euo pipefail
top=${1:?usage: format_test.sh SOURCE_FOLDER}
cd "$top"
formatter=${CLANG_FORMAT:-clang-format}
command -v "$formatter" >/dev/null || { echo "$formatter is not installed"; exit 1; }
# The tracked files in a checkout; every source under the tree in an unpacked archive.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
else
    mapfile -t files < <(find app bench engine page tests tools -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $top"; exit 1; }
existing=()
for file in "${files[@]}"; do [ -f "$file" ] && existing+=("$file"); done
off=$("$formatter" --dry-run -Werror "${existing[@]}" 2>&1 | grep -E '^[^ ]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort | uniq -c || true)
if [ -n "$off" ]; then
    echo "These sources differ from .clang-format (lines, file); run clang-format -i on them:"
    echo "$off"
    exit 1
fi
echo "${#existing[@]} sources as .clang-format has them"
