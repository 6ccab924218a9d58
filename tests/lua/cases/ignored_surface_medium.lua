-- An ignored surface takes the incoming medium of the nearest active surface
-- before it, like the next active one: a type change of the surface before it,
-- its undo and redo leave it so. Cooke triplet: S 3 (N-SK16 | AIR), S 4
-- (F2 front), S 5 the stop.
runfile('cooke_triplet')

local function media()
    local t = {}
    for s = 2, 8 do t[#t + 1] = get('GLS1 S ' .. s) end
    return table.concat(t, ' ')
end

set('IGNR S 4', true)
-- S 4 ignored: its incoming medium and that of S 5 are the medium behind S 3.
local want = 'AIR N-SK16|SCHOTT AIR AIR AIR N-SK16|SCHOTT AIR'
assert(media() == want, media())
for _, c in ipairs({{'S 3', 'SPHERE'}, {'S 3', 'CONIC'}, {'S 2', 'SPHERE'}}) do
    change_surf(c[1], c[2])
    assert(media() == want, c[1] .. ' ' .. c[2] .. ': ' .. media())
    undo()
    assert(media() == want, c[1] .. ' ' .. c[2] .. ' undone: ' .. media())
    redo()
    assert(media() == want, c[1] .. ' ' .. c[2] .. ' redone: ' .. media())
    undo()
end
-- The glass behind S 3 reaches the ignored S 4 as well.
set('GLA S 3', 'F2|SCHOTT')
assert(media() == 'AIR N-SK16|SCHOTT F2|SCHOTT F2|SCHOTT AIR N-SK16|SCHOTT AIR', media())
undo()
assert(media() == want, media())
print('ignored surface media ok')
