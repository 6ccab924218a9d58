# Ctrl-C at the prompt only raises the interrupt flag: the program goes on reading.
set -u
exe="$1"
dir="$(mktemp -d)"; trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in"
"$exe" <"$dir/in" >"$dir/out" 2>&1 &
pid=$!
exec 3>"$dir/in"
sleep 0.5
kill -INT $pid
sleep 0.2
echo 'print("alive")' >&3
echo 'exit' >&3
exec 3>&-
wait $pid; code=$?
[ $code -eq 0 ] || { echo "status $code"; cat "$dir/out"; exit 1; }
grep -q "VRL> alive" "$dir/out" || { cat "$dir/out"; exit 1; }
