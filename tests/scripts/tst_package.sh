#!/usr/bin/env bash
# The Debian package end to end on this machine: build it, check its
# Depends, install it with apt-get, run both commands from the PATH against
# a private server configured through the installed Admin.ini, then remove
# and purge it and check nothing is left. Needs root (or sudo).
#   bash tests/scripts/tst_package.sh [SOURCE_DIR]
set -euo pipefail
src=$(realpath "${1:-$(dirname "$0")/../..}")
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

if dpkg-query -W -f='${Status}' contasreceber 2>/dev/null | grep -q "installed"; then
  echo "SKIP: contasreceber is installed on this machine; the package test leaves it alone" >&2
  exit 0
fi

step "build"
deb=$(bash "$src/scripts/package.sh" | tail -1)
[ -f "$deb" ] || fail "no package"
version=$(sed -n 's/^project(ContasReceber VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$(basename "$deb")" = "contasreceber_${version}_amd64.deb" ] || fail "package name $(basename "$deb")"

step "Depends"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6sql6-mysql qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core ca-certificates \
         libmariadb3 libqt6core6 libqt6widgets6 libcurl4 libxlsxwriter4 libcups2; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
dpkg-deb -I "$deb" conffiles | grep -qx /etc/contasreceber/Admin.ini || fail "Admin.ini is not a conffile"
echo "size $(stat -c %s "$deb") bytes; Depends: $depends"

work=$(mktemp -d)
cleanup() {
  bash "$src/scripts/mariadb-private.sh" stop "$work/db" >/dev/null 2>&1 || true
  if dpkg-query -W -f='${Status}' contasreceber 2>/dev/null | grep -q "ok"; then
    $SUDO apt-get purge -y -qq contasreceber >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "install"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
[ "$(readlink /usr/bin/ContasReceber)" = /opt/telvo/contasreceber/ContasReceber ] || fail "link in /usr/bin"
[ "$(readlink /opt/telvo/contasreceber/Admin.ini)" = /etc/contasreceber/Admin.ini ] || fail "Admin.ini link"
[ "$(stat -c '%a %U %G' /etc/contasreceber/Admin.ini)" = "640 root contasreceber" ] \
  || fail "Admin.ini is $(stat -c '%a %U %G' /etc/contasreceber/Admin.ini)"
grep -Ev '^\s*(;|$|\[)' /etc/contasreceber/Admin.ini && fail "Admin.ini holds more than comments"
[ -f /usr/share/doc/contasreceber/changelog.Debian.gz ] || fail "no changelog"
ls /usr/share/applications/ 2>/dev/null | grep -qi contasreceber && fail "desktop entry"

step "--version from the PATH"
[ "$(cd / && env -i PATH=/usr/bin:/bin ContasReceber --version)" = "ContasReceber $version" ] || fail "ContasReceber --version"
[ "$(cd / && env -i PATH=/usr/bin:/bin ContasReceberRelatorio --version)" = "ContasReceberRelatorio $version" ] \
  || fail "ContasReceberRelatorio --version"

step "--verificar through the installed Admin.ini"
port=$(bash "$src/scripts/mariadb-private.sh" start "$work/db")
sql() { bash "$src/scripts/mariadb-private.sh" sql "$work/db" "$@"; }
sql -e "CREATE DATABASE loja"
sql loja <"$src/data/schema.sql"
pw="Pk-$RANDOM-$RANDOM"
sql -e "CREATE USER 'contasreceber'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES ON \`loja\`.* TO 'contasreceber'@'127.0.0.1';"
printf '[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%s\nBANCO=loja\nUSUARIOBANCO=contasreceber\nSENHABANCO=%s\n' "$port" "$pw" \
  | $SUDO tee /etc/contasreceber/Admin.ini >/dev/null
set +e
out=$(cd / && env -i PATH=/usr/bin:/bin ContasReceberRelatorio --verificar 2>&1); rc=$?
set -e
echo "$out"
[ $rc = 0 ] || fail "--verificar exit $rc"
[ "$(grep -c '^OK: ' <<<"$out")" = 7 ] || fail "--verificar: not 7 OK lines"
grep -q "conta contasreceber@127.0.0.1" <<<"$out" || fail "--verificar did not use the account"
out=$(cd / && env -i PATH=/usr/bin:/bin ContasReceberRelatorio --relatorio TRptValesAberto \
  --de 01/01/2025 --ate 31/01/2025 --saida "$work/aberto.csv" 2>&1) || fail "export: $out"
[ -s "$work/aberto.csv" ] || fail "export wrote nothing"

step "upgrade keeps the edited Admin.ini"
# The same programs as a later version: only the control file differs.
mkdir -p "$work/next"
dpkg-deb -R "$deb" "$work/next/root"
sed -i "s/^Version: .*/Version: ${version}+1/" "$work/next/root/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/next/root" "$work/next/contasreceber_next.deb" >/dev/null
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/next/contasreceber_next.deb" >/dev/null
[ "$(dpkg-query -W -f='${Version}' contasreceber)" = "${version}+1" ] || fail "upgrade not installed"
grep -q "USUARIOBANCO=contasreceber" /etc/contasreceber/Admin.ini || fail "edited Admin.ini lost on upgrade"
[ "$(stat -c '%a %U %G' /etc/contasreceber/Admin.ini)" = "640 root contasreceber" ] || fail "Admin.ini mode after upgrade"
(cd / && env -i PATH=/usr/bin:/bin ContasReceberRelatorio --verificar >/dev/null) || fail "--verificar after upgrade"

step "remove keeps the edited Admin.ini"
$SUDO apt-get remove -y -qq contasreceber >/dev/null
[ ! -e /opt/telvo/contasreceber ] || fail "/opt/telvo/contasreceber left: $(ls -A /opt/telvo/contasreceber)"
[ ! -e /usr/bin/ContasReceber ] && [ ! -e /usr/bin/ContasReceberRelatorio ] || fail "links left"
grep -q "USUARIOBANCO=contasreceber" /etc/contasreceber/Admin.ini || fail "edited Admin.ini lost on remove"

step "purge leaves nothing"
$SUDO apt-get purge -y -qq contasreceber >/dev/null
[ ! -e /etc/contasreceber ] || fail "/etc/contasreceber left"
getent group contasreceber >/dev/null && fail "group left"
[ ! -e /usr/share/doc/contasreceber ] || fail "doc left"
[ -z "$(ls -A /opt/telvo 2>/dev/null)" ] || fail "/opt/telvo not empty"
dpkg-query -W contasreceber >/dev/null 2>&1 && [ -n "$(dpkg-query -W -f='${Status}' contasreceber | grep -v not-installed)" ] \
  && fail "package still known to dpkg"
echo "PASS: package $(basename "$deb")"
