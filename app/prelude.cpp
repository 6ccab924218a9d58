// The embedded prelude: the Lua environment every line and script runs in.
#include "app/interface.hpp"
#include "lua_matrix/matrix_ui.hpp"
#include "optimiser/lua_optimizer.hpp"

namespace {

// The installation's start-up scripts: the required set-up script, then the
// others in this order.
constexpr const char* k_setup_script = "vireloth_setup";
constexpr const char* k_further_scripts[] = {"vireloth_units", "vireloth_media", "vireloth_tools",
                                             "vireloth_views"};

// Appends text to a field of the package table (no path is spliced into Lua source).
void append_package_field(lua_State* L, const char* field, const std::string& text) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, field);
    // A missing or non-string field counts as empty text. The copy is made before the pop, because
    // Lua only guarantees the pointer while the value is on the stack.
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    value += text;
    lua::push(L, value);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

// Ends plain access to dofile and loadfile, keeping the latter as qv___cmpl for runfile. The
// metatable of _G is consulted only for absent keys, so an existing global can still be read and
// assigned in strict mode, and rawset stores a new one without calling __newindex again. Scripts
// get User_Globals as environment: reads fall through to _G, while their new globals land in
// User_Globals, which is what list_globals prints.
const char* const k_strict_globals = R"LUA(
qv___strict_globals = false
function check_globals(value, ...)
    local extra = select('#', ...)
    if extra > 0 then error('check_globals: expected (value), got ' .. extra + 1 .. ' arguments', 2) end
    if type(value) ~= 'boolean' then error('check_globals expects a boolean value', 2) end
    qv___strict_globals = value
end
setmetatable(_G, {
    __index = function(t, n)
        if qv___strict_globals then
            error("Attempt to access undeclared global variable '" .. tostring(n) .. "'", 2)
        end
        return nil
    end,
    __newindex = function(t, n, v)
        if qv___strict_globals then
            error("Attempt to set undeclared global variable '" .. tostring(n) .. "'", 2)
        end
        rawset(t, n, v)
    end,
})
User_Globals = setmetatable({}, {__index = _G})
function list_globals(...)
    local extra = select('#', ...)
    if extra > 0 then error('list_globals: expected (), got ' .. extra .. (extra == 1 and ' argument' or ' arguments'), 2) end
    for k in pairs(User_Globals) do print(k) end
end
dofile = nil
qv___cmpl = loadfile
loadfile = nil
do
    -- What runfile uses, taken now: a start-up file that replaces a global
    -- does not change how scripts run (batch mode runs its script with it).
    local find_a_path, compile, env, error, pcall, find = find_a_path, qv___cmpl, User_Globals, error, pcall,
        string.find
    function runfile(file, ...)
        local nfile = file or ''
        -- The refusal of a name as find_a_path words it, not at this line.
        local found, fullpath = pcall(find_a_path, nfile)
        if not found then error(fullpath, 0) end
        -- Said at the caller's line, as every command's refusal is.
        if fullpath == '' then error('File not found: ' .. nfile, 2) end
        -- The load message names the file and its line itself, but for a
        -- compiled chunk, which the text-only load refuses: that one is given
        -- the file's name.
        local chunk, why = compile(fullpath, 't', env)
        if not chunk then
            if find(why, '^attempt to load a ') then why = fullpath .. ': ' .. why end
            error(why, 0)
        end
        return chunk(...)
    end
end
)LUA";

}  // namespace

// The order matters: search paths before require, bound functions before the scripts that call
// them, and k_strict_globals after the start-up chain, since it removes the dofile that the chain
// uses.
void k_Interface::run_prelude() {
    lua_State* L = lua;
    // The Solver usertype, then the Matrix usertype and math.dft / math.idft.
    Undo_UI::Optimizer_System::register_optimizer_ui(L);
    Undo_UI::Matrix_System::register_matrix_ui(L);
    // Folder entry 0 is the program folder here.
    std::string folder = filesystem.working_folder().generic_string();
    // Without the trailing separator the patterns below get exactly one slash: /opt/app/ becomes
    // /opt/app and yields ;/opt/app/?.so.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();

    append_package_field(L, "cpath", ";" + folder + "/?.so");
    append_package_field(L, "cpath", ";" + folder + "/?.dll");
    // The module is searched for through the cpath just extended. It goes into a global because
    // the chdir chunk, run separately, uses it.
    run_chunk("lfs = require'lfs'");
    append_package_field(L, "path", ";" + folder + "/modules/?.lua");
    append_package_field(L, "path", ";" + folder + "/modules/?/init.lua");
    run_chunk("lfs.chdir(qv___approotpath)");

    // The lambdas capture this, so the interface object has to outlive every call Lua makes to
    // them.
    lua.bind("cd", [this](lua_State* L, const std::string& name) { cd(L, name); }, {"folder"});
    // The bound function only returns the text; the Lua lines listed with it write that text and a
    // newline.
    lua.bind_wrapped("qv___pwd", [this]() { return filesystem.pwd(); },
                     {"pwd", "", {"io.write(qv___pwd())", "io.write('\\n')"}});
    // Called without a folder, ls falls back to '.'.
    lua.bind_wrapped("qv___ls", [this](const std::string& name) { return filesystem.ls(name); },
                     {"ls", "pth", {"local a = pth or '.'", "io.write(qv___ls(a))", "io.write('\\n')"}});
    lua.bind("add_path", [this](const std::string& name) { filesystem.add_path(name); }, {"folder"});
    lua.bind("del_path", [this](const std::string& name) { filesystem.del_path(name); }, {"folder"});
    lua.bind_wrapped("qv___list_paths", [this]() { return filesystem.list_paths(); },
                     {"list_paths", "", {"io.write(qv___list_paths())", "io.write('\\n')"}});
    lua.bind("find_a_path", [this](const std::string& name) { return filesystem.find_a_path(name); }, {"name"});
    lua.bind("qualify_filename", [this](const std::string& name) { return filesystem.qualify_filename(name); },
             {"name"});

    // The start-up chain, in the global table.
    std::string chain = "add_path('./scripts')\nadd_path('./examples')\n";
    // All pieces go into one chunk, since f is a local that must still be visible to the dofile
    // line. An empty result from find_a_path means not found and stops the chunk with an error.
    chain += "local f = find_a_path('" + std::string(k_setup_script) + "')\n";
    chain += "if f == '' then error('Startup file(s) not found!') end\ndofile(f)\n";
    for (const char* s : k_further_scripts) chain += "dofile(find_a_path('" + std::string(s) + "'))\n";
    run_chunk(chain);

    // After the start-up scripts, which therefore cannot call it.
    lua.bind("blank", [this]() { blank(); });
    run_chunk(k_strict_globals);
    lua_getglobal(L, "runfile");
    // Holds the function value itself, so assigning another value to the global runfile later
    // leaves launcher unchanged.
    launcher = lua::Ref(L, -1);
    lua_pop(L, 1);
}
