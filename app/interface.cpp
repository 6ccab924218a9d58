#include "app/interface.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ranges>
#include <thread>

#include "base/exceptions.hpp"
#include "base/interrupt.hpp"
#include "base/listing_stream.hpp"
#include "commands/blank_system.hpp"
#include "commands/registration.hpp"
#include "commands/system_parts.hpp"
#include "core/observer.hpp"
#include "core/worker_threads.hpp"
#include "surfaces/seq_surf_list.hpp"

std::string own_program_path(const char* argv0) {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !p.empty()) return p.string();
    return argv0 ? argv0 : "";
}

k_Interface::k_Interface(int argc, char** argv)
    : k_Interface(argc, argv, own_program_path(argc > 0 ? argv[0] : nullptr)) {}

k_Interface::k_Interface(int argc, char** argv, const std::string& program_path)
    : filesystem(program_path), console_ptr(&console()), undo_stack(g_undo_stack) {
    if (!filesystem.valid()) throw APPception("Cannot establish the program folder!");
    if (!process_objects_built()) throw APPception("The system model is not built!");
    set_arguments(argc, argv);
    install_ctrl_handler();
    reset_default_system();
    open_lua_libraries();
    register_lua_api();
    run_prelude();
    set_worker_threads(0);
    cd(filesystem.launch().generic_string());
    run_user_setup();
}

void k_Interface::set_arguments(int argc, char** argv) {
    root_path = filesystem.working_folder().generic_string();
    lua.set_global("qv___approotpath", root_path);

    // The first argument is always kept; options ('-...') and empty arguments
    // after it are dropped.
    std::vector<std::string> kept;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        if (i == 0 || (!a.empty() && a.front() != '-')) kept.push_back(a);
    }
    arg_count = static_cast<std::int32_t>(kept.size());

    lua_State* L = lua;
    const lua::Table args = lua::Table::create(L, static_cast<int>(kept.size()), 1);
    if (kept.size() > 1) {
        interactive = false;
        script_args.assign(kept.begin() + 1, kept.end());
        args.raw_set(-1, filesystem.program());
        for (std::size_t i = 1; i < kept.size(); ++i) args.raw_set(static_cast<lua_Integer>(i - 1), kept[i]);
    } else {
        args.raw_set(0, filesystem.program());
    }
    lua_setglobal(L, "arg");  // pops args
}

void k_Interface::reset_default_system() {
    g_glb_surf_refs.register_surf_list(g_nseq_surf_list);
    g_glb_surf_refs.register_surf_list(g_seq_surf_list);
    // The path of blank: from here on the reference rays follow the system.
    Undo_UI::aux_blank_system();
}

void k_Interface::blank() const { Undo_UI::blank_system(); }

void k_Interface::open_lua_libraries() {
    lua.open_library(LUA_GNAME, luaopen_base);
    lua.open_library(LUA_MATHLIBNAME, luaopen_math);
    lua.open_library(LUA_COLIBNAME, luaopen_coroutine);
    lua.open_library(LUA_IOLIBNAME, luaopen_io);
    lua.open_library(LUA_OSLIBNAME, luaopen_os);
    lua.open_library(LUA_LOADLIBNAME, luaopen_package);
    lua.open_library(LUA_STRLIBNAME, luaopen_string);
    lua.open_library(LUA_TABLIBNAME, luaopen_table);
    lua.open_library(LUA_UTF8LIBNAME, luaopen_utf8);
    lua.open_library(LUA_DBLIBNAME, luaopen_debug);
}

void k_Interface::register_lua_api() {
    // The command registrars, in the order of commands/registration.hpp.
    register_general_api(lua);
    register_zoom_api(lua);
    register_undo_api(lua);
    register_surface_api(lua);
    register_denizen_api(lua);
    register_wavelength_field_api(lua);
    register_glass_api(lua);
    register_film_api(lua);
    register_ray_api(lua);
    register_cost_api(lua);
    register_script_query_api(lua);
    register_utility_api(lua);
}

int k_Interface::run_chunk(const std::string& code) { return lua.safe_script(code); }

void k_Interface::cd(const std::string& name) { cd(lua, name); }

