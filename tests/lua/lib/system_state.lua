-- Everything Lua can read of the whole optical system, as one text: the
-- listings of every list at every zoom position, the zoom, reaction, variable
-- and tolerance listings, the glasses and films, the reference-ray switches
-- and status, the first-order data, and for every item of every list each
-- parameter keyword at every zoom position: its value (or its refusal), zoom,
-- variable, tolerance and reaction state. The user rays are left out.
-- run_case.sh puts this file beside each case that names it:
--     local whole = runfile('system_state')
local M = {}

M.keywords = {}
for _, k in ipairs({'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF', 'THI', 'DE0', 'DE1', 'DE2', 'DE3',
                    'DE4', 'CUY', 'CONY', 'CUX', 'CONX', 'NRAD', 'VXP', 'VXM', 'VYP', 'VYM', 'REPOS', 'RDY', 'RDX',
                    'GLS1', 'GLS2', 'BIR', 'UNX', 'UNY', 'UNZ', 'RFR', 'IGNR', 'DOE', 'FLM', 'SBS', 'TFD', 'USE_JM',
                    'JM', 'WL', 'WT', 'APDZ', 'AUT_APE', 'APE', 'MX_APE', 'OPEN', 'DX', 'DY', 'SZX', 'SZY', 'ROT',
                    'EFL', 'MAG'}) do
    M.keywords[#M.keywords + 1] = k
end
for i = 0, 13 do M.keywords[#M.keywords + 1] = 'GP' .. i end
for i = 0, 6 do M.keywords[#M.keywords + 1] = 'EP' .. i end
for i = 0, 3 do M.keywords[#M.keywords + 1] = 'DP' .. i end

M.system_keywords = {'TEM', 'PRE', 'RH', 'PUPIL', 'P_VAL', 'POL_PLANE', 'POL_STATE', 'USE_XZ', 'FOCAL_MODE', 'FTYP'}

-- A value as text: floats with every digit, tables (a matrix, a vector) by
-- their entries, then their named fields (a record) by name.
local function text(v)
    if math.type(v) == 'float' then return string.format('%.17g', v) end
    if type(v) ~= 'table' then return tostring(v) end
    local parts, names = {}, {}
    for j, x in ipairs(v) do parts[j] = text(x) end
    for k in pairs(v) do
        if type(k) ~= 'number' then names[#names + 1] = tostring(k) end
    end
    table.sort(names)
    for _, k in ipairs(names) do parts[#parts + 1] = k .. '=' .. text(v[k]) end
    return '{' .. table.concat(parts, ',') .. '}'
end

-- A call's results, or its error text.
local function try(f, ...)
    local r = table.pack(pcall(f, ...))
    for i = 1, r.n do r[i] = text(r[i]) end
    return table.concat(r, ' ', 1, r.n)
end
M.try = try

-- One parameter at every zoom position; a keyword the item refuses is
-- written once.
local function parameter(t, id)
    local first = try(get, id, 1)
    if first:find('^false') then
        t[#t + 1] = id .. ' ' .. first
        return
    end
    t[#t + 1] = table.concat({id, try(is_zoomed, id), try(reaction_source, id)}, ' ')
    for z = 1, num_zooms() do
        t[#t + 1] = table.concat({'  @' .. z, try(get, id, z), try(is_variable, id, z), try(is_tolerating, id, z),
                                  try(get_tol, id, z), try(is_reacting, id, z)}, ' ')
    end
end

local function items(t, letter, count)
    for i = 1, count do
        t[#t + 1] = letter .. ' ' .. i .. ' ' .. try(get_label, letter .. ' ' .. i)
        for _, k in ipairs(M.keywords) do parameter(t, k .. ' ' .. letter .. ' ' .. i) end
    end
end

function M.state()
    local t = {'zooms ' .. num_zooms(), qv___get_zoomed_listing(), qv___get_reactors_listings(),
               qv___get_variables_listing(), qv___get_tols_listing(), qv___list_myglasses(), qv___list_films(),
               'chiefs ' .. tostring(iterate_all_chiefs()), 'marginals ' .. tostring(iterate_marginals()),
               qv___ref_status()}
    for name in qv___list_myglasses():gmatch('[^\n]+') do t[#t + 1] = qv___list_glass_info(name) end
    for z = 1, num_zooms() do
        display_zoom(z)
        for _, l in ipairs({'S', 'N', 'W', 'F'}) do t[#t + 1] = try(qv___list, l) end
        t[#t + 1] = 'stop ' .. try(get_stop, z) .. ' pwl ' .. try(get_pwl, z)
        t[#t + 1] = qv___list_fir(z)
    end
    display_zoom(1)
    for _, k in ipairs(M.system_keywords) do parameter(t, k) end
    items(t, 'S', num_of('S'))
    items(t, 'N', num_of('N'))
    items(t, 'W', num_of('W'))
    items(t, 'F', num_of('F'))
    for name in qv___list_films():gmatch('[^\n]+') do
        t[#t + 1] = qv___list(name .. ' L')
        items(t, name .. ' L', num_of(name .. ' L'))
    end
    return table.concat(t, '\n')
end

-- What the update derives from the system, as one text: the reference-ray
-- status, the first order of every zoom position, and of every surface its
-- automatic aperture and its thickness (a tied one follows the image) at every
-- zoom position.
function M.derived()
    local t = {qv___ref_status()}
    for z = 1, num_zooms() do t[#t + 1] = 'first order Z ' .. z .. ' ' .. try(first_order, z) end
    for _, l in ipairs({'S', 'N'}) do
        for i = 1, num_of(l) do
            local row = {l .. ' ' .. i}
            for z = 1, num_zooms() do
                row[#row + 1] = try(get, 'AUT_APE ' .. l .. ' ' .. i, z) .. ' ' .. try(get, 'THI ' .. l .. ' ' .. i, z)
            end
            t[#t + 1] = table.concat(row, ' | ')
        end
    end
    return table.concat(t, '\n')
end

-- The derived data equal those of a rebuild of the system from its parameters
-- alone, or an error at the caller's line names the first line that differs
-- (the rebuild is left in place).
function M.rebuilt_same(what)
    local now = M.derived()
    qv___rebuild_derived()
    local fresh = M.derived()
    if now ~= fresh then error((what or 'derived data') .. ' differ from a rebuild, ' .. M.first_difference(now, fresh), 2) end
end

-- The first line where two states differ, for a failure message.
function M.first_difference(a, b)
    local la, lb = {}, {}
    for line in (a .. '\n'):gmatch('(.-)\n') do la[#la + 1] = line end
    for line in (b .. '\n'):gmatch('(.-)\n') do lb[#lb + 1] = line end
    for i = 1, math.max(#la, #lb) do
        if la[i] ~= lb[i] then return string.format('line %d:\n  %s\n  %s', i, tostring(la[i]), tostring(lb[i])) end
    end
    return 'no difference'
end

-- The state equals the one expected, or an error at the caller's line names
-- the first line that differs.
function M.same(expected, what)
    local now = M.state()
    if now ~= expected then error((what or 'state') .. ' differs, ' .. M.first_difference(now, expected), 2) end
end

-- The command f(...), then undo, redo and undo again, each to the exact state;
-- returns the state after the command (undone when this returns).
function M.exact(what, f, ...)
    local before = M.state()
    f(...)
    local after = M.state()
    undo()
    M.same(before, what .. ': undo')
    redo()
    M.same(after, what .. ': redo')
    undo()
    M.same(before, what .. ': second undo')
    return after
end

return M
