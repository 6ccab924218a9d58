-- Matrices whose elements live outside Lua's heap are counted by the collector,
-- so loops that drop their results stay near the size of a few results
-- (without it each loop below grew by about a gigabyte).
local function peak_mb()
    for line in io.lines('/proc/self/status') do
        local kb = line:match('^VmHWM:%s*(%d+)')
        if kb then return tonumber(kb) // 1024 end
    end
end
local bound = 500  -- MB; the sanitizer build keeps freed blocks in quarantine
local base = peak_mb()
for i = 1, 1500 do local x = Matrix.new(350, 350) end
local after_new = peak_mb() - base
local m = Matrix.new(256, 256)
for i = 1, 1500 do local y = m + 1 end
local after_add = peak_mb() - base
print(after_new < bound and 'new: bounded' or 'new: grew by ' .. after_new .. ' MB')
print(after_add < bound and 'sum: bounded' or 'sum: grew by ' .. after_add .. ' MB')
