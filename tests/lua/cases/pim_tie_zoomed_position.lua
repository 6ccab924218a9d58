-- A tie to the paraxial image belongs to its zoom position. A thickness held
-- once and tied at position 1, then ins_zoom(1): the tie goes with its
-- position, now 2. Zooming the thickness keeps it there: position 2's
-- thickness follows position 2's image, the others keep the value (it used to
-- stay with position 1's value, which then followed position 2's image while
-- position 2's own stayed put). A dezoom that keeps the tied position, zoomed
-- again, does the same. Every zoom position is then the lens dezoomed to it,
-- also on a lens whose rays do not trace (position 2 says it has no image
-- distance, and so does the lens dezoomed to it).
local check = runfile('case_helpers')
local whole = runfile('system_state')

-- A singlet 500 mm from its object, the image plane THI S 4 behind the old
-- stop plane 40 mm after the rear face; the paraxial distance from S 4 to the
-- image of an object d in front of S 2, from the Gaussian equations of the
-- two faces with the absolute indices at the primary wavelength.
set('THI S 1', 500)
ins_surf('S 2', {rdy = 50, thi = 5, glass = 'N-BK7|SCHOTT'})
ins_surf('S 3', {rdy = -200, thi = 40})
local function image_distance(d)
    local w = get_pwl()
    local n, air = index('S 2', w), air_index(w)
    local front = n / ((n - air) / 50 - air / d)
    return air / ((air - n) / -200 + n / (front - 5)) - 40
end
set_zooms(2)
zoom('THI S 1')
set('THI S 1', 700, 2)
pim_reaction(true, 1)
ins_zoom(1)

-- Which positions are tied, and each thickness against its own image
-- distance (tied) or the value it keeps.
local function expect(tied, kept, what)
    for z = 1, num_zooms() do
        assert(is_reacting('THI S 4', z) == (z == tied), what .. ': the tie at zoom ' .. z)
        local want = z == tied and image_distance(get('THI S 1', z)) or kept
        check.near(get('THI S 4', z), want, 1e-9, what .. ', THI S 4 at zoom ' .. z)
    end
end
local kept = image_distance(500)
local before = whole.state()
zoom('THI S 4')
whole.exact_after(before, "zoom('THI S 4')")
redo()
set('THI S 1', 300, 2)
expect(2, kept, 'zoomed, the object of position 2 moved')
assert(not whole.positions_differ())
dezoom('THI S 4', 2)
zoom('THI S 4')
set('THI S 1', 250, 2)
expect(2, image_distance(300), 'dezoomed to 2 and zoomed again')
assert(not whole.positions_differ())

-- The default system with an NSIN surface at S 2 and its field at the rim of
-- what traces: no reference ray traces, the tied position has no image distance.
blank()
ins_surf('S 2', 'NSIN')
set('Y F 1', 21.363876440758006)
set_zooms(2)
pim_reaction(true, 1)
ins_surf('S 3', 'QCON')
ins_zoom(1)
ins_surf('S 2', 'IDEAL')
zoom('THI S 5')
assert(is_reacting('THI S 5', 2) and not is_reacting('THI S 5', 1))
assert(qv___ref_status():find('no paraxial image distance for zoom 2', 1, true))
print('every position the lens dezoomed to it: ' .. (whole.positions_differ() or 'yes'))
