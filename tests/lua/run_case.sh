#!/usr/bin/env bash
# Runs one black-box case through the real program, from a fresh working folder.
#   NAME.lua   a script run in batch mode (vireloth NAME.lua [args from NAME.args])
#   NAME.in    standard input for an interactive session
#   NAME.sh    a shell test, run as `bash NAME.sh <program>` (passes on status 0)
# Beside it, all optional:
#   NAME.out / NAME.err  expected standard output / error (the banner is not part
#                        of NAME.out); @BIN@ stands for the program folder, @CWD@
#                        for the working folder
#   NAME.code            expected exit status (default 0)
#   NAME.files/          copied into the working folder first
# A case that names case_helpers or a file of tests/lua/lib/ gets it beside it.
# VRL_WRAP, when set, runs the program under a tool (valgrind ...).
set -u
exe="$1"; case_file="$2"
base="${case_file%.*}"
bin="$(cd "$(dirname "$exe")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
work="$(cd "$work" && pwd -P)"
[ -d "$base.files" ] && cp -r "$base.files/." "$work/"
# The helpers the Lua cases share (case_helpers.lua, and the lenses and tools
# of tests/lua/lib/), each beside a case that names it (runfile('case_helpers'),
# runfile('singlet')).
here="$(dirname "${BASH_SOURCE[0]}")"
for helper in "$here/case_helpers.lua" "$here"/lib/*.lua; do
    if [ -f "$helper" ] && grep -q "$(basename "$helper" .lua)" "$case_file"; then cp "$helper" "$work/"; fi
done
args=()
[ -f "$base.args" ] && read -r -a args < "$base.args"
read -r -a wrap <<< "${VRL_WRAP:-}"

cd "$work"
if [[ "$case_file" == *.sh ]]; then
    bash "$case_file" "$exe"
    exit $?
fi
if [[ "$case_file" == *.lua ]]; then
    cp "$case_file" "$work/"
    "${wrap[@]}" "$exe" "$(basename "$case_file")" "${args[@]}" </dev/null >"$work/.stdout" 2>"$work/.stderr"
else
    "${wrap[@]}" "$exe" "${args[@]}" <"$case_file" >"$work/.stdout" 2>"$work/.stderr"
fi
code=$?

expected_code=0
[ -f "$base.code" ] && expected_code="$(cat "$base.code")"
fail=0
subst() { sed -e "s#@BIN@#$bin#g" -e "s#@CWD@#$work#g" "$1"; }
if [ "$code" != "$expected_code" ]; then
    echo "exit status $code, expected $expected_code"; fail=1
fi
# Standard output without the six banner lines.
tail -n +7 "$work/.stdout" > "$work/.stdout.body"
if [ -f "$base.out" ] && ! diff -u <(subst "$base.out") "$work/.stdout.body"; then
    echo "standard output differs"; fail=1
fi
if [ -f "$base.err" ] && ! diff -u <(subst "$base.err") "$work/.stderr"; then
    echo "standard error differs"; fail=1
fi
if [ $fail -ne 0 ]; then
    echo "--- stdout"; cat "$work/.stdout.body"; echo; echo "--- stderr"; cat "$work/.stderr"
fi
exit $fail
