#pragma once
// The single console: prompt, output and error printing, the status line and the
// settings shared by every listing.
#include <atomic>
#include <cstdint>
#include <string>

// Raised by the interrupt handler (Ctrl-C), read and cleared by long computations.
extern std::atomic<std::int32_t> g_interrupt_flag;

class k_Console {
public:
    k_Console();
    k_Console(const k_Console&) = delete;
    k_Console& operator=(const k_Console&) = delete;

    void print(const std::string& text);
    void print_line(const std::string& text);
    void print_error(const std::string& text);
    // The status line of a long computation. On a terminal each call redraws
    // it in place; elsewhere (a file, a pipe) only the last text is kept, and
    // end_status writes it once as a line of its own.
    void print_status(const std::string& text);
    void end_status();
    void set_numeric_precision(std::uint64_t n);
    std::string welcome_banner() const;
    bool test_and_clear_interrupt();

    std::string prompt = "VRL> ";
    std::uint64_t numeric_precision = 4;
    std::uint64_t width_increment = 5;
    std::uint64_t column_width = 12;
    bool list_all = true;
    bool status_pending = false;
    // Whether the status line is redrawn in place: standard output is a terminal.
    bool status_redraw;
    std::string held_status;
    std::string version_text;
};

// The process-wide console, built before every other process-wide object and
// destroyed after them.
k_Console& console();
#define g_console (console())

// Bound to Lua by the general command registration.
void set_numeric_precision(std::uint64_t n);
void set_list_all(bool on);
