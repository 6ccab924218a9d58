-- The model commands the undo fuzzers run over a built lens: the lens, the
-- commands with random arguments (mostly valid, bounded sizes) and their
-- weights, and a call as Lua text that replays it. The caller seeds
-- math.random. run_fuzz.sh puts this file beside the fuzzer:
--     local model = runfile('model_commands')
local M = {}
local random = math.random
local function pick(t) return t[random(#t)] end

-- The Cooke triplet at three zoom positions, with reactions, variables,
-- tolerances, a glass and a film of the user's, and the stop zoomed: S 4 is
-- the stop at the second position and ignored at the third, S 5 the stop at
-- the others and ignored at the second.
function M.build()
    runfile('cooke_triplet')  -- builds the lens and prints its report
    set_zooms(3)
    zoom('THI S 3')
    set('THI S 3', 5.5, 2)
    set('THI S 3', 6.5, 3)
    zoom('CUY S 6')
    set('CUY S 6', 0.013, 3)
    zoom_stop()
    set_stop(4, 2)
    zoom('IGNR S 4')
    zoom('IGNR S 5')
    set('IGNR S 4', true, 3)
    set('IGNR S 5', true, 2)
    set_reaction('THI S 5', 'THI S 3', 0.5, 2)
    vary('CUY S 2')
    vary('THI S 3', 2)
    set_tol('THI S 6', 0.02)
    set_tol('CUY S 6', 0.001, 3)
    ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
    add_film({film = 'AR', layers = {{'FZ', 0.1}}})
    list_all(true)
    qv___set_numeric_precision(17)
end

M.field_keywords = {'X', 'Y', 'WT', 'VXP', 'VXM', 'VYP', 'VYM'}
M.wavelength_keywords = {'WL', 'WT'}
M.setting_keywords = {'PUPIL', 'P_VAL', 'POL_PLANE', 'POL_STATE', 'USE_XZ', 'FOCAL_MODE', 'FTYP', 'TEM', 'PRE',
                      'RH'}
local field_keywords, wavelength_keywords, setting_keywords = M.field_keywords, M.wavelength_keywords,
                                                              M.setting_keywords

local max_surfaces, max_zooms, max_items = 11, 4, 4
local settable = {'FLM', 'NRAD', 'X', 'Y', 'Z', 'ALPHA', 'BETA', 'GAMMA', 'XOF', 'YOF', 'ZOF', 'THI', 'THI', 'THI', 'DE0', 'DP0',
                  'CUY', 'CUY', 'CONY', 'CUX', 'CONX', 'EP0', 'REPOS', 'RDY', 'RDX', 'GLS1', 'GLS2', 'GLS2', 'BIR',
                  'UNX', 'UNY', 'UNZ', 'RFR', 'IGNR', 'DOE', 'SBS', 'TFD', 'USE_JM', 'APDZ', 'AUT_APE', 'APE',
                  'MX_APE', 'OPEN', 'DX', 'DY', 'SZX', 'SZY', 'ROT', 'GP0', 'EFL', 'MAG'}
local zoomable = {'THI', 'THI', 'CUY', 'CONY', 'CUX', 'RDY', 'X', 'Y', 'ALPHA', 'GLS2', 'RFR', 'APE', 'SZX', 'EFL',
                  'AUT_APE', 'IGNR'}
local reacting = {'THI', 'CUY', 'CONY', 'X', 'Y', 'ALPHA', 'RDY', 'DX'}
local numbers = {0, 1, 2, 5, -1, 0.5, 0.02, -0.03, 10, 42.2, 1e-3, 90, 1e10}
local types = {'SPHERE', 'CONIC', 'TORIC', 'QCON', 'IDEAL'}
-- The values each kind of parameter takes; any other value now and then.
local glasses = {'N-BK7|SCHOTT', 'F2|SCHOTT', 'N-SK16|SCHOTT', 'AIR', 'FZ', 'FY'}
local values_of = {
    REPOS = {'NONE', 'BASIC', 'REVERSE', 'RETURN', 'BEND'}, FLM = {'AR', 'HR', ''},
    GLS1 = glasses, GLS2 = glasses,
    RFR = {'TRANSMIT', 'REFLECT', 'TIR_ONLY'},
    DOE = {'NONE', 'LINEAR', 'ZERNIKE'},
    APE = {'AUTO', 'CIR', 'ELL', 'REC', 'HEX'},
    IGNR = {true, false}, SBS = {true, false}, USE_JM = {true, false}, BIR = {true, false}, OPEN = {true, false},
    PUPIL = {'EPD', 'ONA', 'STP'}, POL_PLANE = {'COLLIMATED', 'RAYLOCAL'}, FOCAL_MODE = {'AFOCAL', 'FOCAL'},
    FTYP = {'ANGLE', 'HEIGHT'}, USE_XZ = {true, false},
}
local anything = {'AR', 'HR', 'NOPE', '', true, 0, -1, 1e300}
local function value(keyword)
    if random() < 0.1 then return pick(anything) end
    return pick(values_of[keyword] or numbers)
end
local function surface() return random(num_of('S')) end
local function zoom_pos() return random(num_zooms()) end
local function param(list) return pick(list) .. ' S ' .. surface() end
local function field_param() return pick(field_keywords) .. ' F ' .. random(num_of('F')) end
-- An inner surface that is not the stop at zoom position z, mostly one that is
-- the stop at another position when there is one; nil when there is none.
local function stop_elsewhere(z)
    local inner, elsewhere = {}, {}
    for s = 2, num_of('S') - 1 do
        if s ~= get_stop(z) then
            inner[#inner + 1] = s
            for y = 1, num_zooms() do
                if get_stop(y) == s then elsewhere[#elsewhere + 1] = s end
            end
        end
    end
    if #elsewhere > 0 and random() < 0.7 then return pick(elsewhere) end
    return #inner > 0 and pick(inner) or nil
end

local commands = {
    {6, 'set', function()
        local r = random()
        local k, id
        if r < 0.7 then
            k = pick(settable)
            id = k .. ' S ' .. surface()
        elseif r < 0.85 then
            k = pick(field_keywords)
            id = k .. ' F ' .. random(num_of('F'))
        elseif r < 0.93 then
            k = pick(wavelength_keywords)
            id = k .. ' W ' .. random(num_of('W'))
        else
            k = pick(setting_keywords)
            id = k
        end
        return {id, value(k), zoom_pos()}
    end},
    {3, 'zoom', function() return {random() < 0.8 and param(zoomable) or field_param()} end},
    {2, 'dezoom', function() return {random() < 0.8 and param(zoomable) or field_param(), zoom_pos()} end},
    {2, 'set_reaction', function()
        local k = pick(reacting)
        local src = k .. ' S ' .. surface()
        local spos = zoom_pos()
        return {k .. ' S ' .. surface(), src, pick({1, -1, 0.5}), pick({0, 1, -2}), zoom_pos(), spos}
    end},
    {1, 'del_reaction', function() return {param(reacting), zoom_pos()} end},
    {1, 'vary', function() return {param(reacting), zoom_pos()} end},
    {1, 'freeze', function() return {param(reacting), zoom_pos()} end},
    {1, 'set_tol', function() return {param(reacting), pick({0.01, 0.1, 0, -1}), zoom_pos()} end},
    {1, 'del_tol', function() return {param(reacting), zoom_pos()} end},
    {1, 'set_label', function() return {'S ' .. surface(), pick({'A', 'B', 'lens', ''})} end},
    {1, 'ins_surf', function()
        if num_of('S') >= max_surfaces then return nil end
        local at = 'S ' .. random(2, num_of('S'))
        if random() < 0.5 then return {at, pick(types)} end
        return {at, {rdy = pick({30, -40, 0}), thi = pick({1, 2.5}), glass = pick({'N-BK7|SCHOTT', 'FZ', nil})}}
    end},
    {1, 'del', function()
        local r = random()
        if r < 0.6 then return num_of('S') > 4 and {'S ' .. surface()} or nil end
        if r < 0.8 then return {'F ' .. random(num_of('F'))} end
        return {'W ' .. random(num_of('W'))}
    end},
    {1, 'change_surf', function() return {'S ' .. surface(), pick(types)} end},
    {1, 'set_stop', function() return {surface(), zoom_pos()} end},
    {0.5, 'zoom_stop', function() return {} end},
    {0.5, 'dezoom_stop', function() return {zoom_pos()} end},
    -- The ignore flags across a zoomed stop: the stop moved to another inner
    -- surface at one position, a flag set where its surface is not the stop,
    -- the flag of a stop surface zoomed, a flag following another.
    {0.5, 'zoom_stop', function() return {} end},
    {1, 'set_stop', function()
        if not is_stop_zoomed() then return nil end
        local z = zoom_pos()
        local s = stop_elsewhere(z)
        return s and {s, z} or nil
    end},
    {1, 'set', function()
        local z = zoom_pos()
        local s = stop_elsewhere(z)
        return s and {'IGNR S ' .. s, random() < 0.8, z} or nil
    end},
    {0.5, 'zoom', function() return {'IGNR S ' .. get_stop(zoom_pos())} end},
    {0.3, 'set_reaction', function()
        local z = zoom_pos()
        local s = stop_elsewhere(z)
        return s and {'IGNR S ' .. s, 'IGNR S ' .. random(2, math.max(num_of('S') - 1, 2)), 1, 0, z, zoom_pos()} or nil
    end},
    {0.5, 'set_glb_ref', function() return {'S ' .. surface(), 'S ' .. surface()} end},
    {0.5, 'del_glb_ref', function() return {'S ' .. surface()} end},
    {1, 'ins_wl', function()
        return num_of('W') < max_items and {random(num_of('W') + 1), pick({0.45, 0.55, 0.7})} or nil
    end},
    {1, 'ins_fld', function()
        return num_of('F') < max_items and {random(num_of('F') + 1), {y = pick({5, 10, 17})}} or nil
    end},
    {1, 'set_pwl', function() return {random(num_of('W')), zoom_pos()} end},
    {0.5, 'zoom_pwl', function() return {} end},
    {0.5, 'dezoom_pwl', function() return {zoom_pos()} end},
    {1, 'set_zooms', function() return {random(1, max_zooms)} end},
    {1, 'ins_zoom', function() return num_zooms() < max_zooms and {random(num_zooms() + 1)} or nil end},
    {1, 'del_zoom', function() return {zoom_pos()} end},
    {1, 'copy_zoom', function() return {zoom_pos(), zoom_pos()} end},
    {0.5, 'sys_dezoom', function() return {zoom_pos()} end},
    {0.5, 'touch', function() return {} end},
    {0.5, 'scale_tols', function() return {pick({0.5, 2})} end},
    {0.5, 'ins_myglass', function()
        return {{glass = pick({'FZ', 'FY'})}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}}}
    end},
    {0.5, 'add_film', function() return {{film = pick({'AR', 'HR'}), layers = {{pick({'FZ', 'AIR'}), 0.2}}}} end},
    {0.3, 'del_film', function() return {pick({'AR', 'HR'})} end},
    {0.3, 'del_myglass', function() return {pick({'FZ', 'FY'})} end},
    {0.5, 'pim_reaction', function() return {random() < 0.7, zoom_pos()} end},
    {0.2, 'blank', function() return {} end},
    {0.3, 'scale_lens', function() return {pick({2, 0.5, 1.25})} end},
}
-- A command of the list (the commands above when none is given), by weight.
local function choose(list)
    list = list or commands
    local total_weight = 0
    for _, c in ipairs(list) do total_weight = total_weight + c[1] end
    local w = random() * total_weight
    for _, c in ipairs(list) do
        w = w - c[1]
        if w <= 0 then return c end
    end
    return list[#list]
end
M.commands = commands
M.choose = choose

-- A call as Lua text: name{arguments}, which replays it (see below).
local function literal(v)
    if type(v) == 'string' then return string.format('%q', v) end
    if type(v) == 'table' then
        local parts = {}
        for k, x in pairs(v) do
            parts[#parts + 1] = type(k) == 'number' and literal(x) or (k .. ' = ' .. literal(x))
        end
        return '{' .. table.concat(parts, ', ') .. '}'
    end
    if v ~= v then return '0 / 0' end
    -- A float with the digits that read back as the same float.
    if math.type(v) == 'float' and tonumber(tostring(v)) ~= v then
        local t = string.format('%.17g', v)
        return t:find('[.eni]') and t or t .. '.0'
    end
    return tostring(v)
end
local function describe(name, args)
    local parts = {}
    for i = 1, #args do parts[i] = literal(args[i]) end
    return name .. ' {' .. table.concat(parts, ', ') .. '}'
end
M.describe = describe

return M
