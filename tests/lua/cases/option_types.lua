-- Every key of every option and description table, given each of the values
-- 'x', true, {}, 2.5, -1, NaN, a file handle (a userdata with an __index, which
-- says nothing of what it holds) and a table holding one. A value that is not
-- of the key's kind is refused, naming the command, the key and what it got,
-- never read as if the key were absent, and so is an element of a table of
-- numbers that is no number; a value of its kind is taken, or refused by the
-- command's own checks (a surface number that names no surface, a keyword it
-- does not know, a weight below 0). Every refusal leaves the system, the user rays, the
-- loaded glasses and the undo stack as they were; every change a call makes is
-- undone. The counts are printed.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})

-- What a call could change: the lists and settings, the user glasses and
-- films, the user rays, the loaded glasses and the cost's settings.
local function state()
    local p = get_cost_params()
    return table.concat({qv___list('S'), qv___list('F'), qv___list('W'), qv___list('D'), qv___list_films(),
                         qv___list_myglasses(), num_of_user_rays(1), qv___list_loaded_glasses(), p.type, p.grid,
                         p.sym, p.wtxy[1], p.wtxy[2], tostring(p.lat_clr)}, '\n')
end

local function whole_number(v) return math.type(v) == 'integer' or (math.type(v) == 'float' and v % 1 == 0) end
-- Which values each kind of key takes, and how its refusal says it.
local kinds = {
    integer = {whole_number, 'an integer'},
    number = {function(v) return type(v) == 'number' end, 'a number'},
    string = {function(v) return type(v) == 'string' end, 'a string'},
    boolean = {function(v) return type(v) == 'boolean' end, 'a boolean'},
    table = {function(v) return type(v) == 'table' end, 'a table'},
    -- A table of numbers, or of rows of numbers: an element that is no number
    -- is refused too.
    rows = {function(v) return type(v) == 'table' end, 'a table', 'a number'},
    surface = {function(v) return type(v) == 'string' or whole_number(v) end, 'a surface id or number'},
    -- A number that is no integer is refused as integer keys refuse it.
    ray = {function(v) return type(v) == 'string' or whole_number(v) end,
           function(v) return type(v) == 'number' and 'an integer' or 'a ray name or an integer' end},
}

