-- After a design-mode run the lens left is checked, at every zoom position:
-- standard error names each centre thickness of a glass that is zero or
-- negative along the light, and each pair of faces of a glass that cross
-- inside their apertures (the edge thickness at the smaller semi-aperture),
-- and nothing is refused or changed. A cost that calls a command leaves the
-- lens exactly where the case wants it. (runfile prints the example's
-- report: standard output is not compared.)
local check = runfile('case_helpers')
local function section(name) io.stderr:write('== ', name, '\n') end
local quiet = check.quiet_solver

section('the sound triplet: no warning')
runfile('cooke_triplet')
vary('CUY S 3')
quiet('LN_COBYLA')(20)

section('a flint of -0.5 mm, then of -1 mm')
-- S 6 flat and S 7 of radius -10, 0.5 mm apart, both 6 mm in radius: the
-- sag of S 7 there is -(10 - sqrt(100 - 36)) = -2, so the edge of the
-- crown is 0.5 - 2 = -1.5 mm. THI S 2 is 0 at zoom position 2.
set('CUY S 6', 0)
set('RDY S 7', -10)
set('THI S 6', 0.5)
for _, k in ipairs({6, 7}) do
    set('APE S ' .. k, 'CIR')
    set('MX_APE S ' .. k, 6)
    set('SZY S ' .. k, 6)
end
set_zooms(2)
zoom('THI S 2')
set('THI S 2', 0, 2)
local r = quiet('LN_COBYLA', function() set('THI S 4', -0.5) return 1 end):solve()
assert(r == 1 and get('THI S 4') == -0.5, 'the lens left as the cost set it')
vary('THI S 4')
quiet('LN_BOBYQA', function() return (get('THI S 4') + 1) ^ 2 end):solve()
check.near(get('THI S 4'), -1, 1e-9, 'the thickness the run found')

section('mended: no warning')
set('THI S 4', 1)
set('THI S 6', 3)
set('THI S 2', 3, 2)
quiet('LN_COBYLA', function() return (get('THI S 4') - 1) ^ 2 end)(5)

section('a Mangin mirror')
-- After the mirror the light travels towards -z: THI S 3 of -5 mm is 5 mm
-- of glass, and +2 mm is not.
blank()
set('THI S 1', 1e10)
set('P_VAL', 20)
ins_surf('S 2', {rdy = -300, thi = 5, glass = 'N-BK7|SCHOTT'})
ins_surf('S 3', {rdy = -200, thi = -5, glass = 'AG|METAL'})
set('RFR S 3', 'REFLECT')
ins_surf('S 4', {rdy = -300, thi = -90})
set_stop(2)
del('S 5')
vary('THI S 4')
quiet('LN_COBYLA')(20)
set('THI S 3', 2)
quiet('LN_COBYLA', function() return 1 end):solve()
