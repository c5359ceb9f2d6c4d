#!/bin/sh
# Installs, from Debian's packages, whatever the build and the tests need and
# this machine lacks. Nothing already installed is touched.
set -eu
PACOTES="cmake make ninja-build lld g++ pkg-config openssl libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-liberation clang libclang-rt-14-dev xvfb xauth"
# One query for all of them (one per package cost seconds on a busy machine);
# a package dpkg does not know at all is missing too.
INSTALADOS=$(dpkg-query -W -f='${Package} ${Status}\n' $PACOTES 2>/dev/null | awk '/install ok installed$/ {print $1}' || true)
FALTAM=""
for p in $PACOTES; do
  case " $(echo $INSTALADOS) " in
    *" $p "*) ;;
    *) FALTAM="$FALTAM $p" ;;
  esac
done
[ -z "$FALTAM" ] && exit 0
echo "Installing:$FALTAM"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $FALTAM
