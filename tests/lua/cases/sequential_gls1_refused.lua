-- GLS1 of a sequential surface is the medium the surfaces before it leave:
-- set, a zoomed set, zoom, dezoom and a reaction onto it are refused, naming
-- the GLS2 that holds the medium (past a mirror, the GLS2 the mirror sends the
-- light back into), record nothing and change nothing, whatever the glass
-- named. A non-sequential surface takes GLS1 as its own.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local state = whole.state

ins_surf('S 2')
ins_surf('S 3')
set('GLS2 S 2', 'N-BK7|SCHOTT')
set('THI S 2', 3)
set_zooms(2)
ins_surf('N 1', 'CONIC')

local medium = ' : The medium in front of a sequential surface is that behind the surfaces before it: '
local function says(id, verb, holder) return id .. medium .. verb .. ' ' .. holder .. ' instead!' end
for _, c in ipairs({
    {says('GLS1 S 3', 'set', 'GLS2 S 2'), set, 'GLS1 S 3', 'NOSUCH'},
    {says('GLS1 S 3', 'set', 'GLS2 S 2'), set, 'GLS1 S 3', 'AIR'},
    {says('GLS1 S 3', 'set', 'GLS2 S 2'), set, 'GLS1 S 3', 'F2|SCHOTT', 2},
    {says('GLS1 S 3', 'set', 'GLS2 S 2'), set, 'GLS1 S 3', 1.5},
    {says('gls1 s 3', 'zoom', 'GLS2 S 2'), zoom, 'gls1 s 3'},
    {says('GLS1 S 3', 'dezoom', 'GLS2 S 2'), dezoom, 'GLS1 S 3', 2},
    {says('GLS1 S 3', 'set the reaction on', 'GLS2 S 2'), set_reaction, 'GLS1 S 3', 'GLS2 S 1'},
    {says('GLS1 S 5', 'set', 'GLS2 S 4'), set, 'GLS1 S 5', 'AIR'},
    {'GLS1 S 1 : The object surface has no medium in front of it: set GLS2 S 1 instead!', set, 'GLS1 S 1', 'AIR'},
    {' S 9 : Position out of range!', set, 'GLS1 S 9', 'AIR'},
}) do
    check.refused(state, c[1], table.unpack(c, 2))
end
assert(get('GLS1 S 3') == 'N-BK7|SCHOTT' and not is_zoomed('GLS1 S 3'))

-- Behind a mirror at S 3 the light goes back into the medium in front of it,
-- that of GLS2 S 2; at zoom position 2 S 3 is left out (and transmits there),
-- so S 4 takes the medium behind S 2 directly.
set('RFR S 3', 'REFLECT')
check.refused(state, says('GLS1 S 4', 'set', 'GLS2 S 2'), set, 'GLS1 S 4', 'AIR')
check.refused(state, says('GLS1 S 4', 'set', 'GLS2 S 2'), set, 'GLS1 S 4', 'AIR', 2)
set('RFR S 3', 'TRANSMIT')
zoom('IGNR S 3')
set('IGNR S 3', true, 2)
check.refused(state, says('GLS1 S 4', 'set', 'GLS2 S 3'), set, 'GLS1 S 4', 'AIR')
check.refused(state, says('GLS1 S 4', 'set', 'GLS2 S 2'), set, 'GLS1 S 4', 'AIR', 2)

-- The medium in front still follows the surface before it, and a
-- non-sequential surface sets, zooms and makes GLS1 react as before.
set('GLS2 S 2', 'F2|SCHOTT')
assert(get('GLS1 S 3') == 'F2|SCHOTT')
set('GLS1 N 1', 'N-BK7|SCHOTT')
assert(get('GLS1 N 1') == 'N-BK7|SCHOTT')
zoom('GLS1 N 1')
set('GLS1 N 1', 'F2|SCHOTT', 2)
assert(get('GLS1 N 1', 1) == 'N-BK7|SCHOTT' and get('GLS1 N 1', 2) == 'F2|SCHOTT')
dezoom('GLS1 N 1', 2)
set_reaction('GLS1 N 1', 'GLS2 S 2')
assert(is_reacting('GLS1 N 1') and get('GLS1 N 1') == 'F2|SCHOTT')
