#!/bin/sh
# Installs, from Debian's packages, whatever the build and the tests need and
# this machine lacks. Nothing already installed is touched.
set -eu
PACOTES="cmake make ninja-build lld g++ pkg-config openssl libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-liberation clang libclang-rt-14-dev xvfb xauth"
FALTAM=""
for p in $PACOTES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    FALTAM="$FALTAM $p"
  fi
done
[ -z "$FALTAM" ] && exit 0
echo "Installing:$FALTAM"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $FALTAM
