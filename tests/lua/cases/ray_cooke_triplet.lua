-- The Cooke triplet example builds the lens of its prescription: the focal
-- length and back focus it traces are those of a paraxial matrix trace of the
-- prescription in the catalogue's nd of N-SK16 (1.62041) and F2 (1.62004).
runfile('cooke_triplet')

local nd = {['N-SK16|SCHOTT'] = 1.62041, ['F2|SCHOTT'] = 1.62004}
local y, u, n = 1, 0, 1  -- a ray parallel to the axis, height 1
local rows = cooke_triplet.rows
for i, row in ipairs(rows) do
    local n2 = row.glass and nd[row.glass] or 1
    u = (n * u - y * (n2 - n) / row.rdy) / n2
    n = n2
    if i < #rows then y = y + u * row.thi end
end
local efl, bfd = -1 / u, -y / u
local fo = cooke_triplet.first_order()
assert(math.abs(fo.efl - efl) < 5e-3, string.format('EFL %.6f, paraxial %.6f', fo.efl, efl))
assert(math.abs(fo.bfd - bfd) < 5e-3, string.format('back focus %.6f, paraxial %.6f', fo.bfd, bfd))
assert(math.abs(efl - 50) < 0.05, 'a 50 mm lens')
assert(math.abs(fo.fno - 5) < 0.01, 'F/5')
assert(num_of('S') == 8 and get_stop() == 5, 'six faces between object and image, the stop on the fifth surface')
