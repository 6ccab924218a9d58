-- The Matrix type and math.dft / math.idft as scripts see them.

local function fails_with(text, f, ...)
    local ok, err = pcall(f, ...)
    assert(not ok, 'expected the error: ' .. text)
    if not tostring(err):find(text, 1, true) then
        error('expected "' .. text .. '", got "' .. tostring(err) .. '"', 2)
    end
end

local function near(a, b, tol)
    return math.abs(a - b) <= (tol or 1e-12)
end

local function same(m, rows, tol)
    local r, c = m:size()
    if r ~= #rows then return false end
    for i = 1, r do
        if c ~= #rows[i] then return false end
        for j = 1, c do
            if not near(m:get(i, j), rows[i][j], tol) then return false end
        end
    end
    return true
end


-- construction ------------------------------------------------------------------
local new_forms = 'use Matrix.new(table) or Matrix.new(rows, cols)'
do
    local m = Matrix.new(2, 3)
    local r, c = m:size()
    assert(r == 2 and c == 3 and math.type(r) == 'integer')
    assert(m:get(2, 3) == 0 and math.type(m:get(2, 3)) == 'float')
    assert(tostring(m) == '0 0 0\n0 0 0')
    assert(select('#', Matrix.new(0, 4):size()) == 2)
    assert(tostring(Matrix.new(0, 0)) == '' and #Matrix.new(0, 4):to_table() == 0)

    assert(same(Matrix.new({1, 2, 3}), {{1}, {2}, {3}}))
    assert(same(Matrix.new({{1, 2, 3}}), {{1, 2, 3}}))
    assert(select(2, Matrix.new({{}}):size()) == 0)
    local e = Matrix.new({})
    assert(select(1, e:size()) == 0 and select(2, e:size()) == 0)
    -- A sequence is read in index order, however it was built.
    local t = {}
    for i = 20, 1, -1 do t[i] = {i, -i} end
    local s = Matrix.new(t)
    for i = 1, 20 do assert(s:get(i, 1) == i and s:get(i, 2) == -i) end

    fails_with('While converting to matrix: unequal row sizes!', Matrix.new, {{1, 2}, {3}})
    fails_with('While converting to matrix: unequal row sizes!', Matrix.new, {1, {2, 3}})
    fails_with('While parsing 2D LUA table: table > 2D!', Matrix.new, {{{1}}})
    fails_with("Matrix.new: a table element must be a number, got 'x'; " .. new_forms, Matrix.new, {1, 'x'})
    fails_with('Matrix constructor expects a Lua table or size information!', Matrix.new, m)
    fails_with('Matrix.new: argument 1 (rows) must be an integer, got 2.5; ' .. new_forms, Matrix.new, 2.5, 3)
    local rows, cols = Matrix.new(2.0, 3):size()  -- a whole float is the integer
    assert(rows == 2 and cols == 3)
    fails_with('Matrix.new: expected (table) or (rows, cols), got no arguments', Matrix.new)
    fails_with('Matrix.new: argument 1 (table) must be a table, got 3; ' .. new_forms, Matrix.new, 3)
    fails_with('Matrix of -1 x 2 elements cannot be built, a size is below 0!', Matrix.new, -1, 2)
end

-- text form -----------------------------------------------------------------
assert(tostring(Matrix.new({{1, 2.5}, {-3, 10}})) == '  1 2.5\n -3  10')
assert(tostring(Matrix.new({{1, 22, 333}})) == '  1  22 333')
assert(tostring(Matrix.new(26, 25)) == '<Matrix too large to display>')
assert(tostring(Matrix.new(25, 25)) ~= '<Matrix too large to display>')

-- indexing ------------------------------------------------------------------
do
    local m = Matrix.new({{1, 2}, {3, 4}})
    assert(m[2][1] == 3 and m[2.0][1.0] == 3)
    assert(m.size == m.size and type(m.size) == 'function')
    fails_with('Matrix index must be a positive integer!', function() return m[0] end)
    fails_with('Matrix index must be a positive integer!', function() return m[1.5] end)
    fails_with('Matrix index must be a positive integer!', function() return m[1][0 / 0] end)
    fails_with('Matrix index must be a number!', function() return m['1'] end)
    fails_with('Matrix index must be a number!', function() return m.foo end)
    fails_with('Matrix index must be a number!', function() return m[1][true] end)
    local r = m[5]
    fails_with('Matrix index out of bounds: (5, 1)!', function() return r[1] end)
    fails_with('Matrix index out of bounds: (1, 3)!', m.get, m, 1, 3)
    fails_with('Matrix index out of bounds: (0, 1)!', m.get, m, 0, 1)
    fails_with('Matrix index out of bounds: (18446744073709551615, 1)!', m.get, m, -1, 1)
    fails_with('Matrix:get: argument 1 (i) must be an integer, got 1.5; use Matrix:get(i, j)', m.get, m, 1.5, 1)
    assert(m:get(1.0, 1) == m:get(1, 1))
    fails_with('Matrix:get: must be called on a Matrix (with a colon), got 5; use Matrix:get(i, j)', m.get, 5, 1, 1)

    m[1][2] = 7
    assert(m:get(1, 2) == 7 and math.type(m:get(1, 2)) == 'float')
    fails_with("A Matrix element must be a number, got 'x'!", function() m[1][2] = 'x' end)
    fails_with('Matrix index out of bounds: (3, 3)!', function() m[3][3] = 1 end)
    assert(m:get(1, 2) == 7)
    -- A single index never stores silently.
    fails_with('write m[i][j] = v', function() m[1] = 5 end)
    fails_with('Matrix index must be a positive integer!', function() m[0] = 5 end)
    assert(same(m, {{1, 7}, {3, 4}}))
    m:set(2, 2, -1)
    assert(m[2][2] == -1)
    fails_with("Matrix:set: argument 3 (value) must be a number, got 'x'; use Matrix:set(i, j, value)", m.set, m, 1, 1,
               'x')

    -- A row view does not keep its matrix alive.
    local view = Matrix.new(2, 2)[1]
    collectgarbage()
    collectgarbage()
    fails_with('Attempt to index a deleted Matrix object!', function() return view[1] end)
    fails_with('Attempt to index a deleted Matrix object!', function() view[1] = 1 end)
end

-- copies, tables, aliasing ------------------------------------------------------
do
    local a = Matrix.new({{1, 2}, {3, 4}})
    local b = a:clone()
    b:set(1, 1, 5)
    assert(a:get(1, 1) == 1)
    local c = a
    c:set(1, 1, 9)
    assert(a:get(1, 1) == 9)
    local d = Matrix.new(1, 1)
    assert(select('#', d:clone(Matrix.new({{1, 2, 3}}))) == 0)
    assert(same(d, {{1, 2, 3}}))
    d:clone(d)
    assert(same(d, {{1, 2, 3}}))
    local t = Matrix.new({{1}, {2}}):to_table()
    assert(#t == 2 and #t[1] == 1 and t[2][1] == 2 and math.type(t[2][1]) == 'float')

    -- Named methods change and return the receiver; operators make new matrices.
    local x = Matrix.new({{1, 2}, {3, 4}})
    local y = Matrix.new({{1, 1}, {1, 1}})
    local r = x:plus(y)
    r:set(1, 1, 100)
    assert(x:get(1, 1) == 100)
    x = Matrix.new({{1, 2}, {3, 4}})
    local results = {x + y, x - 2, 2 - x, 2 * x, x * 2, -x, x / 2, x:t(), x:diag(), x:sum(), x .. y, x * x, x ^ 2, 2 / x}
    assert(same(x, {{1, 2}, {3, 4}}) and same(y, {{1, 1}, {1, 1}}))
    assert(same(results[1], {{2, 3}, {4, 5}}))
    assert(same(results[2], {{-1, 0}, {1, 2}}))
    assert(same(results[3], {{1, 0}, {-1, -2}}))
    assert(same(results[4], {{2, 4}, {6, 8}}) and same(results[5], {{2, 4}, {6, 8}}))
    assert(same(results[6], {{-1, -2}, {-3, -4}}))
    assert(same(results[7], {{0.5, 1}, {1.5, 2}}))
    assert(same(results[8], {{1, 3}, {2, 4}}))
    assert(same(results[9], {{1}, {4}}))
    assert(same(results[10], {{4, 6}}))
    assert(same(results[11], {{1, 2, 1, 1}, {3, 4, 1, 1}}))
    assert(same(results[12], {{7, 10}, {15, 22}}) and same(results[13], {{7, 10}, {15, 22}}))
    assert(same(results[14], {{-4, 2}, {3, -1}}, 1e-14))
    assert(same(x:dotpow(2), {{1, 4}, {9, 16}}) and same(x, {{1, 4}, {9, 16}}))
    x:mul(x)
    assert(same(x, {{37, 68}, {153, 292}}))
    x:plus(1):mul(2)
    assert(same(x, {{76, 138}, {308, 586}}))
    assert(same(Matrix.new({{1, 2}, {3, 4}}):concat(Matrix.new({{5, 6}}), false), {{1, 2}, {3, 4}, {5, 6}}))
    assert(Matrix.new({{1, 2}}):scalar(Matrix.new({{3, 4}})) == 11)

    local k = Matrix.new({{1, 2, 3}, {4, 5, 6}})
    fails_with('Matrix size is not same!', k.plus, k, Matrix.new(3, 2))
    fails_with('Matrix size is not same!', function() return k + Matrix.new(3, 2) end)
    fails_with('Matrix size is not compatible for multiplication!', k.mul, k, k)
    fails_with('Matrix size is not compatible for multiplication!', function() return k * k end)
    fails_with('Matrix row size mismatch for horizontal concatenation!', function() return k .. Matrix.new(1, 1) end)
    fails_with('Matrix column size mismatch for vertical concatenation!', k.concat, k, Matrix.new(1, 1), false)
    fails_with('Matrix size is not compatible for multiplication!', k.div, k, Matrix.new({{1, 0}, {0, 1}}))
    fails_with('Matrix inverse is only defined for square matrices!', k.div, k, k)
    fails_with('Matrix inverse is only defined for square matrices!', function() return 2 / k end)
    fails_with('Determinant is only defined for square matrices!', k.det, k)
    fails_with('Matrix power is only defined for square matrices!', k.pow, k, 2)
    assert(same(k, {{1, 2, 3}, {4, 5, 6}}))
    fails_with('Matrix ..: operand 2 must be a Matrix, got 1; use Matrix .. Matrix',
               function() return k .. 1 end)
    fails_with('Matrix:concat: expected (other, horizontal), got 1 argument', k.concat, k, k)
    fails_with('Matrix ^: operand 1 must be a Matrix, got 2; use Matrix ^ number',
               function() return 2 ^ k end)
    fails_with('Matrix ^: operand 2 must be a number, got a Matrix', function() return k ^ k end)
    fails_with("Matrix:plus: argument 1 must be a Matrix or a number, got 'x'; use Matrix:plus(Matrix) or "
               .. 'Matrix:plus(number)', k.plus, k, 'x')
    fails_with('Matrix:apply: argument 1 must be a function, got 5; use Matrix:apply(function)', k.apply, k, 5)
end

-- linear algebra --------------------------------------------------------------
do
    local s = Matrix.new({{1, 2}, {2, 4}})
    assert(near(s:det(), 0))
    fails_with('Matrix is singular, cannot be inverted!', s.inverse, s)
    fails_with('Matrix is singular, cannot be inverted!', s.pow, s, -1)
    assert(same(s, {{1, 2}, {2, 4}}))
    assert(Matrix.new(0, 0):det() == 1)
    local a = Matrix.new({{2, 1}, {7, 4}})
    assert(same(a ^ 0, {{1, 0}, {0, 1}}) and same(a ^ 1, {{2, 1}, {7, 4}}))
    assert(same(a:clone():pow(2.0), {{11, 6}, {42, 23}}))
    fails_with('only integer exponents -1, 0, 1, 2, and 3', a.pow, a, 4)
    fails_with('only integer exponents -1, 0, 1, 2, and 3', a.pow, a, 2.5)
    assert(same(a / a, {{1, 0}, {0, 1}}, 1e-14))
    local inv = a:inverse()
    assert(same(a, {{4, -1}, {-7, 2}}, 1e-14))
    inv:set(1, 1, 0)
    assert(a:get(1, 1) == 0)

    local m = Matrix.new({{1, 2}, {3, 4}, {5, 6}})
    local u, sv, v = m:svd()
    assert(select(1, u:size()) == 3 and select(2, sv:size()) == 2 and select(1, v:size()) == 2)
    assert(sv:get(1, 1) >= sv:get(2, 2) and sv:get(3, 1) == 0)
    assert(same(u * sv * v:t(), {{1, 2}, {3, 4}, {5, 6}}, 1e-13))
    fails_with('Matrix is empty, cannot decompose it!', m.svd, Matrix.new(0, 2))
    fails_with('non-finite', m.svd, Matrix.new({{0 / 0, 1}}))

    local x = Matrix.new({{1, 1}, {1, 1}}):lstsq(Matrix.new({{2}, {2}}))
    assert(same(x, {{1}, {1}}, 1e-13))
    assert(select(2, m:lstsq(Matrix.new(3, 2)):size()) == 2)
    fails_with('Matrix row size is different!', m.lstsq, m, Matrix.new(2, 1))
end

-- element-wise functions and apply -------------------------------------------------
do
    local m = Matrix.new({{0, 1}, {-1, 2}})
    local b = m:clone():log()
    assert(b:get(1, 1) == -math.huge and b:get(1, 2) == 0 and b:get(2, 1) ~= b:get(2, 1))
    assert(same(m:clone():abs(), {{0, 1}, {1, 2}}))
    local e = m:exp()
    e:set(1, 1, 0)
    assert(m:get(1, 1) == 0)
    local z = Matrix.new({{1, 0.5}})
    z:acosh()
    assert(z:get(1, 1) == 0 and z:get(1, 2) ~= z:get(1, 2))
    assert(Matrix.new({{1}}):atanh():get(1, 1) == math.huge)

    local seen = {}
    local q = Matrix.new({{1, 2}, {3, 4}})
    local q2 = q:apply(function(x) seen[#seen + 1] = x; return 2 * x end)
    assert(table.concat(seen, ',') == '1.0,3.0,2.0,4.0')
    assert(same(q, {{2, 4}, {6, 8}}) and same(q2, {{2, 4}, {6, 8}}))
    local calls = 0
    Matrix.new(0, 3):apply(function() calls = calls + 1; return 0 end)
    assert(calls == 0)
    fails_with("Matrix:apply: the result of the function must be a number, got 'x'; use Matrix:apply(function)",
               q.apply, q, function() return 'x' end)
    assert(same(q, {{2, 4}, {6, 8}}))
    -- An error in f keeps the elements already replaced, and arrives as raised.
    local n = 0
    local ok, err = pcall(q.apply, q, function(x)
        n = n + 1
        if n == 3 then error({code = 42}) end
        return -x
    end)
    assert(not ok and type(err) == 'table' and err.code == 42)
    assert(same(q, {{-2, 4}, {-6, 8}}))
    fails_with('boom', q.apply, q, function() error('boom') end)
    -- A function that reshapes the matrix under apply stops it.
    fails_with('Matrix was resized by the function given to apply!', q.apply, q, function(x)
        q:clone(Matrix.new(9, 9))
        return 1
    end)
    local r, c = q:size()
    assert(r == 9 and c == 9)
end

-- Fourier transforms --------------------------------------------------------------
do
    for _, n in ipairs({1, 2, 5, 6}) do
        for _, shape in ipairs({{1, n}, {n, 1}}) do
            local d = Matrix.new(shape[1], shape[2])
            d[math.floor(shape[1] / 2) + 1][math.floor(shape[2] / 2) + 1] = 1
            local re, im = math.dft(d)
            for i = 1, shape[1] do
                for j = 1, shape[2] do
                    assert(near(re:get(i, j), 1, 1e-14) and near(im:get(i, j), 0, 1e-14))
                end
            end
        end
    end
    local x = Matrix.new(4, 6)
    x[3][4] = 1
    local re, im = math.dft(x)
    assert(same(re, Matrix.new(4, 6):plus(1):to_table(), 1e-14) and same(im, Matrix.new(4, 6):to_table(), 1e-14))
    local y = Matrix.new(4, 6)
    y[3][4] = 24
    assert(same(math.idft(y), Matrix.new(4, 6):plus(1):to_table(), 1e-14))

    local a = Matrix.new({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}, {1, 0, 2}, {3, 3, 1}})
    local b = Matrix.new({{0, 1, 0}, {2, 0, 1}, {0, 0, 3}, {1, 1, 1}, {5, 4, 3}})
    local fr, fi = math.dft(a, b)
    local br, bi = math.idft(fr, fi)
    assert(same(br, a:to_table(), 1e-12) and same(bi, b:to_table(), 1e-12))
    assert(same(a, {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}, {1, 0, 2}, {3, 3, 1}}))
    local one_r, one_i = math.dft(Matrix.new({{3}}), Matrix.new({{-2}}))
    assert(one_r:get(1, 1) == 3 and one_i:get(1, 1) == -2)

    fails_with('Real and imaginary parts must have the same size for FFT!', math.dft, Matrix.new(2, 3), Matrix.new(3, 2))
    fails_with('Real and imaginary parts must have the same size for IFFT!', math.idft, Matrix.new(2, 3), Matrix.new(3, 2))
    fails_with('math.dft: expected (re) or (re, im), got no arguments', math.dft)
    fails_with('math.dft: expected (re) or (re, im), got 3 arguments', math.dft, a, a, a)
    fails_with('math.idft: argument 1 (re) must be a Matrix, got 1; use math.idft(re) or math.idft(re, im)',
               math.idft, 1)
    fails_with('Matrix of 0 x 0 elements has no centre for FFT!', math.dft, Matrix.new(0, 0))
    local er, ei = math.dft(Matrix.new(0, 3))
    assert(select(2, er:size()) == 3 and select(1, ei:size()) == 0)

    -- Many calls of one shape, over the change from quick to measured plans:
    -- the plane wave exp(2 pi i (3 (m - 8) / 16 - 2 (n - 6) / 12)) transforms
    -- to 192 at 1-based (9 + 3, 7 - 2) and 0 elsewhere, every time.
    local wr, wi = Matrix.new(16, 12), Matrix.new(16, 12)
    for m = 1, 16 do
        for n = 1, 12 do
            local p = 2 * math.pi * (3 * (m - 9) / 16 - 2 * (n - 7) / 12)
            wr[m][n], wi[m][n] = math.cos(p), math.sin(p)
        end
    end
    for call = 1, 400 do
        local tr, ti = math.dft(wr, wi)
        for m = 1, 16 do
            for n = 1, 12 do
                local want = (m == 12 and n == 5) and 192 or 0
                assert(near(tr:get(m, n), want, 1e-11) and near(ti:get(m, n), 0, 1e-11), 'call ' .. call)
            end
        end
    end
end

return 0
