#!/bin/sh
# Runs CTest in the current folder (the test tree) with the arguments given,
# the tests' temporary files (TMPDIR) on a memory file system when this
# machine lets the run have a mount of its own.
#
# The library syncs its command logs and state files to disk before an
# operation returns, and the tests run thousands of operations side by side:
# on a disk still writing a fresh build back, every sync waits its turn. In
# memory the same syncs return at once, and what the tests look at (what the
# files hold, in what order, after which failure, after a killed process) is
# the same. The mount lives in a private mount namespace of this run and goes
# with it. It needs root (a user namespace would make every test run as root);
# otherwise, or with VORN_TESTES_EM_DISCO=1, the files stay on disk.
set -eu

if [ "${VORN_TESTES_EM_DISCO:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1; then
  pasta=$(mktemp -d "${TMPDIR:-/tmp}/vorn-testes.XXXXXX")
  trap 'rmdir "$pasta" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  # A machine may refuse the namespace or the mount (a container without the
  # right): a trial run of both first, and 97 for a mount refused later on,
  # mean the tests run on disk instead.
  set +e
  r=97
  if unshare --mount --propagation private sh -c 'mount -t tmpfs vorn-testes "$1"' sh "$pasta" 2>/dev/null; then
    unshare --mount --propagation private sh -c '
      pasta=$1; shift
      mount -t tmpfs -o mode=1777 vorn-testes "$pasta" 2>/dev/null || exit 97
      TMPDIR=$pasta/ exec ctest "$@"' sh "$pasta" "$@"
    r=$?
  fi
  set -e
  [ "$r" -ne 97 ] && exit "$r"
  rmdir "$pasta" 2>/dev/null || true
  echo "roda-testes: no memory file system for the tests' files; they go to disk"
fi
exec ctest "$@"
