# What runfile cannot run is said from its own cause, at the prompt and in
# batch mode alike: a syntax error as the load words it (at the file's line), a
# compiled chunk under the file's name, a name that is no text as find_a_path
# refuses it, and a name not found at the caller's line. No message begins at
# a line of runfile itself.
exe="$1"
fail=0
expect() {  # what, expected, got
    if [ "$2" != "$3" ]; then echo "$1:"; echo " got: $3"; echo "want: $2"; fail=1; fi
}
here="$PWD"
printf 'local a = 1\nx = = 2\n' > bad.lua
printf '\x1bLua\x54\x00\x19\x93' > compiled.lua
printf 'return nil + 1\n' > faulty.lua
echo "runfile(123)" > number.lua
echo "runfile('nosuch')" > missing.lua

# Batch mode: the first line of standard error, the script named on the
# command line or run by the script.
for c in "bad.lua|runtime error: $here/bad.lua:2: unexpected symbol near '='" \
         "compiled.lua|runtime error: $here/compiled.lua: attempt to load a binary chunk (mode is 't')" \
         "faulty.lua|runtime error: $here/faulty.lua:1: attempt to perform arithmetic on a nil value" \
         "number.lua|runtime error: find_a_path: argument 1 (name) must be a string, got 123; use find_a_path(name)" \
         "missing.lua|runtime error: $here/missing.lua:1: File not found: nosuch"; do
    script="${c%%|*}"
    "$exe" "$script" >/dev/null 2>err
    expect "vireloth $script" "${c#*|}" "$(head -n 1 err)"
done

# At the prompt: the error line of each, and the message pcall gives.
cat > lines <<'LINES'
runfile('bad')
runfile('compiled')
runfile({})
runfile('nosuch')
print(select(2, pcall(runfile, 'bad')))
print(select(2, pcall(runfile, 123)))
EXIT
LINES
"$exe" <lines >out 2>err
expect "prompt: errors" "runtime error: $here/bad.lua:2: unexpected symbol near '='
runtime error: $here/compiled.lua: attempt to load a binary chunk (mode is 't')
runtime error: find_a_path: argument 1 (name) must be a string, got a table; use find_a_path(name)
runtime error: [string \"runfile('nosuch')\"]:1: File not found: nosuch" "$(grep '^runtime error' err)"
expect "prompt: pcall" "VRL> VRL> VRL> VRL> VRL> $here/bad.lua:2: unexpected symbol near '='
VRL> find_a_path: argument 1 (name) must be a string, got 123; use find_a_path(name)
VRL> " "$(tail -n 3 out)"
exit $fail
