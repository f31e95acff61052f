#!/usr/bin/env bash
# scripts/install-deps.sh against stub apt-get, dpkg-query, systemctl and
# service commands that record their calls: it installs exactly what is
# missing, a database server only when none is installed, refuses a MySQL
# server machine before apt-get, and never touches a service. Then the
# private server script, started and stopped beside the same stubs.
#   tst_install_deps.sh [SOURCE_DIR]
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d /tmp/tst-install-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
stubs=$work/bin
mkdir -p "$stubs"
failures=0

fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

# Every stub appends its command line to $STUB_LOG.
for cmd in systemctl service invoke-rc.d; do
  cat >"$stubs/$cmd" <<'STUB'
#!/usr/bin/env bash
echo "$(basename "$0") $*" >>"$STUB_LOG"
STUB
done
cat >"$stubs/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $*" >>"$STUB_LOG"
exec "$@"
STUB
# apt-get: a simulation (-s) prints $STUB_SIMULATION.
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_LOG"
for a in "$@"; do [ "$a" = -s ] && printf '%b' "${STUB_SIMULATION:-}"; done
exit 0
STUB
# dpkg-query -W [-f=FORMAT] NAME|PATTERN...: every package is installed
# except those in $STUB_MISSING; database server packages (names with
# "server") only when listed in $STUB_SERVERS; $STUB_HELD are held.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"$STUB_LOG"
fmt='${Package}\t${Version}\n'
names=()
for a in "$@"; do
  case "$a" in
    -W | --show) ;;
    -f=* | --showformat=*) fmt=${a#*=} ;;
    -*) echo "stub dpkg-query: unexpected option $a" >&2; exit 2 ;;
    *) names+=("$a") ;;
  esac
