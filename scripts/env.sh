# Sourced by the build scripts: compiler cache and parallelism (VD_JOBS sets
# the number of parallel jobs; the default is one per processor).
# The cache lives outside the checkout; the base directory makes paths inside
# the checkout relative, so a fresh clone in another folder hits the cache.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velora-dozu-ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${VD_JOBS:-$(nproc)}"
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"; fi

# configure <build dir> <extra cmake args...>
configure() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja $LAUNCHER "$@" >/dev/null
}
