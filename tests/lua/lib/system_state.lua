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

-- After a command whose record is on top, `before` the state before it: undo,
-- redo and undo again, each to the exact state; returns the state after the
-- command (undone when this returns).
function M.exact_after(before, what)
    local after = M.state()
    undo()
    M.same(before, what .. ': undo')
    redo()
    M.same(after, what .. ': redo')
    undo()
    M.same(before, what .. ': second undo')
    return after
end

-- The command f(...), then the same.
function M.exact(what, f, ...)
    local before = M.state()
    f(...)
    return M.exact_after(before, what)
end

-- ---- a zoom position against the lens dezoomed to it ----------------------

-- What the reference rays report of zoom position z, its labels and numbers
-- those of zoom 1 (a lens of one position); `loose` gets the lines that name
-- no zoom position (the listing writes them once for all positions).
local function status_of(z, loose)
    local out, section, at = {}, 0, nil
    local tag, tag1 = string.format('Z%02d', z), 'Z01'
    for line in (qv___ref_status() .. '\n'):gmatch('(.-)\n') do
        if line == 'F1 PWL ray errors:' or line == 'Remaining rays errors:' or line == 'Diagnostic errors:' then
            section = section + 1
            out[#out + 1] = line
        elseif line:match('^Z%d%d:$') then
            at = line:sub(1, 3)
        elseif line ~= '' then
            local label = line:match(' (Z%d%d):') or (section < 3 and at)
            local zoom = tonumber(line:match('zoom (%d+)'))
            if label then
                if label == tag then out[#out + 1] = (line:gsub(tag, tag1)) end
            elseif zoom then
                if zoom == z then out[#out + 1] = (line:gsub('zoom ' .. z, 'zoom 1')) end
            else
                loose[line] = true
            end
        end
    end
    return out
end

-- The figures of zoom position z: the reference-ray report, the first order,
-- the spot of every field at every wavelength and the cost's slots, as rows
-- of a text (what must be equal) and numbers (what must agree to 1e-9).
function M.position_figures(z, loose)
    local rows = {}
    local function row(name, text, numbers) rows[#rows + 1] = {name = name, text = text, numbers = numbers or {}} end
    for i, line in ipairs(status_of(z, loose or {})) do row('ref_status ' .. i, line) end
    local function numbers_of(t, out)
        local keys = {}
        for k in pairs(t) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        for _, k in ipairs(keys) do
            local v = t[k]
            if type(v) == 'table' then numbers_of(v, out) elseif type(v) == 'number' then out[#out + 1] = v end
        end
        return out
    end
    local ok, fo = pcall(first_order, z)
    row('first order', ok and 'ok' or tostring(fo), ok and numbers_of(fo, {}) or nil)
    for f = 1, num_of('F') do
        for w = 1, num_of('W') do
            local ok_s, s = pcall(spot_data, {f = f, w = w, z = z, grid = 8})
            if ok_s then
                local c = s.chf2cen or {}
                local why = tostring(s.error):gsub(string.format('Z%02d', z), 'Z01'):gsub('zoom (%d+)', function(n)
                    return tonumber(n) == z and 'zoom 1' or nil
                end)
                row('spot F ' .. f .. ' W ' .. w, string.format('rays %d uncliped %s error %s', s.rays,
                    tostring(s.uncliped), why), {s.rms or 0, s.airy or 0, c[1] or 0, c[2] or 0})
            else
                row('spot F ' .. f .. ' W ' .. w, tostring(s))
            end
        end
    end
    local slots = qv___cost_slots()
    for i = 1, #slots, 13 do
        if slots[i] == z then
            local m = {}
            for k = 4, 12 do m[#m + 1] = slots[i + k] end
            row(string.format('cost slot F %d W %d', slots[i + 1], slots[i + 2]), 'rays ' .. slots[i + 3], m)
        end
    end
    return rows
end

local function near(a, b)
    if a == b or (a ~= a and b ~= b) then return true end
    return math.abs(a - b) <= 1e-9 * math.max(math.abs(a), math.abs(b)) + 1e-13
end

-- Nil when two figures agree, else the first difference.
function M.figures_differ(a, b)
    for i = 1, math.max(#a, #b) do
        local x, y = a[i], b[i]
        if not x or not y or x.name ~= y.name or x.text ~= y.text or #x.numbers ~= #y.numbers then
            return string.format('row %d: %s | %s', i, x and (x.name .. ': ' .. x.text) or 'none',
                                 y and (y.name .. ': ' .. y.text) or 'none')
        end
        for k = 1, #x.numbers do
            if not near(x.numbers[k], y.numbers[k]) then
                return string.format('%s, number %d: %.17g | %.17g', x.name, k, x.numbers[k], y.numbers[k])
            end
        end
    end
end

-- Every zoom position of the system against the system dezoomed to it
-- (sys_dezoom(z), then undo: each comparison leaves a record to redo, which
-- `dezoomed` is told of as it is made); nil when all agree, else the first
-- difference. The lines that name no zoom position must be those that some
-- position dezoomed gives.
function M.positions_differ(dezoomed)
    local zooms = num_zooms()
    if zooms < 2 then return nil end
    local loose, seen = {}, {}
    local figures = {}
    for z = 1, zooms do figures[z] = M.position_figures(z, loose) end
    for z = 1, zooms do
        if not pcall(sys_dezoom, z) then return 'sys_dezoom(' .. z .. ') failed' end
        local own = {}
        local alone = M.position_figures(1, own)
        undo()
        if dezoomed then dezoomed(z) end
        for line in pairs(own) do
            if not loose[line] then return 'zoom ' .. z .. ': dezoomed, ref_status says ' .. line end
            seen[line] = true
        end
        local d = M.figures_differ(figures[z], alone)
        if d then return 'zoom ' .. z .. ' against sys_dezoom(' .. z .. '): ' .. d end
    end
    for line in pairs(loose) do
        if not seen[line] then return 'ref_status says ' .. line .. ', which no position dezoomed says' end
    end
end

return M
