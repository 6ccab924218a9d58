#pragma once
// Ctrl-C at the console only raises the interrupt flag (g_interrupt_flag); the
// program goes on and a read at the prompt continues. Long computations poll
// the flag through k_Console::test_and_clear_interrupt.
bool install_ctrl_handler();
