-- No zoom position of a surface has a film beside a Jones matrix, whichever
-- command writes them: a dezoom that would carry one position's film or Jones
-- matrix to a position with the other, a copy onto a position whose Jones
-- matrix follows another value, a reaction set up onto a film or a Jones
-- matrix, the change of its source, a Jones matrix held once set where some
-- position has a film: each is refused with set's message and records
-- nothing (each used to make a position with both). A LINEAR grating's
-- direction, which set keeps off zero, is kept so by a dezoom and a copy.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local jones = 'USE_JM: S 3: cannot use Jones Matrix with coating!'
local film = 'FLM: S 3: cannot attach film with Jones Matrix!'

-- The singlet (S 2 and S 3) at two positions with a film, then what the case adds.
local singlet = runfile('singlet')
local function lens(add)
    blank()
    singlet.build()
    set_zooms(2)
    add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 0.1}}})
    add()
end
-- Position 1 with the film, position 2 with the Jones matrix.
local function apart()
    zoom('USE_JM S 3')
    zoom('FLM S 3')
    set('FLM S 3', 'AR', 1)
    set('USE_JM S 3', true, 2)
end
-- A grating direction (DE2, DE3, DE4) of (1, 0, 0) at position 1, (0, 1, 0) at 2.
local function grating()
    set('DOE S 3', 'LINEAR')
    for _, row in ipairs({{'DE2 S 3', 1, 0}, {'DE3 S 3', 0, 1}}) do
        zoom(row[1])
        for z = 1, 2 do set(row[1], row[z + 1], z) end
    end
end

local refused = {
    {apart, jones, dezoom, 'USE_JM S 3', 2},
    {apart, film, dezoom, 'FLM S 3', 1},
    -- S 3's Jones matrix at position 2 follows S 2's, held once: the copy
    -- of position 1 brings the film and leaves the Jones matrix.
    {function()
        apart()
        set('USE_JM S 2', true)
        set_reaction('USE_JM S 3', 'USE_JM S 2', 1, 0, 2, 1)
    end, jones, copy_zoom, 1, 2},
    {function()
        set('FLM S 3', 'AR')
        set('USE_JM S 2', true)
    end, jones, set_reaction, 'USE_JM S 3', 'USE_JM S 2', 1, 0, 1, 1},
    {function()
        set('FLM S 2', 'AR')
        set('USE_JM S 3', true)
    end, film, set_reaction, 'FLM S 3', 'FLM S 2', 1, 0, 1, 1},
    {function()
        set('FLM S 3', 'AR')
        set_reaction('USE_JM S 3', 'USE_JM S 2', 1, 0, 1, 1)
    end, jones, set, 'USE_JM S 2', true},
    {function()
        zoom('FLM S 3')
        set('FLM S 3', 'AR', 2)
    end, jones, set, 'USE_JM S 3', true},
    {grating, 'DE2: S 3: grating vector cannot be close to zero!', dezoom, 'DE2 S 3', 2},
    {grating, 'DE3: S 3: grating vector cannot be close to zero!', dezoom, 'DE3 S 3', 1},
    -- DE3 at position 1 follows CUY S 1 (0): the copy of position 2 brings DE2 0.
    {function()
        grating()
        set_reaction('DE3 S 3', 'CUY S 1', 1, 0, 1, 1)
    end, 'DE2: S 3: grating vector cannot be close to zero!', copy_zoom, 2, 1},
}
for i, c in ipairs(refused) do
    lens(c[1])
    local ok, err = pcall(check.refused, whole.state, c[2], table.unpack(c, 3))
    if not ok then error('case ' .. i .. ': ' .. err) end
end

-- What keeps the rule is taken, and undone exactly.
for _, c in ipairs({{apart, dezoom, 'USE_JM S 3', 1}, {apart, dezoom, 'FLM S 3', 2}, {apart, copy_zoom, 2, 1},
                    {apart, sys_dezoom, 2}, {grating, dezoom, 'DE2 S 3', 1}, {grating, copy_zoom, 1, 2}}) do
    lens(c[1])
    whole.exact('taken', table.unpack(c, 2))
end
print('coating and grating zoomed: ok')
