-- Runs every line of the file named by arg[1] as its own chunk, protected, and
-- reports "N: ok" or "N: " and the first line of its error.
local n = 0
for line in io.lines(arg[1]) do
    n = n + 1
    local chunk, err = load(line, '=line ' .. n, 't')
    local ok = chunk ~= nil
    if ok then ok, err = pcall(chunk) end
    if not ok and type(err) ~= 'string' then err = '(a ' .. type(err) .. ' error object)' end
    io.write(n, ': ', ok and 'ok' or err:match('[^\n]*'), '\n')
end
return 0
