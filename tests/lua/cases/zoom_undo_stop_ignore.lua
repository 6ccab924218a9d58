-- The undo of a command that writes a snapshot back gives back the state before
-- it, whatever the rules between parameters refuse on the way: the values come
-- back as one whole. The undo of sys_dezoom, del_zoom or copy_zoom where a
-- surface is the stop at one zoom position and ignored at another used to
-- write the flag back while that surface was still the stop everywhere, fail
-- half-way and leave two positions without the zoomed stop and the flag; that
-- of a copy onto a position with a Jones matrix where the other has a film, or
-- with another direction of a linear grating, failed on the way too. Each
-- command below is undone, redone and undone again, every state checked whole.
local whole = runfile('system_state')
local check = runfile('case_helpers')

-- A singlet at two positions: the stop is S 4 at the first and S 2 at the
-- second; `differ` makes the positions differ further (one surface ignored at
-- the position where it is not the stop, by its flag's own value or a
-- reaction on S 3's flag; a film against a Jones matrix; a grating's
-- direction).
local function lens(differ)
    blank()
    set('THI S 1', 1e10)
    set('P_VAL', 10)
    ins_surf('S 2', {rdy = 50, thi = 5, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 3', {rdy = -200, thi = 40})
    set_zooms(2)
    zoom_stop()
    set_stop(2, 2)
    differ()
end
local lenses = {
    {'S 4 ignored at 2', function()
        zoom('IGNR S 4')
        set('IGNR S 4', true, 2)
    end},
    {'S 4 following S 3 at 2', function()
        zoom('IGNR S 3')
        zoom('IGNR S 4')
        set('IGNR S 3', true, 2)
        set_reaction('IGNR S 4', 'IGNR S 3', 1, 0, 2, 2)
    end},
    {'S 2 ignored at 1', function()
        zoom('IGNR S 2')
        set('IGNR S 2', true, 1)
    end},
    -- These two with the zoom commands alone.
    {'a film at 1, a Jones matrix at 2', function()
        ins_myglass({glass = 'FZ'}, {dispersion_data = {{0.3, 2.0}, {1.6, 1.6}, {0, 0}}})
        add_film({film = 'AR', layers = {{'FZ', 0.1}}})
        zoom('USE_JM S 3')
        zoom('FLM S 3')
        set('FLM S 3', 'AR', 1)
        set('USE_JM S 3', true, 2)
    end, 6},
    {'a grating along y at 1, along z at 2', function()
        set('DOE S 3', 'LINEAR')
        zoom('DE3 S 3')
        zoom('DE2 S 3')
        set('DE2 S 3', 1, 1)
        set('DE3 S 3', 0, 1)
        set('DE2 S 3', 0, 2)
        set('DE3 S 3', 1, 2)
    end, 6},
}

-- The sequence as a user meets it: undo gives the stop and the flag back, and
-- redo takes them away again.
lens(lenses[1][2])
sys_dezoom(1)
print(pcall(undo))
print(num_zooms(), is_stop_zoomed(), get_stop(1), get_stop(2), get('IGNR S 4', 1), get('IGNR S 4', 2))
print(pcall(redo))
print(num_zooms(), is_stop_zoomed(), get_stop(1), get('IGNR S 4'))

-- A copy that would make the stop a surface whose flag follows another at the
-- position written is refused and changes nothing (it used to go through and
-- leave a state that no restore could write back).
lens(lenses[2][2])
local before_copy = whole.state()
print(pcall(copy_zoom, 1, 2))
whole.same(before_copy, 'copy_zoom(1, 2) onto a following flag')

local commands = {
    {'sys_dezoom(1)', sys_dezoom, 1}, {'sys_dezoom(2)', sys_dezoom, 2}, {'del_zoom(1)', del_zoom, 1},
    {'del_zoom(2)', del_zoom, 2}, {'copy_zoom(1, 2)', copy_zoom, 1, 2}, {'copy_zoom(2, 1)', copy_zoom, 2, 1},
    {'ins_zoom(1)', ins_zoom, 1}, {'ins_zoom(2)', ins_zoom, 2}, {'dezoom_stop()', dezoom_stop},
    {'dezoom_stop(2)', dezoom_stop, 2}, {"dezoom('IGNR S 4')", dezoom, 'IGNR S 4'},
    {"dezoom('IGNR S 2', 2)", dezoom, 'IGNR S 2', 2}, {"dezoom('IGNR S 3', 1)", dezoom, 'IGNR S 3', 1},
    {'blank()', blank}, {'scale_lens(2)', scale_lens, 2},
}
for _, l in ipairs(lenses) do
    lens(l[2])
    local exact = {}
    for i = 1, l[3] or #commands do
        local c = commands[i]
        -- A command the lens refuses, or one that records nothing, changes
        -- nothing; one that records is undone, redone and undone again.
        local before, what = whole.state(), l[1] .. ', ' .. c[1]
        if check.recorded(c[2], table.unpack(c, 3)) then
            whole.exact_after(before, what)
            exact[#exact + 1] = c[1]
        else
            whole.same(before, what .. ' refused or not recorded')
        end
    end
    print(l[1] .. ': ' .. table.concat(exact, ', '))
end
