#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB and runs every
# test against it.  Options:
#   --sanitize   build and test with AddressSanitizer + UBSan (build-asan/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  cmake_args+=(-DCR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

bash "$root/scripts/install-deps.sh"
# The benches are built by scripts/bench.sh only. CI=true in the environment
# (CI sets it) turns warnings into errors.
cmake -S "$root" -B "$build" -G Ninja -DCR_BUILD_BENCH=OFF "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j2

dbdir=$(mktemp -d /tmp/cr-testdb-XXXXXX)
cleanup() { bash "$root/scripts/mariadb-private.sh" stop "$dbdir" || true; rm -rf "$dbdir"; }
trap cleanup EXIT
# Keys stepped as on a 3-node cluster (Galera hands out every third key from
# an offset): no test may guess the key the server gives a new row. Offset 1
# makes the key after 7 be 10 and an AUTO_INCREMENT of 5 give 7.
CR_TEST_PORT=$(CR_DB_SERVER_ARGS="--auto-increment-increment=3 --auto-increment-offset=1" \
  bash "$root/scripts/mariadb-private.sh" start "$dbdir")
export CR_TEST_PORT
echo "private MariaDB on 127.0.0.1:$CR_TEST_PORT"

cd "$build"
ctest --output-on-failure -j2 --timeout 600

# The Debian package end to end (build, install, run from the PATH, remove,
# purge): under a minute on a warm ccache.
if [ "${1:-}" != "--sanitize" ]; then
  bash "$root/tests/scripts/tst_package.sh" "$root"
fi
