#!/usr/bin/env bash
# Runs a fuzzer (fuzz.lua, or the script named last) through the real program
# in a fresh folder:
#   run_fuzz.sh <program> <seed> <calls> <bound MB> [script]
# Fails on a crash, a non-zero status, a sanitizer report or a peak resident
# size above the bound (a hang is stopped by ctest's timeout).
exe="$1"; seed="$2"; calls="$3"; bound="$4"; script="${5:-fuzz.lua}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/$script" "$work/"
# The undo fuzzers' commands and the whole-state text of the black-box cases.
cp "$here/model_commands.lua" "$here/../lib/system_state.lua" "$work/"
cd "$work"
# Huge requests that the program refuses must not stop the sanitizer build's
# allocator (Release simply fails them).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1"
"$exe" "$script" "$seed" "$calls" "$bound" </dev/null >stdout.txt 2>stderr.txt
code=$?
tail -n 1 stderr.txt
if [ $code -ne 0 ] || grep -q -E "Sanitizer|runtime error: .*(undefined|overflow|misaligned)" stderr.txt; then
    echo "fuzz: exit status $code"
    grep -v -E '^(undo )?fuzz:' stderr.txt | head -n 60
    exit 1
fi
