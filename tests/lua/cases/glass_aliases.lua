-- GLA and MGL, the sequential list's other names for the medium behind a
-- surface, reach it through set and get (and the parameter commands): the
-- change is GLS2's, the next surface's first medium follows, and undo and
-- redo give the whole lens back.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
local function state()
    local t = {qv___list('S'), qv___get_zoomed_listing()}
    for i = 1, num_of('S') do t[#t + 1] = get('GLS1 S ' .. i) .. ' ' .. get('GLS2 S ' .. i) end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)

assert(get('GLA S 2') == 'N-BK7|SCHOTT' and get('MGL S 2') == 'N-BK7|SCHOTT')
assert(undoable(set, 'GLA S 2', 'N-SF6|SCHOTT'))
assert(get('GLS2 S 2') == 'N-SF6|SCHOTT' and get('GLS1 S 3') == 'N-SF6|SCHOTT' and get('MGL S 2') == 'N-SF6|SCHOTT')
assert(undoable(set, 'MGL S 2', 'F2|SCHOTT'))
assert(get('GLS2 S 2') == 'F2|SCHOTT' and get('GLA S 2') == 'F2|SCHOTT')

-- Zoomed through its other name, set at a position, dezoomed.
set_zooms(2)
assert(undoable(zoom, 'GLA S 2'))
assert(is_zoomed('GLS2 S 2') and is_zoomed('MGL S 2'))
assert(undoable(set, 'MGL S 2', 'N-BK7|SCHOTT', 2))
assert(get('GLS2 S 2', 1) == 'F2|SCHOTT' and get('GLA S 2', 2) == 'N-BK7|SCHOTT')
assert(undoable(dezoom, 'MGL S 2', 2))
assert(not is_zoomed('GLS2 S 2') and get('GLS2 S 2') == 'N-BK7|SCHOTT')

-- The refusals of the command keep the words written.
check.refused(state, 'GLA S 2 : Parameter is not a flag!', set, 'GLA S 2', true)
print('glass aliases: ok')
