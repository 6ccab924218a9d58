-- Natives called inside coroutines raise their errors there; the script goes on.
local ok, e = coroutine.resume(coroutine.create(function() return Matrix.new({1, 'x'}) end))
print(ok, e)
print(coroutine.wrap(function() return Matrix.new({{1, 2}}):get(1, 2) end)())
return 3
