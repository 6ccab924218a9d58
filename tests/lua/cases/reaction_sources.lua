-- A reaction follows only a source its surface can give: the members of a mode
-- that is not set (aperture sizes without an aperture, repositioning offsets
-- and angles without repositioning, DOE terms without a DOE) are refused with
-- the message get gives for them, and nothing changes. A reaction on a surface
-- that is deleted or changed in type comes back with it on undo.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
singlet.build()
local function state()
    local t = {qv___list('S'), qv___get_reactors_listings()}
    for i = 1, num_of('S') do t[#t + 1] = string.format('THI S %d %.17g', i, get('THI S ' .. i)) end
    return table.concat(t, '\n')
end

for _, case in ipairs({
    {'SZX S 3', 'SZX: S 3: Aperture mode not set!'}, {'SZY S 3', 'SZY: S 3: Aperture mode not set!'},
    {'DX S 3', 'DX: S 3: Aperture mode not set!'}, {'ROT S 3', 'ROT: S 3: Aperture mode not set!'},
    {'X S 3', 'X: S 3: Repositioning is not active!'}, {'ALPHA S 3', 'ALPHA: S 3: Repositioning is not active!'},
    {'DE0 S 3', 'DE0: S 3: DOE not set!'}, {'DP3 S 3', 'DP3: S 3: DOE not set!'},
}) do
    check.fails(case[2], get, case[1])
    check.refused(state, case[2], set_reaction, 'THI S 2', case[1], 1.2, 1.1)
end

-- With the aperture set the size is a source; deleting or changing its
-- surface and undoing keeps the reaction.
ins_surf('S 4')
set('THI S 4', 2)
set('APE S 4', 'CIR')
set('SZX S 4', 3)
set_reaction('THI S 2', 'SZX S 4', 1.2, 1.1)
set_reaction('THI S 1', 'THI S 4', 1, 100)
check.near(get('THI S 2'), 4.7, 1e-12, 'THI S 2')
assert(get('THI S 1') == 102)
local undoable = check.undo_check(state)
assert(undoable(del, 'S 4'))
undo()
assert(undoable(change_surf, 'S 4', 'CONIC'))
undo()
list_reacts()
print('reaction sources: ok')
