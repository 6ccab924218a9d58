-- repos_matrix through the real program: the frames of a decentred, tilted
-- and pivoted surface, of the surface after it, of a BEND surface and of the
-- surface after that, each worked out by hand from the frame rules (below),
-- unzoomed and with zoomed decenters; its refusals; and a wrapper that leaves
-- no global behind.
--
-- The rules: a surface's frame is (t, R) with a global point p at local
-- R (p - t). The input frame (t0, R0) of a surface is the THI point and the
-- exit rotation of the surface before it; with the decenter frame (t1, R1) the
-- surface frame is (t0 + R0^T t1, R1 R0) (BASIC and BEND alike); the exit frame
-- is the surface frame, except for BEND, whose exit rotation is R1 R1 R0. R1 is
-- Rz(-g) Ry(-b) Rx(-a) and t1 = d + (I - P) c with P = Rz(g) Ry(b) Rx(a), d
-- the decenter, c the pivot offset. The THI point of surface 0 is the origin.
local check = runfile('case_helpers')
local fails = check.fails
local h = math.sqrt(0.5)

-- The frame rows {R(i,1), R(i,2), R(i,3), t(i)} of the surface at the zoom
-- position, through the wrapper, checked against the rotation rows and the
-- position expected.
local function frame_is(id, zoom, rows, t)
    local pos, mat = repos_matrix(id, zoom)
    local pr, pc = pos:size()
    local mr, mc = mat:size()
    assert(pr == 3 and pc == 1 and mr == 3 and mc == 3, id .. ': sizes')
    for i = 1, 3 do
        check.near(pos:get(i, 1), t[i], 1e-12, id .. ' zoom ' .. zoom .. ' t' .. i)
        for j = 1, 3 do check.near(mat:get(i, j), rows[i][j], 1e-12, id .. ' zoom ' .. zoom .. ' R' .. i .. j) end
    end
end

-- Object THI 10; S 2 BASIC with d = (1, 2, 3), ALPHA = BETA = 90, pivot
-- c = (0, 0, 10), THI 5; S 3 plain, THI 2; S 4 BEND with ALPHA = 45, THI 3;
-- S 5 the image.
set('THI S 1', 10)
ins_surf('S 3')
ins_surf('S 3')
set('REPOS S 2', 'BASIC')
for k, v in pairs({X = 1, Y = 2, Z = 3, ALPHA = 90, BETA = 90, ZOF = 10, THI = 5}) do set(k .. ' S 2', v) end
set('THI S 3', 2)
set('REPOS S 4', 'BEND')
set('ALPHA S 4', 45)
set('THI S 4', 3)

-- S 1: the identity at z = -10 (its THI point is the origin).
local identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}
frame_is('S 1', 1, identity, {0, 0, -10})
-- S 2: input (0, identity). Ry(-90) Rx(-90) has rows (0, 1, 0), (0, 0, 1),
-- (1, 0, 0); P = Ry(90) Rx(90) has rows (0, 1, 0), (0, 0, -1), (-1, 0, 0), so
-- P c = (0, -10, 0), (I - P) c = (0, 10, 10) and t1 = (1, 12, 13).
local r2 = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}
frame_is('S 2', 1, r2, {1, 12, 13})
-- S 3 (the surface after it): t = (1, 12, 13) + 5 * (1, 0, 0), same axes.
frame_is('S 3', 1, r2, {6, 12, 13})
-- S 4: input (8, 12, 13), R0 = r2. R1 = Rx(-45), rows (1, 0, 0), (0, h, h),
-- (0, -h, h); R1 R0 has rows (0, 1, 0), (h, 0, h), (h, 0, -h).
frame_is('S 4', 1, {{0, 1, 0}, {h, 0, h}, {h, 0, -h}}, {8, 12, 13})
-- S 5 after the fold: exit rotation Rx(-90) R0 with rows (0, 1, 0), (1, 0, 0),
-- (0, 0, -1), its z axis (0, 0, -1): t = (8, 12, 13) + 3 * (0, 0, -1).
local r5 = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}
frame_is('S 5', 1, r5, {8, 12, 10})

