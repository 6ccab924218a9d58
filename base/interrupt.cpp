#include "base/interrupt.hpp"

#include <csignal>

#include "base/console.hpp"

namespace {
extern "C" void on_interrupt(int) { g_interrupt_flag.store(1); }
}  // namespace

bool install_ctrl_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // a read interrupted by the signal is resumed
    return sigaction(SIGINT, &sa, nullptr) == 0;
}
