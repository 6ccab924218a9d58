-- A stop inside the non-sequential region (the default system with an entry
-- port inserted in front of its stop plane, and no exit) is hit there only
-- inside its circle, so the automatic circle an earlier update left on it
-- must not clip while the update places the rays: else a ray that falls
-- just outside the old circle skips the stop, lands on the image from
-- elsewhere, and the first order differs from a rebuild's in its last
-- digits. Each field move below, and its undo, leaves derived data
-- that a rebuild of the system from its parameters gives too.
local whole = runfile('system_state')

local moves = {
    {'10 to 5 degrees', 10, 5},
    {'the rim to 5 degrees', 21.363876440758006, 5},
    {'5 to 10 degrees', 5, 10},
}
for _, m in ipairs(moves) do
    blank()
    ins_surf('S 2', 'NSIN')
    set('THI S 2', 0.015)
    set('APE S 2', 'CIR')
    set('Y F 1', m[2])
    whole.rebuilt_same(m[1] .. ', the start')
    set('Y F 1', m[3])
    assert(first_order(1).F2 == 1e13, m[1] .. ': a lens of no power')
    whole.rebuilt_same(m[1])
    undo()
    whole.rebuilt_same(m[1] .. ', the undo')
end
