#!/usr/bin/env bash
# Regenerates data/books/ from the English PHP manual's sources and PHP 8.2's
# reflection:
#   bash tools/books/generate.sh [MANUAL_DIR] [BUILD_DIR]
# MANUAL_DIR defaults to ../shared/data/php-manual-en beside the repository,
# BUILD_DIR (where the book tool is built) to build/test. Run setup.sh first
# for the extensions. The same inputs give the same bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
manual="${1:-$root/../shared/data/php-manual-en}"
build="${2:-$root/build/test}"
work="$build/books-work"
mkdir -p "$work/json"

# The extensions switched off for the command line, loaded here only.
php=(php8.2 -d zend_extension=xdebug.so -d xdebug.mode=off -d extension=uopz.so -d uopz.exit=1
     -d extension=pcov.so -d pcov.enabled=0 -d extension=geos.so -d display_startup_errors=0 -d error_reporting=0)
"${php[@]}" "$root/tools/books/reflect.php" > "$work/reflection.json"
php8.2 "$root/tools/books/extract.php" "$manual" "$work/reflection.json" "$work/json"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >&2
cmake --build "$build" --target quillon-books >&2
"$build/tools/books/quillon-books" "$work/json" "$root/data/books" > "$work/sizes.tsv"
php8.2 "$root/tools/books/sources.php" "$work/json/sources.json" "$work/sizes.tsv" > "$root/data/books/SOURCES.md"