done
show() {
  local line=${fmt//'${Status}'/$2}
  line=${line//'${Package}'/$1}
  line=${line//'${Version}'/1.0}
  printf '%b' "$line"
}
rc=0
for n in "${names[@]}"; do
  found=0
  if [[ $n == *server* ]]; then
    for s in ${STUB_SERVERS:-}; do
      # shellcheck disable=SC2053
      [[ $s == $n ]] && { show "$s" "install ok installed"; found=1; }
    done
  elif ! [[ " ${STUB_MISSING:-} " == *" $n "* ]]; then
    if [[ " ${STUB_HELD:-} " == *" $n "* ]]; then show "$n" "hold ok installed"
    else show "$n" "install ok installed"; fi
    found=1
  fi
  [ $found = 1 ] || { echo "dpkg-query: no packages found matching $n" >&2; rc=1; }
done
exit $rc
STUB
chmod +x "$stubs"/*

# Runs install-deps.sh for one machine state; sets rc, out, calls.
run_case() {
  case_name=$1
  export STUB_LOG=$work/calls STUB_MISSING=$2 STUB_SERVERS=$3 STUB_HELD=${4:-}
  export STUB_SIMULATION=${5:-}
  : >"$STUB_LOG"
  out=$(PATH="$stubs:$PATH" bash "$src/scripts/install-deps.sh" 2>&1)
  rc=$?
  calls=$(cat "$STUB_LOG")
  if grep -qE '^(systemctl|service|invoke-rc.d) ' <<<"$calls"; then
    fail "touched a service: $(grep -E '^(systemctl|service|invoke-rc.d) ' <<<"$calls" | tr '\n' ';')"
  fi
}

# The names of the apt-get calls that really install (not simulations), sorted.
installs() {
  grep -E '^apt-get .*\binstall\b' <<<"$calls" | grep -vE '(^| )-s( |$)' |
    sed 's/^apt-get //' | tr ' ' '\n' | grep -vE '^(-.*|install|)$' | sort | tr '\n' ' '
}
apt_calls() { grep -c '^apt-get ' <<<"$calls"; }
apt_lines() { grep '^apt-get ' <<<"$calls" | tr '\n' ';'; }

expect_installs() {
  local want
  want=$(tr ' ' '\n' <<<"$1" | grep -v '^$' | sort | tr '\n' ' ')
  [ "$rc" = 0 ] || fail "exit $rc: $out"
  [ "$(installs)" = "$want" ] || fail "installed [$(installs)], expected [$want]"
  grep -qxE 'apt-get update.*' <<<"$calls" || fail "no apt-get update"
  # Only update, the simulation and one install.
  local others
  others=$(grep '^apt-get ' <<<"$calls" | grep -vE '^apt-get (update|.*\binstall\b)')
  [ -z "$others" ] || fail "other apt-get calls: $others"
  [ "$(grep -cE '^apt-get .*\binstall\b' <<<"$calls" | head -1)" -le 2 ] || fail "install called more than twice"
}

run_case "everything installed (a held package too)" "" "mariadb-server mariadb-server-core" "cmake"
[ "$rc" = 0 ] || fail "exit $rc: $out"
[ "$(apt_calls)" = 0 ] || fail "apt-get called: $(apt_lines)"

run_case "some packages missing" "cmake unzip" "mariadb-server mariadb-server-core" "ninja-build"
expect_installs "cmake unzip"

run_case "no database server" "unzip" ""
expect_installs "unzip mariadb-server"

run_case "only the MariaDB server programs" "" "mariadb-server-core"
[ "$rc" = 0 ] || fail "exit $rc: $out"
[ "$(apt_calls)" = 0 ] || fail "apt-get called: $(apt_lines)"

for mysql in "mysql-server mysql-server-8.0 mysql-server-core-8.0" "mysql-server-core-8.0" \
  "mysql-community-server"; do
  run_case "MySQL server ($mysql)" "mariadb-client libmariadb-dev" "$mysql"
  [ "$rc" != 0 ] || fail "exit 0"
  [ "$(apt_calls)" = 0 ] || fail "apt-get called: $(apt_lines)"
  if ! grep -q mariadbd <<<"$out" || ! grep -q mariadb-install-db <<<"$out"; then
    fail "does not say what the tests need: $out"
  fi
done

run_case "a missing package would upgrade the server" "mariadb-client" \
  "mariadb-server mariadb-server-core" "" \
  "Inst mariadb-client (1:10.11.6-0+deb12u1 Debian:12.5/stable [amd64])\nInst mariadb-server-core [1:10.11.4-1~deb12u1] (1:10.11.6-0+deb12u1 Debian:12.5/stable [amd64])\n"
[ "$rc" != 0 ] || fail "exit 0"
[ -z "$(installs)" ] || fail "installed [$(installs)]"
grep -q mariadb-server-core <<<"$out" || fail "does not name the server package: $out"

run_case "a missing package beside the server" "mariadb-client" \
  "mariadb-server mariadb-server-core" "" \
  "Inst mariadb-client (1:10.11.4-1~deb12u1 Debian:12/stable [amd64])\n"
expect_installs "mariadb-client"

# The private server: its own port and socket, no service touched.
case_name="private server"
export STUB_LOG=$work/calls
: >"$STUB_LOG"
PATH="$stubs:$PATH:/usr/sbin:/sbin"
if command -v mariadbd >/dev/null && command -v mariadb-install-db >/dev/null; then
  port=$(bash "$src/scripts/mariadb-private.sh" start "$work/db" 2>&1)
  if [[ $port =~ ^[0-9]+$ ]]; then
    [ "$port" != 3306 ] || fail "took the default port"
    [ -S "$work/db/s.sock" ] || fail "no socket of its own"
  else
    fail "did not start: $port"
  fi
  bash "$src/scripts/mariadb-private.sh" stop "$work/db"
  if grep -qE '^(systemctl|service|invoke-rc.d|apt-get|sudo) ' "$STUB_LOG"; then
    fail "called $(tr '\n' ';' <"$STUB_LOG")"
  fi
else
  echo "SKIP: private server: mariadbd or mariadb-install-db not installed"
fi

if [ "$failures" = 0 ]; then
  echo "PASS: tst_install_deps"
  exit 0
fi
echo "FAIL: tst_install_deps ($failures failures)"
exit 1
