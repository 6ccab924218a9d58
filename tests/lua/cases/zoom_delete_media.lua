-- A deletion of a zoom position derives the incoming media of the sequence
-- again: S 3, ignored at the third position only, gives S 4 the glass of S 2
-- there and its own elsewhere; once the third position is gone the medium in
-- front of S 4 is one value, as a lens built so has it. It used to stay zoomed,
-- and the undo of a change of type (which derives the media anew) then left
-- the lens unlike the one it undid to.
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()
ins_surf('S 3', {rdy = -200, thi = 2, glass = 'F2|SCHOTT'})
set_zooms(3)
zoom('IGNR S 3')
set('IGNR S 3', true, 3)
print(get('GLS1 S 4', 2), get('GLS1 S 4', 3))
print(qv___get_zoomed_listing())
local before = whole.state()
del_zoom(3)
print(qv___get_zoomed_listing())
whole.exact('change_surf', change_surf, 'S 2', 'CONIC')
whole.exact_after(before, 'del_zoom')
