-- Vireloth start-up: media. Loads the installation's glass catalogue,
-- vireloth_glass_catalog.lua beside this script, with add_catalog_glass: after
-- it list_loaded_glasses() shows every glass as NAME|CATALOGUE. A catalogue
-- that cannot be read, or a glass that cannot be loaded, is reported on
-- standard error and start-up goes on.
do
    local path = find_a_path('vireloth_glass_catalog')
    local ok, catalogs = false, 'vireloth_glass_catalog.lua not found'
    if path ~= '' then ok, catalogs = pcall(dofile, path) end
    if not ok then
        io.stderr:write('Glass catalogue not loaded: ' .. tostring(catalogs) .. '\n')
    else
        for _, c in ipairs(catalogs) do
            for _, g in ipairs(c.glasses) do
                local loaded, why = pcall(add_catalog_glass, g.info, g.data, c.catalog)
                if not loaded or not why then
                    io.stderr:write('Catalogue glass not loaded: ' .. tostring(g.info.glass) .. '|' ..
                                    tostring(c.catalog) .. (loaded and '' or ' (' .. tostring(why) .. ')') .. '\n')
                end
            end
        end
    end
end
