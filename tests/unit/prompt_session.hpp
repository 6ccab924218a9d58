#pragma once
// Runs Lua text through the real application state, as the prompt runs a
// typed line, and returns what reached standard output and standard error.
//
//   Prompt_Session& vrl = prompt_session();        // one application object per test program
//   const auto r = vrl.run("set_zooms(1.5)");
//   EXPECT_EQ(r.error, "runtime error: [string \"set_zooms(1.5)\"]:1: set_zooms: argument 1 (count) ...");
//   EXPECT_EQ(r.out, "");
//
// `error` is the cleaned error text exactly as the prompt prints it (without
// the line break), `err` everything written to standard error (warnings too),
// `out` everything written to standard output (io.write, print, listings).
// The application is built on the installed program folder (build/bin), so the
// prelude, the start-up scripts, User_Globals and the strict globals are those
// of the program.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/interface.hpp"

#ifndef VRL_BIN_DIR
#error "VRL_BIN_DIR names the installed program folder"
#endif

struct Prompt_Result {
    std::string out;
    std::string err;
    std::string error;
};

namespace prompt_session_detail {

// Sends one file descriptor into a temporary file while it lives.
class Capture {
public:
    explicit Capture(int fd) : fd_(fd) {
        std::fflush(nullptr);
        file_ = std::tmpfile();
        if (file_ == nullptr) throw std::runtime_error("no temporary file");
        saved_ = ::dup(fd_);
        ::dup2(::fileno(file_), fd_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string finish() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        std::string text;
        std::rewind(file_);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }
    ~Capture() {
        if (saved_ >= 0) finish();
    }

private:
    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace prompt_session_detail

class Prompt_Session {
public:
    Prompt_Session() {
        static char name[] = "vireloth";
        char* argv[] = {name, nullptr};
        prompt_session_detail::Capture out(1);  // the banner-free start-up stays quiet
        app_ = std::make_unique<k_Interface>(1, argv, std::string(VRL_BIN_DIR) + "/vireloth");
        out.finish();
    }
    // One line, as the prompt runs it (it becomes the undo label).
    Prompt_Result run(const std::string& line) {
        Prompt_Result r;
        prompt_session_detail::Capture out(1);
        prompt_session_detail::Capture err(2);
        r.error = app_->run_line(line);
        r.err = err.finish();
        r.out = out.finish();
        return r;
    }
    k_Interface& app() { return *app_; }
    lua_State* state() { return app_->lua_state(); }

private:
    std::unique_ptr<k_Interface> app_;
};

// The test program's one application object, built on first use.
inline Prompt_Session& prompt_session() {
    static Prompt_Session* session = new Prompt_Session();
    return *session;
}