void k_Interface::cd(lua_State* L, const std::string& name) {
    const std::filesystem::path before = filesystem.working_folder();
    filesystem.set_working_folder(name);
    // Move the process there too, through lfs, on the calling thread. The
    // lookup and the call run protected, so no Lua error is in flight below; a
    // refused change leaves the working folder as it was.
    bool moved = false;
    std::string why;
    const std::string target = filesystem.pwd();
    try {
        lua::protect(L, [&](lua_State* S) {
            lua_getglobal(S, "lfs");
            if (lua_type(S, -1) != LUA_TTABLE) throw APPception("lfs is not loaded!");
            lua_getfield(S, -1, "chdir");
            lua::push(S, target);
            lua_call(S, 1, 2);
            moved = lua_toboolean(S, -2) != 0;
            if (!moved && lua_type(S, -1) == LUA_TSTRING) why = lua_tostring(S, -1);
        });
    } catch (...) {
        filesystem.restore_working_folder(before);
        throw;
    }
    if (!moved) {
        filesystem.restore_working_folder(before);
        throw APPception(name + " : Cannot change folder!" + (why.empty() ? "" : " (" + why + ")"));
    }
}

void k_Interface::run_user_setup() {
    try {
        const std::string file = filesystem.find_a_path(setup_name);
        if (file.empty()) return;
        // Lua does not check compiled chunks: a corrupt one could crash the
        // program, so the start-up file is read as text only.
        std::FILE* f = std::fopen(file.c_str(), "rb");
        const int first = f ? std::fgetc(f) : EOF;
        if (f) std::fclose(f);
        if (first == LUA_SIGNATURE[0]) {
            console_ptr->print_error(setup_name + " : A compiled start-up file is refused, it must be Lua text!");
            throw lua::Error("compiled start-up file");
        }
        lua_State* L = lua;
        const int top = lua_gettop(L);
        const int status = luaL_loadfilex(L, file.c_str(), "t");
        if (status != LUA_OK) {
            lua_settop(L, top);
            throw lua::Error("load failed");
        }
        lua::protected_call(L, 0, 0);  // pops what it pushed, also when it throws
        lua_settop(L, top);
    } catch (const std::exception&) {
        console_ptr->print_error(setup_name + " : The startup sequence had failures!");
    }
}

std::string k_Interface::batch_command() const {
    // The arguments are spread by table.unpack: a call that named each of them
    // would need a register per argument, which Lua caps at about 250.
    const std::int32_t n = arg_count - 2;
    if (n <= 0) return "runfile(arg[0])";
    return "runfile(arg[0], table.unpack(arg, 1, " + std::to_string(n) + "))";
}

namespace {

// Removes every occurrence of what, searching again from the start after each
// removal, in one pass: the text is copied while a removal happens as soon as
// the copy ends with what (for a pattern of fixed length the occurrence that
// ends first is the one that starts first). keep is the length of a leading
// part of what that stays (only the rest is removed).
void remove_repeatedly(std::string& text, const std::string& what, std::size_t keep = 0) {
    if (what.empty() || text.size() < what.size()) return;
    std::string out;
    out.reserve(text.size());
    const std::size_t m = what.size();
    for (const char c : text) {
        out.push_back(c);
        if (c == what.back() && out.size() >= m && out.compare(out.size() - m, m, what) == 0)
            out.resize(out.size() - (m - keep));
    }
    text.swap(out);
}

}  // namespace

void k_Interface::clean_error_text(std::string& text) {
    // The first traceback line, when it is the native's own "[C]:" line.
    const std::string tb = "stack traceback:\n";
    const auto t = text.find(tb);
    if (t != std::string::npos) {
        const auto begin = t + tb.size();
        const auto end = text.find('\n', begin);
        if (end != std::string::npos && text.compare(begin, 5, "\t[C]:") == 0)
            text.erase(begin, end + 1 - begin);
    }
    remove_repeatedly(text, "_ENV = User_Globals; ");
    // Library functions named by the traceback ("function 'base.print'").
    remove_repeatedly(text, "function 'base.", std::string("function '").size());
    remove_repeatedly(text, "qv___");
}

