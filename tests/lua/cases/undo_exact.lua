-- Undo gives back the whole state the command found, order included: a film
-- set on a surface also sets the side it lies on (SBS: on the first medium
-- when that is a solid), and its undo puts both back; the undo of del_myglass
-- puts the glass back at its place in the user-glass list.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
add_film({film = 'AR', layers = {{'N-BK7|SCHOTT', 100}}})
local function state()
    local t = {qv___list('S'), qv___list_myglasses()}
    for i = 1, num_of('S') do t[#t + 1] = 'S ' .. i .. ' ' .. get('FLM S ' .. i) .. ' ' .. tostring(get('SBS S ' .. i)) end
    for name in qv___list_myglasses():gmatch('[^\n]+') do t[#t + 1] = qv___list_glass_info(name) end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)

-- Behind the glass (first medium N-BK7, a solid): the film goes on that side.
assert(get('SBS S 3') == false)
assert(undoable(set, 'FLM S 3', 'AR'))
assert(get('FLM S 3') == 'AR' and get('SBS S 3') == true)
-- In front of it (first medium air): the film's side is GLS2's, even where
-- SBS was chosen by hand.
set('SBS S 2', true)
assert(undoable(set, 'FLM S 2', 'AR'))
assert(get('SBS S 2') == false)
-- Taking a film off.
set('FLM S 3', 'AR')
assert(undoable(set, 'FLM S 3', ''))

-- User glasses: the middle one deleted and brought back in its place.
for _, name in ipairs({'X', 'Y', 'Z'}) do
    ins_myglass({glass = name}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
end
-- (undoable compares the listing before with the one after undo)
assert(undoable(del_myglass, 'Y'))
assert(qv___list_myglasses() == 'X\nZ')
undo()
assert(qv___list_myglasses() == 'X\nY\nZ')
assert(undoable(del_myglass, 'X'))
print('undo exact: ok')
