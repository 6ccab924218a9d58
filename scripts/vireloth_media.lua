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

    local function load_glasses(c, path, i)
        if type(c) ~= 'table' or type(c.catalog) ~= 'string' or type(c.glasses) ~= 'table' then
            return report('Glass catalogue not loaded: catalogue ' .. i .. ' of ' .. path ..
                          ' is not a table with a catalog name and a list of glasses')
        end
        for j, g in ipairs(c.glasses) do
            local info = type(g) == 'table' and g.info
            local name = type(info) == 'table' and tostring(info.glass) .. '|' .. c.catalog or
                         'glass ' .. j .. ' of ' .. c.catalog
            if type(info) ~= 'table' or type(g.data) ~= 'table' then
                report('Catalogue glass not loaded: ' .. name .. ' (no info and data tables)')
            else
                local loaded, why = pcall(add_catalog_glass, info, g.data, c.catalog)
                if not loaded or not why then
                    report('Catalogue glass not loaded: ' .. name .. ' (' ..
                           (loaded and 'already loaded, or it cannot be built' or tostring(why)) .. ')')
                end
            end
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
        for i, c in ipairs(catalogs) do load_glasses(c, path, i) end
    end

    load_table('vireloth_glass_catalog.tsv')
    -- A file of Lua may hold anything (a table whose fields raise errors, say):
    -- whatever it raises ends its loading in one line too.
    local ok, why = pcall(load_lua, 'vireloth_glass_catalog')
    if not ok then report('Glass catalogue not loaded completely: ' .. tostring(why)) end
end
