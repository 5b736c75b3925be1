#!/usr/bin/env bash
# Regenerates data/books/ from the English PHP manual's sources and PHP 8.2's
# reflection, and the wordpress and composer books from Debian's wordpress and
# composer packages (parsed by the program's own parser, never run):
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

# The code bases: WordPress's root files, wp-includes and wp-admin (wp-content
# holds the site's own plugins and themes), and every PHP file the composer
# package installs. Each list is sorted, so the book does not depend on the
# order a directory lists its files in.
wordpress=/usr/share/wordpress
composer_root=/usr/share/php/Composer
(cd "$wordpress" && { find . -maxdepth 1 -name '*.php' -type f; find wp-includes wp-admin -name '*.php' -type f; }) \
  | sed "s|^\./||; s|^|$wordpress/|" | LC_ALL=C sort > "$work/wordpress.list"
dpkg -L composer | grep '\.php$' | LC_ALL=C sort > "$work/composer.list"
package_book() {  # book root list
  local counts
  counts=$("$build/tools/books/quillon-books" package "$2" "$3" "$work/json/$1.json" 2>"$work/$1.log") \
    || { cat "$work/$1.log" >&2; exit 1; }
  local digest
  digest=$(while read -r f; do printf '%s\0%s\n' "$f" "$(sha256sum < "$f" | cut -d' ' -f1)"; done < "$3" | sha256sum | cut -d' ' -f1)
  printf '"%s":{"package":"%s","version":"%s","root":"%s","digest":"%s","counts":%s}' "$1" "$1" \
    "$(dpkg-query -W -f='${Version}' "$1")" "$2" "$digest" "$counts"
}
{
  printf '{'
  package_book wordpress "$wordpress" "$work/wordpress.list"
  printf ','
  package_book composer "$composer_root" "$work/composer.list"
  printf '}\n'
} > "$work/packages.json"

"$build/tools/books/quillon-books" "$work/json" "$root/data/books" > "$work/sizes.tsv"
php8.2 "$root/tools/books/sources.php" "$work/json/sources.json" "$work/sizes.tsv" "$work/packages.json" > "$root/data/books/SOURCES.md"
