-- A first script: run it with `tools/run examples/hello.lua` or `runfile('hello')`.
print('Hello from Vireloth, ' .. (... or 'world'))
return 0
