#!/usr/bin/env bash
# Installs the PHP 8.2 extensions whose reflection the book generator reads,
# and the two code bases it makes books of (wordpress, composer), from
# Debian's packages. Packages that this Debian lacks are skipped, so the
# generator simply sees fewer extensions. Debian's yac conflicts with apcu and
# gmagick with imagick: the larger of each pair is installed, the other book
# comes from the manual alone.
#
# A few extensions change how the command-line PHP behaves for everyone else
# (xdebug reformats values and errors, uopz ignores exit, pcov instruments
# code, geos warns on every start), so they are switched off for the CLI and
# the generator loads them on its own command line (see generate.sh).
set -euo pipefail

packages=(
  php8.2-cli php8.2-amqp php8.2-apcu php8.2-ds php8.2-gearman php8.2-gnupg php8.2-igbinary
  php8.2-imagick php8.2-mailparse php8.2-mcrypt php8.2-memcache php8.2-memcached php8.2-mongodb
  php8.2-oauth php8.2-pcov php8.2-raphf php8.2-http php8.2-ps php8.2-redis php8.2-rrd php8.2-solr
  php8.2-ssh2 php8.2-stomp php8.2-uopz php8.2-uuid php8.2-xmlrpc php8.2-yaml php8.2-zmq
  php8.2-xdebug php8.2-bcmath php8.2-bz2 php8.2-curl php8.2-dba php8.2-enchant php8.2-gd php8.2-gmp
  php8.2-imap php8.2-interbase php8.2-intl php8.2-ldap php8.2-mbstring php8.2-mysql php8.2-odbc
  php8.2-opcache php8.2-pgsql php8.2-phpdbg php8.2-pspell php8.2-readline php8.2-snmp php8.2-soap
  php8.2-sqlite3 php8.2-sybase php8.2-tidy php8.2-xml php8.2-xsl php8.2-zip
  php-excimer php-geos php-luasandbox
  wordpress composer
)

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq || true
  available=()
  for p in "${missing[@]}"; do
    apt-cache show "$p" >/dev/null 2>&1 && available+=("$p") || echo "not in this Debian: $p" >&2
  done
  if [ ${#available[@]} -gt 0 ]; then
    echo "Installing: ${available[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${available[@]}" >&2
  fi
fi
if command -v phpdismod >/dev/null; then
  for m in xdebug uopz pcov geos; do
    if [ -e /etc/php/8.2/mods-available/$m.ini ]; then $sudo phpdismod -v 8.2 -s cli $m; fi
  done
fi
