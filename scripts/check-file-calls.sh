#!/usr/bin/env bash
# Fails when the content engine or the installers (core/content/, core/games/) call the file system
# directly: std::filesystem's operations, file streams and fopen stop at Windows' classic path limit,
# while core/platform/ hands every path to the system in its extended-length form. Path arithmetic
# (std::filesystem::path, absolute, lexically_*, the error and type names) stays allowed.
set -euo pipefail
cd "$(dirname "$0")/.."

folders="core/content core/games"
operations="create_director(y|ies)|file_size|exists|is_(directory|regular_file|symlink|empty|other|block_file|character_file|fifo|socket)"
operations+="|(symlink_)?status|remove(_all)?|rename|copy(_file|_symlink)?|resize_file|(recursive_)?directory_iterator"
operations+="|last_write_time|permissions|equivalent|hard_link_count|create_(hard_link|symlink|directory_symlink)"
operations+="|read_symlink|space|current_path|temp_directory_path"
# canonical and weakly_canonical (the publisher's check of followed links) resolve a path against the
# disk as well; they are left to std::filesystem, which the check names here so that it stays a choice.
pattern="(std::filesystem|\\bfs)::($operations)\\b|std::(basic_)?[io]?fstream|\\b_?w?fopen\\(|using namespace std::filesystem"
pattern+="|namespace [A-Za-z_]+ = std::filesystem"

hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" $folders |
  grep -vE ':[0-9]+:\s*//' |
  grep -vE 'namespace fs = std::filesystem;' || true)
if [ -n "$hits" ]; then
  echo "$hits"
  echo "check-file-calls: direct file-system calls in $folders (use the calls of core/platform/)" >&2
  exit 1
fi
echo "check-file-calls: $folders reach the file system only through core/platform/"
