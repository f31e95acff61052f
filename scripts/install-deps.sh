#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run the demo.
# Idempotent: does nothing when everything is already there.
#
# The tests and the demo run a private MariaDB of their own
# (scripts/mariadb-private.sh), so this script never stops, starts or
# reconfigures the machine's database service, and never upgrades or removes
# an installed database server: on a shop's server PC that is the
# production database. A server package is installed only when none is.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6opengl6-dev
  qt6-charts-dev qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
  libgl-dev
  mariadb-client libmariadb-dev
  libcurl4-openssl-dev libxlsxwriter-dev libcups2-dev libqrencode-dev
  fonts-dejavu-core xvfb xauth poppler-utils zbar-tools python3
  openssl ca-certificates python3-aiosmtpd unzip
  dpkg-dev qt6-qpa-plugins
)
# Installed only when no database server package is installed at all.
SERVER_PKG=mariadb-server
MARIADB_SERVER_PATTERNS=('mariadb-server*')
MYSQL_SERVER_PATTERNS=('mysql-server*' 'mysql-community-server*' 'percona-server-server*')

# The installed packages among the names or patterns given, one per line.
# A held package ("hold ok installed") is installed too.
installed() {
  { dpkg-query -W -f='${Status} ${Package}\n' "$@" 2>/dev/null || true; } |
    awk '$2 == "ok" && $3 == "installed" { print $4 }'
}

mariadb_servers=$(installed "${MARIADB_SERVER_PATTERNS[@]}")
mysql_servers=$(installed "${MYSQL_SERVER_PATTERNS[@]}")

if [ -n "$mysql_servers" ] && [ -z "$mariadb_servers" ]; then
  cat >&2 <<EOF
A MySQL server is installed (${mysql_servers//$'\n'/ }); nothing was installed or changed.
The tests and the demo run a private MariaDB server of their own and need the
MariaDB server programs mariadbd and mariadb-install-db (Debian package
mariadb-server-core), which cannot be installed beside the MySQL server
packages. Run the tests on a machine with MariaDB or without a database server.
EOF
  exit 1
fi

have=$(installed "${PKGS[@]}")
missing=()
for p in "${PKGS[@]}"; do
  grep -qxF -- "$p" <<<"$have" || missing+=("$p")
done
[ -z "$mariadb_servers" ] && missing+=("$SERVER_PKG")

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# Only the missing names; refuse when their dependencies would upgrade or
# remove the installed server (apt's simulation changes nothing).
servers=$(printf '%s\n' "$mariadb_servers" "$mysql_servers" | sed '/^$/d')
if [ -n "$servers" ]; then
  touched=$(apt-get -s install --no-install-recommends "${missing[@]}" |
    awk -v servers="${servers//$'\n'/ }" '
      BEGIN { n = split(servers, s, " "); for (i = 1; i <= n; i++) keep[s[i]] = 1 }
      ($1 == "Inst" || $1 == "Remv") && ($2 in keep) { print $2 }' | sort -u)
  if [ -n "$touched" ]; then
    echo "Installing ${missing[*]} would upgrade or remove the installed database server" \
      "(${touched//$'\n'/ }); nothing was installed. Install them by hand." >&2
    exit 1
  fi
fi
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
exit 0
