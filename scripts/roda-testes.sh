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

# AddressSanitizer's settings for the run (options given in ASAN_OPTIONS
# already come after these and win). Every check stays: bounds, use after
# free, leaks, double free; only memory the sanitizer holds back changes.
#  - quarantine_size_mb=16 (of 256): freed blocks wait in a quarantine before
#    reuse, so that a use after free hits poisoned memory. A test process
#    frees far less than 16 MB between a free and a stray use of it (a
#    receipt, a reply, a state file), and the full 256 MB was most of each
#    process's memory: every page of it faulted in (a third of the run's
#    processor time was the kernel's, mostly those faults) and copied again
#    behind every fork of the tests that fork per case.
#  - thread_local_quarantine_size_kb=256 (of 1024): the same, per thread,
#    before a block joins the shared quarantine.
asan="quarantine_size_mb=16:thread_local_quarantine_size_kb=256"
ASAN_OPTIONS="$asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS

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
