# A missing required start-up script ends start-up with an error and a failure status.
set -u
exe="$1"
inst="$(mktemp -d)"; trap 'rm -rf "$inst"' EXIT
cp -r "$(dirname "$exe")/." "$inst/"
rm "$inst/scripts/vireloth_setup.lua"
err="$("$inst/vireloth" </dev/null 2>&1 >/dev/null)"; code=$?
[ $code -ne 0 ] || { echo "status $code"; exit 1; }
grep -q "Startup file(s) not found!" <<<"$err" || { echo "stderr: $err"; exit 1; }
! grep -q "VRL>" <<<"$("$inst/vireloth" </dev/null 2>/dev/null)" || { echo "prompt shown"; exit 1; }
# An installation folder whose name holds quotes and backslashes still starts.
odd="$inst/it's \"odd\\"
mkdir "$odd" && cp -r "$(dirname "$exe")/." "$odd/"
out="$(echo 'print(#qv___approotpath > 0)' | "$odd/vireloth" 2>&1)" || { echo "odd folder: $out"; exit 1; }
grep -q "VRL> true" <<<"$out" || { echo "odd folder output: $out"; exit 1; }
