-- Every command that reads a table, with a metamethod of that table (the
-- option or description table, a table nested in it, a ray table, a position
-- or point) that runs another command the first time it runs: a deletion of a
-- surface, a field, a wavelength, a film or a zoom position, a reset of the
-- user rays, blank, an undo or a redo of an insertion. The metamethod must
-- run, and the command must then work on the system as the metamethod left
-- it, or refuse:
--   - a refusal is a message, leaves the system as the metamethod left it and
--     is the refusal of the same call with plain tables on that system;
--   - a query changes nothing and answers as the same call with plain tables;
--   - a change pushes one record, whose undo gives back the system as the
--     metamethod left it and whose redo the change, and the change is that of
--     the same call with plain tables on that system.
-- The counts are printed.
local singlet = runfile('singlet')

-- Three zoom positions, fields and wavelengths, a film, a user ray; last, the
-- insertion of S 3 (its undo and redo are two of the metamethods' commands).
local function build()
    blank()
    singlet.build()
    set_zooms(3)
    zoom('THI S 1')
    set('THI S 1', 120, 2)
    set('THI S 1', 150, 3)
    ins_fld(2, {y = 5})
    ins_fld(3, {y = 10})
    ins_wl(2, 0.4861)
    ins_wl(3, 0.6563)
    add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})
    add_ray({pos = {0, 1}})
    ins_surf('S 3', {rdy = -100, thi = 2, glass = 'N-SF6|SCHOTT'})
end

-- A value as text: floats with every digit, tables by their keys in order.
local function text(v)
    if math.type(v) == 'float' then return string.format('%.17g', v) end
    if type(v) ~= 'table' then return tostring(v) end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. text(v[k]) end
    return '{' .. table.concat(parts, ',') .. '}'
end

