-- Shapes at the edges of what a matrix can be: every operation finishes or refuses.
local max = math.maxinteger
local function try(label, f)
    local ok, a, b = pcall(f)
    if ok then print(label, 'ok', a, b) else print(label, (tostring(a):gsub('EIGEN_IMPLIES.*', 'resize check'))) end
end
local wide, tall = Matrix.new(0, max), Matrix.new(max, 0)
try('lstsq no columns', function() return Matrix.new({{1, 2}, {3, 4}}):lstsq(Matrix.new(2, 0)):size() end)
try('lstsq empty', function() return Matrix.new(0, 3):lstsq(Matrix.new(0, 2)):size() end)
try('concat wide', function() return wide:concat(wide, true) end)
try('.. wide', function() return wide .. wide end)
try('concat tall', function() return tall:concat(tall, false) end)
try('stack wide', function() return wide:clone():concat(wide, false):size() end)
try('t wide', function() return wide:t():size() end)
try('transpose tall', function() return tall:clone():transpose():size() end)
try('to_table tall', function() return #tall:to_table() end)
try('to_table wide', function() return #wide:to_table() end)
try('sum wide', function() return wide:sum() end)
try('sum tall', function() return tall:sum():size() end)
try('lstsq wide', function() return wide:lstsq(wide) end)
try('mul', function() return wide:mul(tall):size() end)
try('huge', function() return Matrix.new(1 << 40, 1) end)
try('diag', function() return Matrix.new(1, 1000000):diag() end)
try('svd', function() return Matrix.new(1000000, 1):svd() end)
