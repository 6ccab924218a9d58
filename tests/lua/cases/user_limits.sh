# The lines of "What it does not do" in README.md about the process, through
# the real program (user_limits.lua checks the others).
set -u
exe="$1"
fail=0
bad() { echo "$*"; fail=1; }

# ==== Script arguments that begin with '-', and empty ones, are dropped ====
cat > args.lua <<'EOF'
print(select('#', ...), table.concat({...}, ','))
return 0
EOF
out="$("$exe" args.lua a -b -3 '' c 2>&1 | tail -n 1)"
[ "$out" = "VRL> 2	a,c" ] || bad "arguments: '$out'"

# ==== Ctrl-C stops an optimisation run and nothing else ====
# SIGINT while a script runs a loop: the loop and the script go on to the end
# (interrupt.sh checks that it stops a Solver run). The loop runs until the
# file "sent", made after the signal was sent, is there: the program's main
# thread handles the signal on its next return from the kernel, so before the
# loop has seen the file. Waiting for "looping" is bounded only against a hang.
cat > loop.lua <<'EOF'
print('looping') io.stdout:flush()
local sent
repeat sent = io.open('sent') until sent
sent:close()
print('done')
return 0
EOF
"$exe" loop.lua > loop.out 2>&1 &
pid=$!
for _ in $(seq 1200); do grep -q looping loop.out 2>/dev/null && break; sleep 0.1; done
if grep -q looping loop.out; then
    kill -INT "$pid"
    touch sent
    wait "$pid"
    status=$?
    [ $status -eq 0 ] && grep -q '^done$' loop.out || bad "Ctrl-C in a loop: status $status, $(tr '\n' ' ' < loop.out)"
else
    kill "$pid"
    bad "the loop did not start: $(tr '\n' ' ' < loop.out)"
fi

# ==== touch draws the same perturbations in every session ====
cat > touch.lua <<'EOF'
runfile('cooke_triplet')
set_tol('THI S 3', 0.1)
set_tol('CUY S 4', 0.001)
local thi, cuy = get('THI S 3'), get('CUY S 4')
touch()
touch()
assert(get('THI S 3') ~= thi and get('CUY S 4') ~= cuy, 'touch perturbs')
print(string.format('%.17g %.17g', get('THI S 3'), get('CUY S 4')))
return 0
EOF
first="$("$exe" touch.lua 2>&1 | tail -n 1)"
second="$("$exe" touch.lua 2>&1 | tail -n 1)"
[ "$first" = "$second" ] && [[ "$first" =~ ^[0-9.e+-]+\ [0-9.e+-]+$ ]] ||
    bad "touch in two sessions: '$first' and '$second'"

# ==== No file written ====
# A session that builds, analyses, optimises and undoes writes nothing into
# the working folder.
mkdir quiet
cat > quiet/session.lua <<'EOF'
runfile('cooke_triplet')
vary('CUY S 2')
local s = Solver.new()
s:set_verbose(false)
s(20)
undo()
get_scene({})
return 0
EOF
(cd quiet && "$exe" session.lua > ../quiet.out 2>&1) || bad "the quiet session failed: $(cat quiet.out)"
[ "$(ls -A quiet)" = "session.lua" ] || bad "files written: $(ls -A quiet | tr '\n' ' ')"
exit $fail