-- The system as Lua reads it (the user rays and the loaded catalogues aside).
local function state()
    local p = get_cost_params()
    local t = {qv___list('S'), qv___list('N'), qv___list('F'), qv___list('W'), qv___list('D'), qv___list_films(),
               qv___list_myglasses(), qv___get_zoomed_listing(), qv___ref_status(), num_zooms(), text(p)}
    for z = 1, num_zooms() do t[#t + 1] = text({pcall(first_order, z)}) end
    return table.concat(t, '\n')
end

-- The table a metamethod stands behind, as a case makes it. A key table
-- holds every key but the one tried, which __index gives (fire runs when it
-- is read); of a sequence, "index" has its elements behind __index, "len" its
-- length behind __len, "pairs" its elements behind __pairs, fire running in
-- the one the kind names.
local function proxy(kind, plain, fire)
    local t = {}
    local mt = {__index = function(_, k) return plain[k] end, __len = function() return #plain end}
    if kind == 'index' then
        mt.__index = function(_, k) fire() return plain[k] end
    elseif kind == 'len' then
        mt.__len = function() fire() return #plain end
    elseif kind == 'pairs' then
        mt.__pairs = function() fire() return ipairs(plain) end
    else
        for k, v in pairs(plain) do if k ~= kind then t[k] = v end end
        mt.__index = function(_, k)
            if k == kind then fire() end
            return plain[k]
        end
    end
    return setmetatable(t, mt)
end

local sequences = {'index', 'len', 'pairs'}
local rays = {'r', 'f', 'w', 'z'}
local node = {'pos', 'dir', 'jv', 'sur', 'seq', 'z', 'w'}
local info = {'glass', 'type', 'grin', 'density', 'cost'}
local data = {'cte', 'cte_data', 'alpha', 'alpha_data', 'dndt', 'dndt_data', 'dispersion', 'dispersion_data'}
local sellmeier = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
local film = {film = 'AR', substrate = 'N-BK7|SCHOTT', z = 3, w = 3, angs = {0, 30}}
-- Each place: the command (and which of its tables); the keys of a key table
-- tried in turn, each read through __index, or the kinds of metamethod of a
-- sequence; what a call that is not refused does ('query', 'change', or 'ray':
-- a user ray added at W 3, zoom position 3); and the call: p(plain) gives the
-- table with the metamethod.
local places = {
    {'get_scene', {'sym', 'overlay', 'rays', 'fan'}, 'query',
     function(p) return get_scene(p({overlay = 'S 4', rays = {f = 'F 3'}, fan = 2})) end},
    {'get_scene rays', {'f', 'w'}, 'query', function(p) return get_scene({rays = p({f = 'F 3', w = 'W 3'})}) end},
    {'spot_data', {'f', 'z', 'w', 'sur', 'sym', 'grid'}, 'query',
     function(p) return spot_data(p({f = 3, z = 3, w = 3, sur = 4})) end},
    {'stack_calc', {'film', 'substrate', 'medium', 'z', 'w', 'angs'}, 'query',
     function(p) return stack_calc(p(film)) end},
    {'stack_calc angs', sequences, 'query', function(p)
        return stack_calc({film = 'AR', substrate = 'N-BK7|SCHOTT', z = 3, w = 3, angs = p({0, 30})})
    end},
    {'add_film', {'film', 'layers'}, 'change',
     function(p) return add_film(p({film = 'NEW', layers = {{'N-BK7|SCHOTT', 100}, {'AIR', 50}}})) end},
    {'add_film layers', sequences, 'change',
     function(p) return add_film({film = 'NEW', layers = p({{'N-BK7|SCHOTT', 100}, {'AIR', 50}})}) end},
    {'add_film layer', sequences, 'change',
     function(p) return add_film({film = 'NEW', layers = {p({'N-BK7|SCHOTT', 100})}}) end},
    {'first_order', node, 'query', function(p) return first_order(p({pos = {0, 1}, z = 3, w = 3}), 4) end},
    {'first_order pos', sequences, 'query', function(p) return first_order({pos = p({0, 1}), z = 3, w = 3}, 4) end},
    {'first_order dir', sequences, 'query',
     function(p) return first_order({pos = {0, 1}, dir = p({0, 0.01}), z = 3, w = 3}, 4) end},
    {'add_ray', node, 'ray', function(p) return add_ray(p({pos = {0, 1}, sur = 5, z = 3, w = 3})) end},
    {'add_ray pos', sequences, 'ray', function(p) return add_ray({pos = p({0, 1}), sur = 5, z = 3, w = 3}) end},
    {'add_ray dir', sequences, 'ray',
     function(p) return add_ray({pos = {0, 1}, dir = p({0, 0.01}), sur = 5, z = 3, w = 3}) end},
    {'add_ray jv', sequences, 'ray',
     function(p) return add_ray({pos = {0, 1}, jv = p({{1, 0}, {0, 0}}), sur = 5, z = 3, w = 3}) end},
    {'trace_ray', rays, 'query',
     function(p) return trace_ray(p({r = 'YP', f = 3, w = 3, z = 3}), {0.5, 0.5}, 'S 4') end},
    {'trace_ray position', sequences, 'query',
     function(p) return trace_ray({r = 'YP', f = 3, w = 3, z = 3}, p({0.5, 0.5}), true) end},
    {'ray_info', rays, 'query', function(p) return ray_info(p({f = 0, r = 1, w = 1, z = 1})) end},
    {'ray_endinfo', rays, 'query', function(p) return ray_endinfo(p({r = 'CH', f = 3, w = 3, z = 3})) end},
    {'ray_pos', rays, 'query', function(p) return ray_pos(p({r = 'YP', f = 3, w = 3, z = 3}), 'S 4') end},
    {'ray_dir', rays, 'query', function(p) return ray_dir(p({r = 'YM', f = 3, w = 3, z = 3}), 3, 4) end},
    {'ray_dir_emergent', rays, 'query',
     function(p) return ray_dir_emergent(p({r = 'XP', f = 3, w = 3, z = 3}), 'S 3', 'S 2') end},
    {'ray_opd', rays, 'query', function(p) return ray_opd(p({r = 'CH', f = 3, w = 3, z = 3}), 1, 4) end},
    {'scale_lens', {'range', 'system'}, 'change',
     function(p) return scale_lens(2, p({range = {'S 2', 'S 4'}, system = true})) end},
    {'scale_lens range', sequences, 'change', function(p) return scale_lens(2, {range = p({'S 2', 'S 4'})}) end},
    {'set_cost_params', {'type', 'grid', 'sym', 'wtxy', 'lat_clr'}, 'change',
     function(p) return set_cost_params(p({grid = 8, sym = 'ROT', wtxy = {1, 2}})) end},
    {'set_cost_params wtxy', sequences, 'change', function(p) return set_cost_params({wtxy = p({1, 2})}) end},
    {'ins_surf', {'type', 'glass', 'rdy', 'thi'}, 'change',
     function(p) return ins_surf('S 3', p({rdy = 80, thi = 3, glass = 'N-SF6|SCHOTT'})) end},
    {'ins_fld', {'x', 'y', 'vxp', 'vyp', 'vxm', 'vym'}, 'change',
     function(p) return ins_fld(3, p({y = 7, vyp = 0.1})) end},
    {'ins_myglass info', info, 'change', function(p) return ins_myglass(p({glass = 'NEWG'}), sellmeier) end},
    {'ins_myglass data', data, 'change', function(p) return ins_myglass({glass = 'NEWG'}, p(sellmeier)) end},
    {'ins_myglass dispersion_data', sequences, 'change', function(p)
        return ins_myglass({glass = 'NEWG'}, {dispersion = 'SELLMEIER', dispersion_data = p(sellmeier.dispersion_data)})
    end},
    {'add_catalog_glass info', info, 'query',
     function(p) return add_catalog_glass(p({glass = 'G'}), sellmeier, 'SWEEP') end},
    {'add_catalog_glass data', data, 'query',
     function(p) return add_catalog_glass({glass = 'G'}, p(sellmeier), 'SWEEP') end},
    {'set', sequences, 'change', function(p) return set('POL_STATE', p({0, 1, 0, 0.5})) end},
    {'set rows', sequences, 'change', function(p) return set('JM S 3', {p({1, 0, 0, 0}), {0, 0, 1, 0}}) end},
    {'index', sequences, 'query', function(p) return index('S 3', 3, p({0, 0, 121}), 3) end},
}

-- What the metamethods run, once each.
local commands = {
    {'del S 3', function() del('S 3') end},
    {'del F 3', function() del('F 3') end},
    {'del W 3', function() del('W 3') end},
    {'del_film', function() del_film('AR') end},
    {'del_zoom', function() del_zoom(3) end},
    {'reset_user_rays', reset_user_rays},
    {'blank', blank},
    {'undo', undo},
    {'redo', redo},
}

local function plain(t) return t end
local user_rays = function() return select(2, pcall(num_of_user_rays, 3, 3)) end
-- A call that loads a catalogue glass unloads it again; the state leaves them out.
local function unload() pcall(remove_glass_catalog, 'SWEEP') end

local totals = {cases = 0, ran = 0, refused = 0, done = 0}
for _, place in ipairs(places) do
    local label, kinds, does, call = table.unpack(place)
    local counts = {cases = 0, ran = 0, refused = 0, done = 0}
    for _, kind in ipairs(kinds) do
        for _, command in ipairs(commands) do
            local what = label .. ' (' .. kind .. ', ' .. command[1] .. ')'
            build()
            if command[1] == 'redo' then undo() end
            local ran, between, rays = false, nil, nil
            local function fire()
                if ran then return end
                ran = true
                pcall(command[2])
                between, rays = state(), user_rays()
            end
            local ok, result = pcall(call, function(t) return proxy(kind, t, fire) end)
            unload()
            counts.cases = counts.cases + 1
            assert(ran, what .. ': the metamethod did not run')
            counts.ran = counts.ran + 1
            local after = state()
            if not ok then
                counts.refused = counts.refused + 1
                assert(type(result) == 'string' and result ~= '', what .. ': refused without a message')
                assert(after == between, what .. ': a refusal changed the system')
                local again, why = pcall(call, plain)
                unload()
                assert(not again and why == result, what .. ': ' .. result .. ' vs ' .. tostring(why))
                assert(state() == between, what .. ': the plain refusal changed the system')
            else
                counts.done = counts.done + 1
                if does == 'change' then
                    if after ~= between then
                        undo()
                        assert(state() == between, what .. ': its undo is not the system before the change')
                        redo()
                        assert(state() == after, what .. ': its redo is not the change')
                        undo()
                    end
                    local again, why = pcall(call, plain)
                    assert(again, what .. ': the plain call was refused: ' .. tostring(why))
                    assert(state() == after, what .. ': not the change of the plain call')
                else
                    assert(after == between, what .. ': a query changed the system')
                    if does == 'ray' then
                        assert(user_rays() == rays + 1, what .. ': not one user ray more')
                        result = ray_endinfo({f = 0, r = rays + 1, w = 3, z = 3})
                    end
                    local again, answer = pcall(call, plain)
                    unload()
                    if does == 'ray' then answer = ray_endinfo({f = 0, r = rays + 2, w = 3, z = 3}) end
                    assert(again and text(answer) == text(result), what .. ': not the answer of the plain call')
                end
            end
        end
    end
    print(string.format('%-28s %3d cases: metamethod ran in %3d, %3d refused, %3d done', label, counts.cases,
                        counts.ran, counts.refused, counts.done))
    for k, n in pairs(counts) do totals[k] = totals[k] + n end
end
print(string.format('%-28s %3d cases: metamethod ran in %3d, %3d refused, %3d done', 'all', totals.cases, totals.ran,
                    totals.refused, totals.done))
