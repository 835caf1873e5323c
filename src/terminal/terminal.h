// The real terminal: presents the screen grid through terminfo and turns
// what the terminal sends into PC key codes. Start and stop are a pair
// (takeover.cpp): every change StartTerminal makes, StopTerminal undoes in
// reverse, also on the way out after a signal; stopping twice is harmless.
// The rest by job: capabilities.cpp (terminfo and the locale), display.cpp
// (presenting, the size), input.cpp (bytes to keys), signals.cpp.
#pragma once

#include <string>

#include "screen/screen.h"

namespace quire {

// Checks that standard input and output are a terminal of at least 80
// columns and 24 rows, takes it over (alternate screen, keys unbuffered, no
// echo), and gives the screen its rows, display kind and the terminal
// device. On failure gives false and a message; nothing has been drawn.
bool StartTerminal(Screen& screen, std::string& error);
// Gives the terminal back as it was.
void StopTerminal();
// What to take back when the program ends in the middle of a command (a
// signal that ends it, a terminal that has gone), before the terminal is
// given back: a file half written.
void WhenCutShort(void (*takeBack)(void* context), void* context);

}  // namespace quire
