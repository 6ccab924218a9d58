-- change_surf between every two surface types, from a surface given all its
-- type takes (a Zernike grating, a coating or a Jones matrix, the shape's own
-- terms, an aperture, a placement, variables, tolerances and reactions): the
-- change succeeds; what both types have is carried with its state, what the
-- new type lacks is dropped (a reaction following it too), what the old one
-- lacked is the new type's default; undo puts the old surface back exactly,
-- grating included, and redo the new one.
local whole = runfile('system_state')
local state = whole.state
local types = {'SPHERE', 'CONIC', 'QCON', 'TORIC', 'NSIN', 'NSOUT', 'IDEAL'}

add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})
ins_surf('S 2')
ins_surf('S 3')
set('THI S 1', 20)

-- What a surface is given, each where its type takes the keyword, modes
-- first: the coating and the Jones matrix exclude each other.
local common = {{'DOE', 'ZERNIKE'}, {'DE0', 1}, {'DE1', 10}, {'DP0', 0.001}, {'DP3', -0.002}, {'CUY', 0.02},
                {'CONY', -1.5}, {'CUX', 0.01}, {'CONX', 0.5}, {'NRAD', 10}, {'EP0', 1e-4}, {'EP2', -2e-5},
                {'EFL', 80}, {'MAG', -0.5}, {'TFD', {0.1, 0, 0, 0}}, {'APDZ', {1, 0.5, 0, 0}}, {'APE', 'REC'},
                {'SZX', 3}, {'SZY', 2}, {'DX', 0.1}, {'REPOS', 'BASIC'}, {'X', 0.2}, {'ALPHA', 1}}
local variants = {coating = {{'FLM', 'AR'}, {'SBS', false}},
                  jones = {{'USE_JM', true}, {'JM', {{0, 0, 1, 0}, {1, 0, 0, 0}}}}}

local function text(v)
    if type(v) ~= 'table' then return tostring(v) end
    local parts = {}
    for i, x in ipairs(v) do parts[i] = text(x) end
    return '{' .. table.concat(parts, ',') .. '}'
end
local function set_of(list)
    local t = {}
    for _, k in ipairs(list) do t[k] = true end
    return t
end
-- Each keyword the surface at S k takes, with its value and its variable,
-- tolerance and reaction state (where the keyword has them).
local function described(k)
    local function q(f, ...)
        local ok, v = pcall(f, ...)
        return ok and tostring(v) or '-'
    end
    local d = {}
    for _, key in ipairs(active_prms('S ' .. k)) do
        local id = key .. ' S ' .. k
        d[key] = table.concat({text(get(id)), q(is_variable, id), q(is_tolerating, id) == 'true' and q(get_tol, id)
                               or 'none', q(is_reacting, id)}, ' ')
    end
    return d
end

-- The defaults of each type, on a fresh surface.
local defaults = {}
for _, t in ipairs(types) do
    ins_surf('S 3', t)
    defaults[t] = described(3)
    undo()
end

local function give(list)
    for _, c in ipairs(list) do
        if set_of(active_prms('S 2'))[c[1]] then set(c[1] .. ' S 2', c[2]) end
    end
end

for name, variant in pairs(variants) do
    for _, from in ipairs(types) do
        change_surf('S 2', from)
        give(common)
        give(variant)
        local takes = set_of(active_prms('S 2'))
        if not is_reacting('THI S 2') then set_reaction('THI S 2', 'THI S 1', 0.5, 1) end
        vary('X S 2')
        set_tol('ALPHA S 2', 0.01)
        if takes.DP0 then
            vary('DP0 S 2')
            set_tol('DE1 S 2', 0.5)
            if not is_reacting('DP3 S 2') then set_reaction('DP3 S 2', 'THI S 1', 1e-4, 0) end
            set_reaction('THI S 3', 'DP0 S 2', 100, 1)
        end
        local old = described(2)
        local before = state()
        for _, to in ipairs(types) do
            local what = name .. ' ' .. from .. ' to ' .. to
            change_surf('S 2', to)
            assert(kind_of('S 2') == to, what)
            local new = described(2)
            for k, v in pairs(new) do
                local want = old[k] or defaults[to][k]
                assert(v == want, what .. ': ' .. k .. ' ' .. v .. ', want ' .. tostring(want))
            end
            for k in pairs(old) do
                if not new[k] then assert(not pcall(get, k .. ' S 2'), what .. ': ' .. k .. ' kept') end
            end
            -- A follower of a term the new type lacks follows nothing.
            if takes.DP0 then assert(is_reacting('THI S 3') == (new.DP0 ~= nil), what .. ': follower') end
            local after = state()
            undo()
            assert(state() == before, what .. ': undo')
            if takes.DP0 then assert(get('DP0 S 2') == 0.001 and get('DOE S 2') == 'ZERNIKE', what) end
            redo()
            assert(state() == after, what .. ': redo')
            undo()
        end
        if takes.DP0 then del_reaction('THI S 3') end
    end
end
