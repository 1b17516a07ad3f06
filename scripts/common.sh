# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, configure, build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VARNOLET_BUILD:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}

install_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$ROOT/scripts/packages.txt"
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# The tests check that numbers ignore a locale with a decimal comma; make one when we may.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^pl_PL\.utf-\?8$' && return 0
  if [[ $(id -u) -eq 0 ]] && command -v localedef >/dev/null; then
    localedef -i pl_PL -f UTF-8 pl_PL.UTF-8 2>/dev/null || true
  fi
}

# ccache, when the machine has it, makes a rebuild of an unchanged tree (or of a second clone:
# paths below the root are taken relative to it) a matter of seconds.
use_ccache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
  CMAKE_ARGS+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

configure_and_build() {
  local target=${1:-all}
  use_ccache
  if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${CMAKE_ARGS[@]}"
  fi
  cmake --build "$BUILD" --parallel "$JOBS" --target "$target"
}
CMAKE_ARGS=()
