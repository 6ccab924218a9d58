#include "base/console.hpp"

#include <cstdio>
#include <iostream>
#include <new>

#include <unistd.h>

std::atomic<std::int32_t> g_interrupt_flag{0};

namespace {
constexpr int k_version_major = 1;
constexpr int k_version_minor = 27;
constexpr int k_version_patch = 39;
constexpr std::size_t k_status_width = 80;
}  // namespace

k_Console::k_Console()
    : status_redraw(isatty(STDOUT_FILENO) == 1),
      version_text("Version: " + std::to_string(k_version_major) + "." +
                   std::to_string(k_version_minor) + "." + std::to_string(k_version_patch)) {}

void k_Console::print(const std::string& text) {
    if (status_pending) {
        std::cout << '\n';
        status_pending = false;
    }
    std::cout << text;
}

void k_Console::print_line(const std::string& text) {
    print(text);
    print("\n");
}

void k_Console::print_error(const std::string& text) {
    std::cout.flush();  // keep the two streams in order on a shared terminal
    if (status_pending) std::cerr << '\n';
    std::cerr << text << '\n';
}

void k_Console::print_status(const std::string& text) {
    std::string line = text.substr(0, k_status_width);
    if (!status_redraw) {
        held_status = std::move(line);
        return;
    }
    line.resize(k_status_width, ' ');
    std::cout << '\r' << line;
    std::cout.flush();
    status_pending = true;
}

void k_Console::end_status() {
    if (held_status.empty()) return;
    std::cout << held_status << '\n';
    held_status.clear();
}

void k_Console::set_numeric_precision(std::uint64_t n) {
    // A double carries at most 17 significant digits; more would only print noise
    // and a huge value would wrap the column width.
    if (n > 17) n = 17;
    numeric_precision = n;
    column_width = n + width_increment;
}

std::string k_Console::welcome_banner() const {
    const std::string blank79(79, ' ');
    const std::string indent(26, ' ');
    return blank79 + "\n" + indent + "Welcome to VIRELOTH\n" + indent + version_text + "\n" +
           blank79 + "\n" + blank79 + "\n";
}

bool k_Console::test_and_clear_interrupt() { return g_interrupt_flag.exchange(0) != 0; }

k_Console& console() {
    // Never destroyed: every other process-wide object may still print while it
    // is being destroyed at exit.
    static k_Console* instance = new k_Console();
    return *instance;
}

namespace {
// Build the console before anything else constructed at static-initialisation time.
[[maybe_unused]] const k_Console& g_console_init = console();
}  // namespace

void set_numeric_precision(std::uint64_t n) { console().set_numeric_precision(n); }
void set_list_all(bool on) { console().list_all = on; }
