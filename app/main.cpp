/*
 * Prints the banner, registers the exit clean-up, runs the application object inside a try block,
 * and turns its result or an exception into the process exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/console.hpp"
#include "app/interface.hpp"

int main(int argc, char** argv) {
    configure_allocator();
    if (argc < 1) {
        std::cout << "Need argv[0] to establish folder path!";
        return 1;
    }
    console().print_line(console().welcome_banner());
    if (std::atexit(at_exit_cleanup) != 0) {
        console().print_error("Error registering at_exit_cleanup function!");
        return 1;
    }
    int code = 0;
    try {
        // The app is destroyed on leaving this block, so before at_exit_cleanup runs.
        k_Interface app(argc, argv);
        code = app.run();
    } catch (const std::exception& e) {
        std::string text = e.what();
        k_Interface::clean_error_text(text);
        console().print_error(text);
        return 1;
    } catch (...) {
        console().print_error("Unknown exception!");
        return 1;
    }
    if (standard_output_lost()) return 1;
    return code;
}
