#!/usr/bin/env bash
# Builds the Debian package: dist/contasreceber_<version>_amd64.deb.
# A build of its own in build-package/ (optimised, stripped in the package),
# only the two programs; CCACHE_BASEDIR lets it reuse the test build's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
bdir=${CR_PACKAGE_BUILD_DIR:-$src/build-package}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$src")}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$src" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" >/dev/null
nice cmake --build "$bdir" -j"${CR_JOBS:-2}" --target ContasReceber ContasReceberRelatorio
mkdir -p "$src/dist"
(cd "$bdir" && cpack -G DEB -B "$src/dist" >/dev/null)
rm -rf "$src/dist/_CPack_Packages"
deb=$(ls -t "$src"/dist/contasreceber_*_amd64.deb | head -1)
echo "$deb"
