-- The differential undo check: random model commands over a built lens (the
-- undo fuzzer's lens and commands, film layers among them), with undo and redo
-- interleaved and some commands undone at the end, then the state written as
-- text; a fresh program that runs only the commands still applied writes its
-- state too, and the two must be the same to the last digit. The state is
-- every listing at every zoom position, `get` of every parameter, the
-- reference-ray status and switches, the first order, the spot figures of
-- every field at every zoom position and the cost parameters.
--   vireloth undo_diff.lua record SEED ACTIONS STATE APPLIED
--       runs the actions, writes the state to STATE and the commands still
--       applied to APPLIED, one a line ("name {arguments}");
--   vireloth undo_diff.lua replay APPLIED STATE
--       runs the lines of APPLIED over the lens (each must succeed) and
--       writes the state.
-- run_undo_diff.sh runs both and compares.
local mode = arg[1]
local model = runfile('model_commands')
local whole = runfile('system_state')
local random = math.random
local function pick(t) return t[random(#t)] end

local try = whole.try

local function state()
    local t = {whole.state(), 'cost params ' .. try(get_cost_params)}
    for z = 1, num_zooms() do
        for f = 1, num_of('F') do t[#t + 1] = 'spot F ' .. f .. ' Z ' .. z .. ' ' .. try(spot_data, {f = f, z = z}) end
    end
    return table.concat(t, '\n')
end

local function write(path, s)
    local file = assert(io.open(path, 'w'))
    file:write(s, '\n')
    file:close()
end

-- The film layers' thicknesses, with the undo fuzzer's commands but touch,
-- whose perturbations follow the program's random numbers.
local commands = {{1, 'set', function()
    return {pick({'THI AR L 1', 'THI HR L 1'}), pick({0.1, 50, 1e5, 3e6}), random(num_zooms())}
end}}
for _, c in ipairs(model.commands) do
    if c[2] ~= 'touch' then commands[#commands + 1] = c end
end

model.build()

if mode == 'replay' then
    for line in io.lines(arg[2]) do
        local name, args = line:match('^(%S+) (.*)$')
        if not name then goto next end
        local ok, err = pcall(_G[name], table.unpack(assert(load('return ' .. args))()))
        if not ok then error('replay: ' .. line .. ' failed: ' .. tostring(err), 0) end
        ::next::
    end
    write(arg[3], state())
    return 0
end

assert(mode == 'record', 'undo_diff.lua record SEED ACTIONS STATE APPLIED | replay APPLIED STATE')
local seed, actions = tonumber(arg[2]), tonumber(arg[3])
math.randomseed(seed)

-- `records` mirrors the undo stack (each record the line of its command),
-- `kept` holds the applied commands that left the stack at its bottom.
local records, current, kept = {}, 0, {}
local function count_records()
    local count = 0
    for line in qv___get_undo_listing():gmatch('[^\n]+') do
        if line:sub(1, 1) == ' ' and line ~= ' \t\t<---' then count = count + 1 end
    end
    return count
end
-- The lens's own records are below every random one: they count as applied
-- to both programs, which both build the lens.
local base = count_records()
for i = 1, base do records[i] = false end
current = base

local function push(line)
    for i = #records, current + 1, -1 do records[i] = nil end
    records[#records + 1] = line
    if #records > 13 then
        local oldest = table.remove(records, 1)
        if oldest then kept[#kept + 1] = oldest end
    end
    current = #records
end

local function run(name, args)
    local line = model.describe(name, args)
    -- A push onto a full stack with nothing to redo would not show in the
    -- listing: a change of a weight, undone, leaves a record to redo.
    if #records == 13 and current == 13 then
        local marker = {'WT W 1', get('WT W 1') + 1}
        set(table.unpack(marker))
        push(model.describe('set', marker))
        undo()
        current = current - 1
    end
    local listing = qv___get_undo_listing()
    if pcall(_G[name], table.unpack(args, 1, #args)) and qv___get_undo_listing() ~= listing then push(line) end
end

-- The lens's own records are never undone.
local function undo_one()
    if current > 0 and records[current] and pcall(undo) then current = current - 1 end
end

for _ = 1, actions do
    local r = random()
    if r < 0.25 then
        undo_one()
    elseif r < 0.37 then
        if pcall(redo) then current = current + 1 end
    else
        local c = model.choose(commands)
        local args = c[3]()
        if args then run(c[2], args) end
    end
end
-- Some more undone at the end.
for _ = 1, random(0, current) do undo_one() end

local applied = {}
for _, line in ipairs(kept) do applied[#applied + 1] = line end
for i = 1, current do
    if records[i] then applied[#applied + 1] = records[i] end
end
write(arg[4], state())
write(arg[5], table.concat(applied, '\n'))
io.stderr:write(string.format('undo diff: seed %d, %d actions, %d commands applied\n', seed, actions, #applied))
return 0
