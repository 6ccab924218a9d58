-- After a zoom command onto a reacting curvature, the derived data (the first
-- order of every zoom position, ref_status, the automatic aperture of every
-- surface at every position) are those of the same system built afresh, and so
-- are they after its undo. A copy onto a position where the curvature reacts
-- used to leave the vertex radius of the copied position there.
qv___set_numeric_precision(17)

local function derived()
    local out = {}
    for z = 1, num_zooms() do
        local ok, fo = pcall(first_order, z)
        out[#out + 1] = 'Z' .. z .. ' ' .. (ok and string.format('%.17g %.17g %.17g', fo.F2, fo.PP2, fo.m_XP) or tostring(fo))
        for s = 1, 7 do out[#out + 1] = string.format('%.17g', get('AUT_APE S ' .. s, z)) end
    end
    out[#out + 1] = qv___ref_status()
    return table.concat(out, '\n')
end

-- The Cooke triplet at n positions, S 3 deleted, the curvature of S 5 another
-- at position 3 and following CUY S 2 there.
local function base(n)
    runfile('cooke_triplet')
    set_zooms(n)
    zoom('CUY S 6')
    set('CUY S 6', 0.013, 3)
    del('S 3')
    set_reaction('CUY S 5', 'CUY S 2', 1, 1, 3, 1)
end

-- The system a command left, built afresh: the values of CUY S 5 at its
-- positions that follow nothing, and the one reaction at position r.
local function fresh(values, r)
    runfile('cooke_triplet')
    if #values > 1 then
        set_zooms(#values)
        zoom('CUY S 6')
    end
    for z, v in ipairs(values) do
        if z ~= r then set('CUY S 6', v, z) end
    end
    del('S 3')
    set_reaction('CUY S 5', 'CUY S 2', 1, 1, r, 1)
end

local function same(what, a, b)
    if a ~= b then error(what .. ':\n' .. a .. '\n-- against a fresh build --\n' .. b) end
end

local cases = {
    {'copy_zoom(2, 3)', 3, function() copy_zoom(2, 3) end},
    {'copy_zoom(1, 3)', 3, function() copy_zoom(1, 3) end},
    {'copy_zoom(3, 1)', 3, function() copy_zoom(3, 1) end},
    {'ins_zoom(3)', 4, function() ins_zoom(3) end},
    {'ins_zoom(1)', 4, function() ins_zoom(1) end},
    {'del_zoom(2)', 2, function() del_zoom(2) end, 4},
    {'sys_dezoom(3)', 1, function() sys_dezoom(3) end},
}
for _, c in ipairs(cases) do
    local what, r, command, n = c[1], c[2], c[3], c[4] or 3
    blank()
    base(n)
    local before = derived()
    command()
    local after = derived()
    local values = {}
    for z = 1, num_zooms() do values[z] = get('CUY S 5', z) end
    undo()
    same(what .. ', undone', derived(), before)
    blank()
    fresh(values, r)
    same(what, after, derived())
    blank()
    base(n)
    same(what .. ', the base built again', before, derived())
end
print('ok')
