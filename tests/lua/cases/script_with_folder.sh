# A script or runfile name holding a folder names that file, relative to the
# working folder: never a file of the same name elsewhere in the search folders.
exe="$1"
bin="$(cd "$(dirname "$exe")" && pwd)"
fail=0
expect() {  # what, expected, got
    if [ "$2" != "$3" ]; then echo "$1:"; echo " got: $3"; echo "want: $2"; fail=1; fi
}
body() { tail -n +7 "$1"; }  # standard output less the banner

mkdir -p sub tools examples
echo "io.write('top x')" > x.lua
echo "io.write('sub x')" > sub/x.lua
echo "io.write('top y')" > y.lua
echo "io.write('edited triplet')" > examples/cooke_triplet.lua
echo "io.write('top fit')" > fit.lua

"$exe" sub/x.lua >out 2>err
expect "vireloth sub/x.lua" "VRL> sub x" "$(body out)"
"$exe" sub/y.lua >out 2>err
expect "vireloth sub/y.lua: output" "VRL> " "$(body out)"
expect "vireloth sub/y.lua: error" "File not found: sub/y.lua" "$(head -n 1 err | sed 's/^.*: File/File/')"
"$exe" examples/cooke_triplet.lua >out 2>err
expect "vireloth examples/cooke_triplet.lua" "VRL> edited triplet" "$(body out)"
"$exe" "$PWD/sub/x.lua" >out 2>err
expect "an absolute name" "VRL> sub x" "$(body out)"

# At the prompt: runfile and find_a_path, also once the process has moved
# elsewhere through lfs (the working folder stays where cd put it).
cat > lines <<'LINES'
print(pcall(runfile, 'tools/fit'))
print(find_a_path('tools/fit') == '', find_a_path('fit') == qualify_filename('fit'))
runfile('sub/x') print()
lfs.chdir('sub') runfile('sub/x') print() lfs.chdir('..')
print(select(2, pcall(runfile, './fit')))
print(find_a_path('vireloth_setup') == qv___approotpath .. 'scripts/vireloth_setup.lua')
print(find_a_path('examples/vireloth_setup'), find_a_path(qv___approotpath .. 'missing/vireloth_setup'))
EXIT
LINES
"$exe" <lines >out 2>err
expect "prompt" "VRL> false	File not found: tools/fit
VRL> true	true
VRL> sub x
VRL> sub x
VRL> top fit
VRL> true
VRL> 	
VRL> " "$(body out)"
expect "prompt: standard error" "" "$(cat err)"
exit $fail
