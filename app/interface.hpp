#pragma once
// The application object: search folders, the Lua state, start-up, the prompt
// loop and batch mode.
#include <istream>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "app/file_system.hpp"
#include "lua/lua_binding.hpp"
#include "core/undo_stack.hpp"

class k_Interface {
public:
    k_Interface(int argc, char** argv);
    // With the program's path given (the tests run the installed program folder).
    k_Interface(int argc, char** argv, const std::string& program_path);
    k_Interface(const k_Interface&) = delete;
    k_Interface& operator=(const k_Interface&) = delete;

    int run();
    // Runs one line as the prompt does (the undo label, User_Globals, the error
    // cleaned and printed on standard error); returns the printed error text.
    std::string run_line(const std::string& line);
    // Batch mode: runs the script (arg[0]) with the further arguments through
    // the runfile of the prelude, taken before the start-up file ran, so that
    // nothing that file does to the globals reaches the launch; the undo label
    // is batch_command(). Returns the exit status: the script's integer
    // result, 0 without one, 1 when it failed or its result is no status.
    std::int32_t run_batch();
    // Changes the working folder and the process's current directory; L is the
    // calling thread (a coroutine's when called from one).
    void cd(const std::string& name);
    void cd(lua_State* L, const std::string& name);
    // The Lua command blank: the default system of a fresh start, undoably
    // (commands/blank_system.hpp); the start-up builds its system the same way.
    void blank() const;

    std::string batch_command() const;
    static void clean_error_text(std::string& text);

    lua::State& lua_state() { return lua; }
    bool is_interactive() const { return interactive; }

private:
    void set_arguments(int argc, char** argv);
    void reset_default_system();
    void open_lua_libraries();
    void register_lua_api();
    void run_prelude();
    void run_user_setup();
    // Runs one Lua chunk named after its own text; results are left on the stack.
    int run_chunk(const std::string& code);
    // Runs what run() pushes and calls (returning its number of results) with
    // the undo label, the error cleaned and printed; in batch mode the first
    // result is the exit status.
    template <class Run> std::string run_labelled(const std::string& label, bool batch, std::int32_t& exit_code,
                                                  Run&& run);

    k_FileSystem filesystem;
    k_Console* console_ptr;
    k_UndoStack* undo_stack;
    lua::State lua;
    lua::Ref launcher;  // runfile as the prelude made it
    std::vector<std::string> script_args;  // the script and its arguments, in batch mode
    bool interactive = true;
    std::int32_t arg_count = 0;
    std::string root_path;
    std::string setup_name = "user_setup";
};

// One line typed at the prompt, without its line end (LF or CRLF) and, when it
// is the first line of the input, without a UTF-8 byte-order mark. False at the
// end of the input.
bool read_input_line(std::istream& in, std::string& line, bool at_input_start);

// The program's own path, from the executable itself; argv0 when that fails.
std::string own_program_path(const char* argv0);

// True once the process-wide model has been built (before main).
bool process_objects_built();

// Large matrices, transforms and ray lists are allocated and freed over and over:
// serve them from the heap instead of a fresh mapping each time.
void configure_allocator();

// Run at process exit, after the application object is gone: empties the
// process-wide model before the process-wide objects are destroyed. A run
// that ends through os.exit with its output lost ends with status 1 here.
void at_exit_cleanup();

// Flushes standard output and tells whether anything written to it was lost
// (closed, a full disk); the first time, says so in one line on standard
// error ("vireloth: write error: No space left on device").
bool standard_output_lost();
