# Output that cannot be written (a full disk, a closed standard output) ends
# the run with status 1 and one line on standard error, whatever the script
# returned, also through os.exit; output that is written leaves the status be.
set -u
exe="$1"
dir="$(mktemp -d)"; trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "$1"; cat "$dir/err"; exit 1; }
printf 'print("some output")\n' > print.lua
printf 'print("some output")\nreturn 3\n' > status.lua
printf 'print("some output")\nos.exit(0)\n' > exit.lua
printf 'print(string.rep("x", 100000))\n' > long.lua
printf 'io.write("unflushed")\n' > write.lua
# One line: the reason where the last write tells it (print flushes at once,
# so that the failure it met is past by the end).
for script in print.lua status.lua exit.lua long.lua write.lua; do
    "$exe" "$script" > /dev/full 2> err; code=$?
    [ $code -eq 1 ] || fail "$script > /dev/full: status $code, expected 1"
    [ "$(wc -l < err)" -eq 1 ] && grep -Eq '^vireloth: write error(: No space left on device)?$' err ||
        fail "$script > /dev/full: standard error"
done
grep -q '^vireloth: write error: No space left on device$' err || fail "write.lua: the reason"
# Standard output closed.
"$exe" print.lua >&- 2> err; code=$?
[ $code -eq 1 ] || fail "closed output: status $code, expected 1"
[ "$(cat err)" = "vireloth: write error: Bad file descriptor" ] || fail "closed output: standard error"
# The prompt, its input read to the end.
printf 'print(1)\n' | "$exe" > /dev/full 2> err; code=$?
[ $code -eq 1 ] || fail "prompt: status $code, expected 1"
[ "$(cat err)" = "vireloth: write error: No space left on device" ] || [ "$(cat err)" = "vireloth: write error" ] ||
    fail "prompt: standard error"
# Written output: the script's own status, nothing on standard error.
"$exe" status.lua > out 2> err; code=$?
[ $code -eq 3 ] || fail "written output: status $code, expected 3"
[ ! -s err ] && grep -q 'some output$' out || fail "written output"
"$exe" exit.lua > out 2> err; code=$?
[ $code -eq 0 ] && [ ! -s err ] || fail "os.exit with written output: status $code"
exit 0
