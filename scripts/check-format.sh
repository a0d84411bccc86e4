#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format 16 makes of it with the repository's
# .clang-format. `scripts/check-format.sh --fix` rewrites those files instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-16
command -v "$format" >/dev/null || { echo "check-format: $format is missing (./dev.sh deps installs it)" >&2; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
else
  mapfile -t files < <(find app core tools tests bench fuzz scripts -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$format" -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$format" --dry-run -Werror; then
  echo "check-format: run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format leaves them"