-- The default zoom position is 1; two values come back; a local point q is at
-- the global point t + R^T q (the point (0, 0, 1) of S 2 is t + its z axis).
local p1, m1 = repos_matrix('S 2')
local p2, m2 = repos_matrix('S 2', 1)
assert(tostring(p1) == tostring(p2) and tostring(m1) == tostring(m2))
assert(select('#', repos_matrix('S 2')) == 2)
local result = qv___repos_matrix('S 2', 1)
assert(#result == 3 and #result[1] == 4 and #result[2] == 4 and #result[3] == 4)
local q = Matrix.new({0, 0, 1})
local g = p1 + m1:t() * q
check.near(g:get(1, 1), 2, 1e-12, 'x') check.near(g:get(2, 1), 12, 1e-12, 'y') check.near(g:get(3, 1), 13, 1e-12, 'z')

-- ==== Zoomed decenters ====
-- Three zoom positions: Y S 2 is 5 at position 2 (t1 = (1, 15, 13) there, and
-- every surface after it moves by 3 in y); ALPHA S 4 is 90 at position 3
-- (Rx(-90) R0 with rows (0, 1, 0), (1, 0, 0), (0, 0, -1); the exit rotation
-- Rx(-180) R0 with rows (0, 1, 0), (0, 0, -1), (-1, 0, 0), so S 5 sits at
-- (8, 12, 13) + 3 * (-1, 0, 0)).
set_zooms(3)
zoom('Y S 2')
set('Y S 2', 5, 2)
zoom('ALPHA S 4')
set('ALPHA S 4', 90, 3)
local r4 = {{0, 1, 0}, {h, 0, h}, {h, 0, -h}}
for _, case in ipairs({
    {'S 1', 1, identity, {0, 0, -10}}, {'S 1', 2, identity, {0, 0, -10}}, {'S 1', 3, identity, {0, 0, -10}},
    {'S 2', 1, r2, {1, 12, 13}}, {'S 2', 2, r2, {1, 15, 13}}, {'S 2', 3, r2, {1, 12, 13}},
    {'S 3', 1, r2, {6, 12, 13}}, {'S 3', 2, r2, {6, 15, 13}}, {'S 3', 3, r2, {6, 12, 13}},
    {'S 4', 1, r4, {8, 12, 13}}, {'S 4', 2, r4, {8, 15, 13}}, {'S 4', 3, r5, {8, 12, 13}},
    {'S 5', 1, r5, {8, 12, 10}}, {'S 5', 2, r5, {8, 15, 10}},
    {'S 5', 3, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}, {5, 12, 13}},
}) do
    frame_is(table.unpack(case))
end

-- ==== Refusals ====
-- The zoom position first, then the surface ID; nothing changes, nothing is
-- recorded.
local function state() return qv___list('S') end
for _, case in ipairs({
    {'Zoom position out of range!', 'S 1', 4},
    {'Zoom position out of range!', 'S 1', 0},
    {'Zoom position out of range!', 'S 1', -1},
    {'Zoom position out of range!', 'S 99', 4},
    {'Zoom position out of range!', 'nonsense', 0},
    {'While parsing surface id: surface position was zero!', 'S 0', 1},
    {'While parsing surface id: surface position was zero!', 'N 0', 1},
    {'While parsing surface id: surface position exceeds number of sequential surfaces!', 'S 6', 1},
    {'While parsing surface id: surface position exceeds number of non-sequential surfaces!', 'N 1', 1},
    {'X 1: Could not find item identifier!', 'X 1', 1},
}) do
    check.refused(state, case[1], repos_matrix, case[2], case[3])
end
check.fails('repos_matrix: argument 2 (zoom) must be an integer, got 1.5; use repos_matrix(surf_id, zoom)',
            repos_matrix, 'S 1', 1.5)
check.fails('repos_matrix: argument 1 (surf_id) must be a string, got 5; use repos_matrix(surf_id, zoom)',
            repos_matrix, 5)

-- ==== The wrapper ====
-- Under strict globals and without, repos_matrix leaves the global table as it
-- was.
local function globals()
    local names = {}
    for k in pairs(_G) do names[#names + 1] = tostring(k) end
    table.sort(names)
    return table.concat(names, ' ')
end
local before = globals()
check_globals(true)
frame_is('S 3', 2, r2, {6, 15, 13})
repos_matrix('S 3')
check_globals(false)
repos_matrix('S 3')
assert(globals() == before)
for _, name in ipairs({'repos_matrix', 'qv___repos_matrix'}) do assert(type(_G[name]) == 'function') end
-- The wrapper is this text, run as it stands.
local wrapper = '\n        local select = select\n        function repos_matrix(surf_id, zoom, ...)\n' ..
    "            if select('#', ...) > 0 then qv___repos_matrix(surf_id, zoom, ...) end\n" ..
    '            local zm = zoom or 1\n' ..
    '            local result = qv___repos_matrix(surf_id, zm)\n' ..
    '            local pos = Matrix.new({result[1][4], result[2][4], result[3][4]})\n' ..
    '            local mat = Matrix.new({\n                {result[1][1], result[1][2], result[1][3]},\n' ..
    '                {result[2][1], result[2][2], result[2][3]},\n' ..
    '                {result[3][1], result[3][2], result[3][3]}\n            })\n            return pos, mat\n' ..
    '        end\n    '
assert(debug.getinfo(repos_matrix, 'S').source == wrapper)
io.write('repos_matrix: ok\n')
