-- A singlet built at the prompt (tests/lua/lib/singlet.lua), its listing, the
-- values only surfaces have set and read back (the Jones matrix as a table,
-- the clamped thickness, the radius kept as a curvature), each change undone
-- and redone with the lens compared, and a change of type taken back.
local check = runfile('case_helpers')
local singlet = runfile('singlet')

local function state()
    local t = {qv___list('S'), 'stop ' .. get_stop()}
    for i = 1, num_of('S') do
        local jm = get('JM S ' .. i)
        t[#t + 1] = string.format('S %d CUY %.17g THI %.17g JM %s %s APE %s REPOS %s DOE %s', i, get('CUY S ' .. i),
                                  get('THI S ' .. i), table.concat(jm[1], ','), table.concat(jm[2], ','),
                                  get('APE S ' .. i), get('REPOS S ' .. i), get('DOE S ' .. i))
    end
    return table.concat(t, '\n')
end
local undoable = check.undo_check(state)

singlet.build()
list('S')
assert(num_of('S') == 4 and get_stop() == 2)
assert(get('CUY S 2') == 1 / 50 and get('CUY S 3') == -1 / 50 and get('THI S 2') == 5 and get('THI S 3') == 95)
assert(get('GLS2 S 2') == 'N-BK7|SCHOTT' and get('GLS1 S 3') == 'N-BK7|SCHOTT' and get('GLS2 S 3') == 'AIR')

-- ==== The radius: stored as the curvature, read back as a radius ====
assert(undoable(set, 'RDY S 3', -40))
assert(get('CUY S 3') == -1 / 40 and get('RDY S 3') == -40)
assert(undoable(set, 'RDY S 3', 0))
assert(get('CUY S 3') == 0 and get('RDY S 3') == 0)
set('RDY S 3', 1e-14)
assert(get('CUY S 3') == 0)
set('RDY S 3', -50)
check.fails('RDY S 3 : Value must be a finite number!', set, 'RDY S 3', 0 / 0)
check.fails('RDY S 3 : Value must be a finite number!', set, 'RDY S 3', math.huge)
assert(get('RDY S 3') == -50)

-- ==== The thickness: clamped to [-1e11, 1e11], NaN refused ====
assert(undoable(set, 'THI S 1', 1e20))
assert(get('THI S 1') == 1e11)
set('THI S 1', -1e12)
assert(get('THI S 1') == -1e11)
set('THI S 1', 100)
check.fails('THI S 2 : Value must be a finite number!', set, 'THI S 2', 0 / 0)
check.fails('THI S 2 : Value must be a finite number!', set, 'THI S 2', -math.huge)
assert(get('THI S 2') == 5)

-- ==== The Jones matrix: a table of two rows of (re, im, re, im) ====
local jm = {{0.5, 0.25, 0, -1}, {0, 0, 1, 0.125}}
assert(undoable(set, 'JM S 2', jm))
local got = get('JM S 2')
for r = 1, 2 do
    for c = 1, 4 do assert(got[r][c] == jm[r][c] and math.type(got[r][c]) == 'float') end
end
check.fails('JM S 2 : Not a 2x4 matrix!', set, 'JM S 2', {{1, 0, 0}, {0, 0, 1}})
check.fails('JM S 2 : Not a 2x4 matrix!', set, 'JM S 2', {1, 0, 0, 0, 0, 0, 1, 0})
check.fails('JM S 2 : Value must be a finite number!', set, 'JM S 2', {{0 / 0, 0, 0, 0}, {0, 0, 1, 0}})
check.fails('JM S 2 : Empty table(s)!', set, 'JM S 2', {{}, {}})
assert(get('JM S 2')[1][1] == 0.5)
check.fails('THI S 2 : Parameter is not a multi-value type!', set, 'THI S 2', jm)

-- ==== The medium and the interaction mode ====
assert(undoable(set, 'GLS2 S 2', 'N-SF6|SCHOTT'))
assert(get('GLS1 S 3') == 'N-SF6|SCHOTT')
undo()
check.fails('GLS2: NOPE for S 2 : glass not found!', set, 'GLS2 S 2', 'NOPE')
assert(undoable(set, 'RFR S 3', 'reflect'))
assert(get('RFR S 3') == 'REFLECT')
undo()

-- ==== A surface mode comes back with the values it governs ====
set('APE S 2', 'CIR')
set('MX_APE S 2', 3)
assert(undoable(set, 'APE S 2', 'AUTO'))
check.fails('MX_APE: S 2: Aperture mode not set!', get, 'MX_APE S 2')
undo()
assert(get('APE S 2') == 'CIR' and get('MX_APE S 2') == 3)
assert(undoable(set, 'REPOS S 3', 'BASIC') and get('REPOS S 3') == 'BASIC')
assert(undoable(set, 'DOE S 3', 'linear') and get('DOE S 3') == 'LINEAR')
undo()
undo()
set('APE S 2', 'AUTO')

-- ==== A change of type, listed and taken back ====
local before = qv___list('S')
change_surf('S 2', 'CONIC')
list('S')
undo()
assert(qv___list('S') == before)
list('S')
