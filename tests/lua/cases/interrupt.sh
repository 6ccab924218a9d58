# Ctrl-C at the prompt only raises the interrupt flag: the program goes on reading.
# During a Solver run it stops the run at the next evaluation, which reports it;
# a Ctrl-C pressed at the prompt does not stop the next run.
set -u
exe="$1"
dir="$(mktemp -d)"; trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in"
"$exe" <"$dir/in" >"$dir/out" 2>&1 &
pid=$!
exec 3>"$dir/in"
fail() { echo "$1"; cat "$dir/out"; kill $pid 2>/dev/null; exit 1; }
wait_for() {
    for _ in $(seq 1 200); do grep -q "$1" "$dir/out" && return 0; sleep 0.05; done
    fail "no '$1'"
}
wait_for "VRL> "   # the handler is in place once the prompt is out
kill -INT $pid
sleep 0.2
echo 'print("alive")' >&3
wait_for "VRL> alive"
# Rosenbrock's valley at 50 ms an evaluation: seconds of work for MMA.
echo "n = 0; s = Solver.new('LD_MMA'); s:set_verbose(false); s:set_max_eval(1000000); s:set_time_limit(60)" >&3
echo "s:set_cost(function(x, g) n = n + 1; if n == 2 then print('running'); io.flush() end; local t = os.clock() + 0.05; while os.clock() < t do end; local a, b = x:get(1, 1), x:get(2, 1); g:set(1, 1, -2 * (1 - a) - 400 * a * (b - a * a)); g:set(2, 1, 200 * (b - a * a)); return (1 - a)^2 + 100 * (b - a * a)^2 end)" >&3
echo "X = Matrix.new({{-1.2}, {1}}); s:solve(X); print('stopped after', n < 10)" >&3
wait_for running
kill -INT $pid
wait_for "stopped after"
kill -INT $pid   # at the prompt, before the next run
sleep 0.2
echo "q = Solver.new('LD_MMA'); q:set_verbose(false); q:set_cost(function(x, g) local v = x:get(1, 1); g:set(1, 1, 2 * (v - 2)); return (v - 2)^2 end); Y = Matrix.new({{0}}); q:solve(Y); print('again', string.format('%.3f', Y:get(1, 1)))" >&3
echo 'exit' >&3
exec 3>&-
wait $pid; code=$?
[ $code -eq 0 ] || fail "status $code"
grep -q "^Optimization failed: nlopt forced stop$" "$dir/out" || fail "no forced stop"
grep -q "stopped after	true" "$dir/out" || fail "not stopped at once"
grep -q "again	2.000" "$dir/out" || fail "the next run did not finish"
[ "$(grep -c "Error in optimization!" "$dir/out")" -eq 1 ] || fail "one failed run expected"