-- A fresh copy of t with t[path[1]]...[path[n]] = v.
local function with(t, path, v)
    local function copy(x)
        if type(x) ~= 'table' then return x end
        local c = {}
        for k, e in pairs(x) do c[k] = copy(e) end
        return c
    end
    local c = copy(t)
    local at = c
    for i = 1, #path - 1 do at = at[path[i]] end
    at[path[#path]] = v
    return c
end

local sellmeier = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
local glasses = 0
-- Each table: the command's name (and which of its tables), how a table
-- reaches it, the table without the key, its keys and their kinds, what
-- undoes a call it takes, and the key the table is under.
local tables = {
    {'spot_data', function(t) return spot_data(t) end, {},
     {f = 'integer', w = 'integer', z = 'integer', grid = 'integer', sur = 'surface', sym = 'string'}},
    {'get_scene', function(t) return get_scene(t) end, {},
     {sym = 'string', overlay = 'surface', rays = 'table', fan = 'integer'}},
    {'get_scene rays', function(t) return get_scene(t) end, {rays = {}}, {f = 'string', w = 'string'}, nil, 'rays'},
    {'stack_calc', function(t) return stack_calc(t) end, {film = 'AR', substrate = 'N-BK7|SCHOTT'},
     {film = 'string', substrate = 'string', medium = 'string', z = 'integer', w = 'integer', angs = 'rows'}},
    {'add_film', function(t) return add_film(t) end, {film = 'T', layers = {{'AIR', 1}}},
     {film = 'string', layers = 'table'}, undo},
    {'first_order', function(t) return first_order(t, 0) end, {pos = {0, 1}},
     {pos = 'rows', dir = 'rows', jv = 'rows', sur = 'surface', seq = 'boolean', z = 'integer', w = 'integer'}},
    {'add_ray', function(t) return add_ray(t) end, {pos = {0, 1}},
     {pos = 'rows', dir = 'rows', jv = 'rows', sur = 'surface', seq = 'boolean', z = 'integer', w = 'integer'},
     reset_user_rays},
    {'trace_ray', function(t) return trace_ray(t, {0, 0}, true) end, {}, {r = 'ray', f = 'integer', w = 'integer',
                                                                         z = 'integer'}},
    {'scale_lens', function(t) return scale_lens(2, t) end, {}, {range = 'table', system = 'boolean'}, undo},
    {'set_cost_params', function(t) return set_cost_params(t) end, {},
     {type = 'string', grid = 'integer', sym = 'string', wtxy = 'rows', lat_clr = 'boolean'},
     function() set_cost_params() end},
    {'ins_surf', function(t) return ins_surf('S 2', t) end, {},
     {type = 'string', glass = 'string', rdy = 'number', thi = 'number'}, undo},
    {'ins_fld', function(t) return ins_fld(2, t) end, {},
     {x = 'number', y = 'number', vxp = 'number', vyp = 'number', vxm = 'number', vym = 'number'}, undo},
    {'ins_myglass info', function(t) return ins_myglass(t, sellmeier) end, {glass = 'SWEPT'},
     {glass = 'string', type = 'string', grin = 'string', density = 'number', cost = 'number'}, undo},
    {'ins_myglass data', function(t) return ins_myglass({glass = 'SWEPT'}, t) end, sellmeier,
     {cte = 'string', cte_data = 'rows', alpha = 'string', alpha_data = 'rows', dndt = 'string',
      dndt_data = 'rows', dispersion = 'string', dispersion_data = 'rows'}, undo},
    -- A glass of its own each time: "already loaded" is no answer here.
    {'add_catalog_glass info', function(t)
        glasses = glasses + 1
        if t.glass == nil then t.glass = 'G' .. glasses end
        return add_catalog_glass(t, sellmeier, 'SWEEP')
    end, {}, {glass = 'string', type = 'string', grin = 'string', density = 'number', cost = 'number'},
     function() remove_glass_catalog('SWEEP') end},
    {'add_catalog_glass data', function(t)
        glasses = glasses + 1
        return add_catalog_glass({glass = 'G' .. glasses}, t, 'SWEEP')
    end, sellmeier, {cte = 'string', cte_data = 'rows', alpha = 'string', alpha_data = 'rows', dndt = 'string',
                     dndt_data = 'rows', dispersion = 'string', dispersion_data = 'rows'},
     function() remove_glass_catalog('SWEEP') end},
}

-- Each value, as a refusal shows it, and for a table what it holds that is no
-- number.
local values = {{'x', "'x'"}, {true, 'true'}, {{}, 'a table'}, {2.5, '2.5'}, {-1, '-1'}, {0 / 0, 'nan'},
                {io.stdout, 'a FILE*'}, {{io.stdout}, 'a table', 'a FILE*'}}
local totals = {calls = 0, kind = 0, checked = 0, taken = 0}
for _, entry in ipairs(tables) do
    local label, call, base, keys, undo_it, under = table.unpack(entry, 1, 6)
    local name = label:match('^%S+')
    local counts = {calls = 0, kind = 0, checked = 0, taken = 0}
    local names = {}
    for key in pairs(keys) do names[#names + 1] = key end
    table.sort(names)
    for _, key in ipairs(names) do
        local of_kind, takes, element = table.unpack(kinds[keys[key]])
        for _, value in ipairs(values) do
            local v, shown, inner = value[1], value[2], value[3]
            local what = string.format('%s %s%s = %s', name, under and under .. '.' or '', key, shown)
            local t = with(base, under and {under, key} or {key}, v)
            local before = state()
            local pushed, ok, result = check.recorded(call, t)
            if not ok then result = tostring(result):gsub('^[^\n]-:%d+: ', '') end  -- the caller's line
            counts.calls = counts.calls + 1
            if ok and result ~= false then
                assert(of_kind(v), what .. ': a value of the wrong kind was taken')
                counts.taken = counts.taken + 1
                if undo_it and (pushed or undo_it ~= undo) then undo_it() end
            elseif of_kind(v) and element and inner then
                counts.kind = counts.kind + 1
                local expected = string.format('%s: an element of the key %s must be %s, got %s', name, key, element,
                                               inner)
                assert(type(result) == 'string' and result:sub(1, #expected) == expected,
                       what .. ': ' .. tostring(result))
            elseif of_kind(v) then
                counts.checked = counts.checked + 1
                -- A whole number under a surface key is the surface of that number.
                if keys[key] == 'surface' and whole_number(v) then
                    assert(tostring(result):find('S ' .. math.tointeger(v), 1, true), what .. ': ' .. tostring(result))
                end
            else
                counts.kind = counts.kind + 1
                local expected = string.format('%s: the key %s must be %s', name, key,
                                               type(takes) == 'function' and takes(v) or takes)
                assert(type(result) == 'string' and result:sub(1, #expected) == expected, what .. ': ' .. tostring(result))
                assert(result:find(', got ' .. shown, 1, true), what .. ': ' .. result)
            end
            if not ok or result == false then assert(not pushed, what .. ': a refusal pushed a record') end
            assert(state() == before, what .. ': the state changed')
        end
    end
    print(string.format('%-22s %3d calls: %3d refused for the kind, %3d by the command, %3d taken', label,
                        counts.calls, counts.kind, counts.checked, counts.taken))
    for k, n in pairs(counts) do totals[k] = totals[k] + n end
end
print(string.format('%-22s %3d calls: %3d refused for the kind, %3d by the command, %3d taken', 'all',
                    totals.calls, totals.kind, totals.checked, totals.taken))
