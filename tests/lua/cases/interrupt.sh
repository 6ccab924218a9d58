# Ctrl-C at the prompt only raises the interrupt flag: the program goes on reading.
# During a Solver run it stops the run at the next evaluation, which reports it
# (and solve returns false and "interrupted");
# a Ctrl-C pressed at the prompt does not stop the next run.
# Nothing waits for a time. A signal sent to the program is handled by its main
# thread on its next return from the kernel, so before it has read a line sent
# after the signal: the run's second evaluation waits for such a line on a pipe
# of its own, and the next run is typed after the signal. Waiting for the
# program's output is bounded only against a hang.
set -u
exe="$1"
dir="$(mktemp -d)"; trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in" "$dir/sent"
"$exe" <"$dir/in" >"$dir/out" 2>&1 &
pid=$!
exec 3>"$dir/in"
fail() { echo "$1"; cat "$dir/out"; kill $pid 2>/dev/null; exit 1; }
wait_for() {
    for _ in $(seq 1 1200); do grep -q "$1" "$dir/out" && return 0; sleep 0.1; done
    fail "no '$1'"
}
wait_for "VRL> "   # the handler is in place once the prompt is out
kill -INT $pid
echo 'print("alive")' >&3
wait_for "VRL> alive"
# Rosenbrock's valley: far more evaluations than the two before the signal.
echo "n = 0; s = Solver.new('LD_MMA'); s:set_verbose(false); s:set_max_eval(1000000)" >&3
echo "s:set_cost(function(x, g) n = n + 1; if n == 2 then print('running'); io.flush(); io.open('$dir/sent'):read('l') end; local a, b = x:get(1, 1), x:get(2, 1); g:set(1, 1, -2 * (1 - a) - 400 * a * (b - a * a)); g:set(2, 1, 200 * (b - a * a)); return (1 - a)^2 + 100 * (b - a * a)^2 end)" >&3
echo "X = Matrix.new({{-1.2}, {1}}); local _, ok, why = s:solve(X); print('stopped after', n, ok, why)" >&3
wait_for running
kill -INT $pid
echo sent > "$dir/sent"
wait_for "stopped after"
kill -INT $pid   # at the prompt, before the next run
echo "q = Solver.new('LD_MMA'); q:set_verbose(false); q:set_cost(function(x, g) local v = x:get(1, 1); g:set(1, 1, 2 * (v - 2)); return (v - 2)^2 end); Y = Matrix.new({{0}}); q:solve(Y); print('again', string.format('%.3f', Y:get(1, 1)))" >&3
echo 'exit' >&3
exec 3>&-
wait $pid; code=$?
[ $code -eq 0 ] || fail "status $code"
grep -q "^Optimization failed: nlopt forced stop$" "$dir/out" || fail "no forced stop"
# Two evaluations, none after the signal, then the one of the result; the
# script is told why the run ended.
grep -q "stopped after	3	false	interrupted$" "$dir/out" || fail "not stopped at the next evaluation"
grep -q "again	2.000" "$dir/out" || fail "the next run did not finish"
[ "$(grep -c "Error in optimization!" "$dir/out")" -eq 1 ] || fail "one failed run expected"
