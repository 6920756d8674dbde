# Sourced by the build scripts: compiler cache and parallelism (VD_JOBS or,
# where it is not set, JOBS from outside sets the number of parallel jobs;
# the default is one per processor).
# The cache lives outside the checkout; the base directory makes paths inside
# the checkout relative, so a fresh clone in another folder hits the cache.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velora-dozu-ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${VD_JOBS:-${JOBS:-$(nproc)}}"
case "$JOBS" in
  ''|*[!0-9]*|0) echo "env.sh: the number of parallel jobs must be a whole number above 0, not '$JOBS' (VD_JOBS or JOBS)" >&2; return 2 ;;
esac
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"; fi

# configure <build dir> <extra cmake args...>
# The AddressSanitizer build compiles with clang where it is installed
# (scripts/setup installs it): GCC's undefined-behaviour checks make a unit
# cost two to three times clang's, with the same sanitizers on
# (docs/build.md, "Build cost"). The optimised builds (the program's, CI's,
# the benchmarks') compile with clang too: the same tree in 0.68 of GCC's
# CPU time. The ThreadSanitizer build keeps the default compiler (GCC), so
# GCC's warnings still stop a build; a compiler given on the command line
# wins.
configure() {
  local dir="$1"; shift
  local compilers=""
  case " $* " in
    *" -DCMAKE_C_COMPILER="*|*" -DCMAKE_CXX_COMPILER="*) ;;
    *" -DVD_SANITIZE=address "*|*" -DCMAKE_BUILD_TYPE=Release "*)
      if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
        compilers="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
      fi ;;
  esac
  # A build folder configured with another compiler starts afresh: CMake
  # would drop its cache itself and lose the options given here with it.
  if [ -n "$compilers" ] && [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja $LAUNCHER $compilers "$@" >/dev/null
}
