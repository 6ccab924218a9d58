# Hostile Lua lines (metatable calls on usertypes and natives, natives inside
# coroutines, errors inside metamethods of user tables given to natives, huge
# argument counts): at the prompt and in batch mode each ends in a clean error
# and the program goes on. VRL_WRAP runs the program under a tool (valgrind).
exe="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
read -r -a wrap <<< "${VRL_WRAP:-}"
fail=0
{ cat "$here/hostile.lines"; echo EXIT; } | "${wrap[@]}" "$exe" >prompt.out 2>prompt.err
code=$?
if [ $code -ne 0 ]; then echo "prompt mode: exit status $code"; fail=1; fi
if ! diff -u "$here/hostile.err" prompt.err; then echo "prompt mode: standard error differs"; fail=1; fi
"${wrap[@]}" "$exe" hostile_batch.lua "$here/hostile.lines" >batch.out 2>batch.err
code=$?
if [ $code -ne 0 ]; then echo "batch mode: exit status $code"; cat batch.err; fail=1; fi
if ! diff -u "$here/hostile.out" <(tail -n +7 batch.out); then echo "batch mode: standard output differs"; fail=1; fi
exit $fail
