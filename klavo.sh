#!/bin/sh
# The two commands a player needs, from a fresh Debian 12 on, where make is not installed yet:
#   ./klavo.sh play [NAME] [-NT]   build the game, then play it; its files stay in the current directory
#   ./klavo.sh test                build the game and its tests, then run every test
# Run as root, it first installs the Debian packages that are missing, make among them; otherwise
# it names them in one apt-get install line and stops. Then it hands over to make.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/$build ;; esac

usage() {
  echo "usage: ./klavo.sh play [NAME] [-NT]    build the game and play it" >&2
  echo "       ./klavo.sh test                 build the game and run every test" >&2
  exit 2
}

case ${1:-} in
play)
  shift
  sh "$here/tools/ensure-packages" play
  make --no-print-directory -C "$here" build
  # The game itself, not make play, so that a name reaches it as typed and its exit status
  # (130 after Ctrl-C) is this command's.
  exec "$build/klavo" "$@"
  ;;
test)
  [ $# -eq 1 ] || usage
  sh "$here/tools/ensure-packages" test
  exec make --no-print-directory -C "$here" test
  ;;
*)
  usage
  ;;
esac
