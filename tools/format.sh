#!/usr/bin/env bash
# Formats C++ files with the house style (.clang-format at the repository root).
#   tools/format.sh FILE...     format these files in place
#   tools/format.sh --check [FILE...]
#                               print the files (every C++ file of the tree, tracked or new and
#                               not ignored, when none are named)
#                               that formatting would change, and fail if there are any
set -euo pipefail
usage() { sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; }
cd "$(dirname "$0")/.."
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "format: clang-format not found (tools/setup.sh installs clang-format-14)" >&2
  exit 1
fi
check=0
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --check) check=1; shift ;;
  -*) echo "format: unknown option $1 (see --help)" >&2; exit 2 ;;
esac
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  if [ $check -eq 0 ]; then
    echo "format: name the files to format (or --check for the whole tree); see --help" >&2
    exit 2
  fi
  # New files count before they are added, so a contributor's first build already checks them.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
fi
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "format: no such file: $f" >&2; exit 2; }
done
if [ $check -eq 1 ]; then
  # One clang-format per file, eight at a time; prints the files whose layout differs.
  changed=$(printf '%s\0' "${files[@]}" | xargs -0 -P 8 -n 8 sh -c '
    cf=$1; shift
    for f; do "$cf" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh "$clang_format")
  [ -z "$changed" ] && exit 0
  echo "$changed"
  echo "format: these files differ from the house layout; tools/format.sh FILE... mends them" >&2
  exit 1
fi
"$clang_format" --style=file -i "${files[@]}"
