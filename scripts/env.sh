# Sourced by scripts/run and scripts/test: shared build settings.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUILTRA_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Files compiled with a precompiled header are cached only if ccache may ignore the time
# macros and the header's fresh timestamps (the build writes it just before using it).
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
    "$root/scripts/bootstrap"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$build" --parallel "$jobs"
}
