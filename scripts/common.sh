# Shared by scripts/run, scripts/test and scripts/bench: install what is missing, configure, build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VARNOLET_BUILD:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}

install_packages() {
  # Checked once for each change of the list: a start with nothing to install costs nothing.
  local stamp="$BUILD/.packages-checked"
  [[ -f "$stamp" && "$stamp" -nt "$ROOT/scripts/packages.txt" ]] && return 0
  local wanted=() missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    wanted+=("$pkg")
  done < "$ROOT/scripts/packages.txt"
  # One query for the whole list.
  declare -A installed=()
  while read -r pkg status; do
    [[ "$status" == "install ok installed" ]] && installed[${pkg%%:*}]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null)
  for pkg in "${wanted[@]}"; do
    [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    mkdir -p "$BUILD" && touch "$stamp"
    return 0
  fi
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
  # The window folders compile with a precompiled header, which ccache caches only with these.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  CMAKE_ARGS+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

# configure_and_build [TARGET...]: configures once, then builds the targets (all by default).
configure_and_build() {
  local targets=("$@")
  [[ ${#targets[@]} -eq 0 ]] && targets=(all)
  use_ccache
  if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${CMAKE_ARGS[@]}"
  fi
  cmake --build "$BUILD" --parallel "$JOBS" --target "${targets[@]}"
}
CMAKE_ARGS=()
