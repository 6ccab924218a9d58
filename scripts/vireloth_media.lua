-- Vireloth start-up: media. Loads the installation's glass catalogue, both
-- files beside this script: the makers' glasses from the table
-- vireloth_glass_catalog.tsv, the other media from the Lua data file
-- vireloth_glass_catalog.lua, which returns a list of catalogues, each
-- {catalog = NAME, source = TEXT, glasses = {{info = ..., data = ...}, ...}}
-- for add_catalog_glass. After it list_loaded_glasses() shows every glass as
-- NAME|CATALOGUE. A file that cannot be read, a catalogue that is not of that
-- shape, or a glass that cannot be loaded is reported in one line on standard
-- error, and start-up goes on with what can be loaded.
do
    local function report(text) io.stderr:write((text:gsub('\n', ' ')), '\n') end

    local function load_table(name)
        local path = find_a_path(name)
        if path == '' then return report('Glass catalogue not loaded: ' .. name .. ' not found') end
        local file, why = io.open(path, 'rb')
        local text = file and file:read('a')
        if file then file:close() end
        if not text then return report('Glass catalogue not loaded: ' .. (why or path .. ': cannot be read')) end
        for _, line in ipairs(qv___add_catalog_table(text)) do report(line) end
    end

    -- The first integer key past the end of the list that ipairs saw (n entries):
    -- a hole, behind which ipairs sees nothing.
    local function past_hole(list, n)
        local first
        for k in pairs(list) do
            if math.type(k) == 'integer' and k > n + 1 and (not first or k < first) then first = k end
        end
        return first
    end

    -- Glasses that meet a full store are counted and reported once.
    local left_out = 0

    local function load_glasses(c, path, i)
        if type(c) ~= 'table' or type(c.catalog) ~= 'string' or type(c.glasses) ~= 'table' then
            return report('Glass catalogue not loaded: catalogue ' .. i .. ' of ' .. path ..
                          ' is not a table with a catalog name and a list of glasses')
        end
        local n = 0
        for j, g in ipairs(c.glasses) do
            n = j
            local info = type(g) == 'table' and g.info
            local name = type(info) == 'table' and tostring(info.glass) .. '|' .. c.catalog or
                         'glass ' .. j .. ' of ' .. c.catalog
            if type(info) ~= 'table' or type(g.data) ~= 'table' then
                report('Catalogue glass not loaded: ' .. name .. ' (no info and data tables)')
            elseif qv___loaded_glasses_full() ~= '' then
                left_out = left_out + 1
            else
                -- A glass it does not load (false) says why on standard error itself.
                local loaded, why = pcall(add_catalog_glass, info, g.data, c.catalog)
                if not loaded then report('Catalogue glass not loaded: ' .. name .. ' (' .. tostring(why) .. ')') end
            end
        end
        local hole = past_hole(c.glasses, n)
        if hole then
            report('Catalogue glasses not loaded: the list of glasses of ' .. c.catalog .. ' has no glass ' ..
                   (n + 1) .. '; glass ' .. hole .. ' and those after it are left out')
        end
    end

    local function load_lua(name)
        local path = find_a_path(name)
        if path == '' then return report('Glass catalogue not loaded: ' .. name .. '.lua not found') end
        local ok, catalogs = pcall(dofile, path)
        if not ok then return report('Glass catalogue not loaded: ' .. tostring(catalogs)) end
        if type(catalogs) ~= 'table' or (next(catalogs) ~= nil and catalogs[1] == nil) then
            return report('Glass catalogue not loaded: ' .. path .. ' returns ' ..
                          (catalogs == nil and 'nothing' or 'a ' .. type(catalogs)) .. ', not a list of catalogues')
        end
        local n = 0
        for i, c in ipairs(catalogs) do
            n = i
            load_glasses(c, path, i)
        end
        local hole = past_hole(catalogs, n)
        if hole then
            report('Glass catalogue not loaded completely: the list of catalogues of ' .. path ..
                   ' has no catalogue ' .. (n + 1) .. '; catalogue ' .. hole .. ' and those after it are left out')
        end
        if left_out > 0 then
            report('Catalogue glasses not loaded: ' .. qv___loaded_glasses_full() .. ', ' .. left_out ..
                   ' glasses of ' .. path .. ' left out')
        end
    end

    load_table('vireloth_glass_catalog.tsv')
    -- A file of Lua may hold anything (a table whose fields raise errors, say):
    -- whatever it raises ends its loading in one line too.
    local ok, why = pcall(load_lua, 'vireloth_glass_catalog')
    if not ok then report('Glass catalogue not loaded completely: ' .. tostring(why)) end
end