std::string k_Interface::run_line(const std::string& line) {
    std::int32_t ignored = 0;
    return run_labelled(line, false, ignored, [&] { return run_chunk("_ENV = User_Globals; " + line); });
}

std::int32_t k_Interface::run_batch() {
    std::int32_t exit_code = 0;
    run_labelled(batch_command(), true, exit_code, [&] {
        lua_State* L = lua;
        const int top = lua_gettop(L);
        lua::detail::ensure_stack(L, static_cast<int>(script_args.size()) + 2);
        launcher.push(L);
        for (const std::string& a : script_args) lua::push(L, a);
        lua::protected_call(L, static_cast<int>(script_args.size()), LUA_MULTRET);
        return lua_gettop(L) - top;
    });
    return exit_code;
}

template <class Run>
std::string k_Interface::run_labelled(const std::string& label, bool batch, std::int32_t& exit_code, Run&& run) {
    std::string error_text;
    undo_stack->command_text = label;  // the label of every undo record the run makes
    lua_State* L = lua;
    const int top = lua_gettop(L);
    try {
        const int n = run();
        if (batch && n > 0 && lua_type(L, top + 1) != LUA_TNIL) {
            // An integer as every count is read (2.0 is 2); an exit status is 8
            // bits: 256 would report success. A text, a boolean or a table is
            // no status, never a silent success.
            const bool integral = lua_type(L, top + 1) == LUA_TNUMBER && lua::detail::is_integral(L, top + 1);
            const lua_Integer v = integral ? lua_tointegerx(L, top + 1, nullptr) : -1;
            if (0 <= v && v <= 255) {
                exit_code = static_cast<std::int32_t>(v);
            } else {
                error_text = "Script result " + lua::detail::describe_value(L, top + 1) +
                             " is not an exit status (0 to 255)!";
                exit_code = 1;
            }
        }
    } catch (const std::exception& e) {
        error_text = e.what();
        if (batch) exit_code = 1;  // the script failed
    } catch (...) {
        error_text = "Unknown exception!";
        if (batch) exit_code = 1;
    }
    lua_settop(L, top);
    if (!error_text.empty()) {
        clean_error_text(error_text);
        console_ptr->print_error(error_text);
    }
    return error_text;
}

bool read_input_line(std::istream& in, std::string& line, bool at_input_start) {
    if (!std::getline(in, line)) return false;
    // A line of a file with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The UTF-8 byte-order mark an editor puts first in a file, skipped as
    // Lua's file loader skips it in a script.
    static const std::string bom = "\xEF\xBB\xBF";
    if (at_input_start && line.compare(0, bom.size(), bom) == 0) line.erase(0, bom.size());
    return true;
}

int k_Interface::run() {
    const std::string prompt = console_ptr->prompt;
    for (bool at_input_start = true;; at_input_start = false) {
        std::string line;
        console_ptr->print(prompt);
        if (!interactive) return run_batch();
        if (!read_input_line(std::cin, line, at_input_start)) return 0;  // end of input ends the session
        if (to_upper(line) == "EXIT") return 0;
        if (line == "qv___test") continue;
        run_line(line);
    }
}

void configure_allocator() {
    // Page faults of fresh mappings otherwise dominate a 1024x1024 transform.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

bool standard_output_lost() {
    static bool reported = false;
    // The reason is that of the last write, which holds what the run left
    // unwritten; a closed output has none left to write and says so.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    int error = errno;
    if (error == 0 && fcntl(STDOUT_FILENO, F_GETFL) == -1) error = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return false;
    if (!reported) {
        reported = true;
        std::cerr << "vireloth: write error" << (error != 0 ? std::string(": ") + std::strerror(error) : "")
                  << std::endl;
    }
    return true;
}

void at_exit_cleanup() {
    // Every publisher withdraws first, so emptying the parts reaches no subscriber.
    unpublish_all();
    // Each part's clean-up, the dependants first; a failure is printed and the
    // next one runs.
    for (const System_Parts::Part& p : System_Parts::parts() | std::views::reverse) {
        if (!p.clear) continue;
        try {
            p.clear();
        } catch (const std::exception& e) {
            console().print_error(e.what());
        }
    }
    // After main's return it has been reported already; after os.exit not.
    if (standard_output_lost()) std::_Exit(1);
}
