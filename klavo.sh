#!/bin/sh
# The two commands a player needs, from a fresh Debian 12 on, where make is not installed yet:
#   ./klavo.sh play [NAME] [-NT]   build the game, then play it; its files stay in the current directory
#   ./klavo.sh test                build the game and its tests, then run every test
# Run as root, it first installs the Debian packages that are missing, make among them; otherwise
# it names them in one apt-get install line and stops. Then it hands over to make. The build goes
# to build/ beside this script, or, for a player who may not write there (a checkout that a
# teacher built), to a directory of the player's own under $XDG_CACHE_HOME or ~/.cache; BUILD
# names another.
set -e
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: ./klavo.sh play [NAME] [-NT]    build the game and play it" >&2
  echo "       ./klavo.sh test                 build the game and run every test" >&2
  exit 2
}

# Whether the player may make or bring up to date a build in directory $1.
may_build_in() {
  if [ -e "$1" ]; then
    [ -d "$1" ] && [ -w "$1" ] && [ -x "$1" ] || return 1
    [ ! -e "$1/CMakeCache.txt" ] || [ -w "$1/CMakeCache.txt" ]
  else
    parent=$(dirname "$1")
    while [ ! -e "$parent" ]; do parent=$(dirname "$parent"); done
    [ -d "$parent" ] && [ -w "$parent" ] && [ -x "$parent" ]
  fi
}

# The build directory, in $build.
choose_build() {
  if [ -n "${BUILD:-}" ]; then
    case $BUILD in /*) build=$BUILD ;; *) build=$here/$BUILD ;; esac
    return
  fi
  build=$here/build
  may_build_in "$build" && return
  # A directory of the player's own: $XDG_CACHE_HOME (absolute, as XDG asks) or ~/.cache, under
  # a home that is theirs. One build for each checkout, named after its place.
  case ${XDG_CACHE_HOME:-} in
  /*) cache=$XDG_CACHE_HOME base=$XDG_CACHE_HOME ;;
  *) cache=${HOME:+$HOME/.cache} base=${HOME:-} ;;
  esac
  own=$cache/klavo/$(basename "$here")-$(printf '%s' "$here" | cksum | cut -d ' ' -f 1)
  if [ -n "$base" ] && [ -d "$base" ] && [ -O "$base" ] && may_build_in "$own"; then
    echo "klavo.sh: $build is not yours to write; building in $own" >&2
    build=$own
    return
  fi
  if [ -n "$base" ]; then
    echo "klavo.sh: $build is not yours to write, and neither is $own." >&2
  else
    echo "klavo.sh: $build is not yours to write, and without HOME there is no cache of yours." >&2
  fi
  echo "Name a directory of your own to build in, for example a new one:" >&2
  echo "    BUILD=\$(mktemp -d) $0 $command" >&2
  exit 1
}

command=${1:-}
case $command in
play)
  shift
  sh "$here/tools/ensure-packages" play
  choose_build
  make --no-print-directory -C "$here" build BUILD="$build"
  # The game itself, not make play, so that a name reaches it as typed and its exit status
  # (130 after Ctrl-C) is this command's.
  exec "$build/klavo" "$@"
  ;;
test)
  [ $# -eq 1 ] || usage
  sh "$here/tools/ensure-packages" test
  choose_build
  exec make --no-print-directory -C "$here" test BUILD="$build"
  ;;
*)
  usage
  ;;
esac
