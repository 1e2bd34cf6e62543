# Sourced by the build scripts after setting $raiz: one compiler cache per user, found by every
# clone of the project on this machine, so a fresh clone builds mostly from the cache.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvalis/ccache}"
# Paths inside the clone, and the folder the compiler runs in, must not make two clones differ.
export CCACHE_BASEDIR="$raiz"
export CCACHE_NOHASHDIR=1
