# The optimiser's status line: on a terminal it is redrawn in place at every
# evaluation; into a file or a pipe it is written once, at the end of the
# run, as a line of its own (hundreds of evaluations of
# Rosenbrock's valley).
set -u
exe="$1"
dir="$(mktemp -d)"; trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "$1"; head -c 2000 "$2"; exit 1; }
cat > run.lua <<'LUA'
n = 0
local s = Solver.new('LD_MMA')
s:set_max_eval(2000)
s:set_rel_tol(0)
s:set_abs_tol(0)
s:set_cost(function(x, g)
    n = n + 1
    local a, b = x:get(1, 1), x:get(2, 1)
    g:set(1, 1, -2 * (1 - a) - 400 * a * (b - a * a))
    g:set(2, 1, 200 * (b - a * a))
    return (1 - a)^2 + 100 * (b - a * a)^2 + 1
end)
local X = Matrix.new({{-1.2}, {1}})
s:solve(X)
print('solved', n > 200)
LUA
check_once() {  # file
    [ "$(grep -c 'Eval No\.' "$1")" -eq 1 ] || fail "$2: one status line expected" "$1"
    ! grep -q $'\r' "$1" || fail "$2: a carriage return" "$1"
    [ "$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$1")" -le 120 ] || fail "$2: a long line" "$1"
    grep -B1 '^Optimization stopped' "$1" | head -1 | grep -q '^Eval No\.: *[0-9]*, .* Cost: ' ||
        fail "$2: the status line before the closing lines" "$1"
    grep -q '^solved	true$' "$1" || fail "$2: the run did not finish" "$1"
}
"$exe" run.lua > file.out 2> err || fail "file: status $?" err
check_once file.out file
"$exe" run.lua 2> err | cat > pipe.out
check_once pipe.out pipe
# A terminal (script gives the program one): many redraws, each 80 wide.
script -qec "'$exe' run.lua" /dev/null < /dev/null > tty.out 2>&1 || fail "terminal: status $?" tty.out
[ "$(grep -o $'\rEval No\.' tty.out | wc -l)" -gt 100 ] || fail "terminal: redraws expected" tty.out
exit 0
