// The real terminal's one record, shared by the files of this library (in
// namespace tty) and used by no other: what was taken over (takeover.cpp), what the terminal
// can do (capabilities.cpp), the signals (signals.cpp), the input and keys
// (input.cpp), and what the terminal shows (display.cpp). Also the few
// procedures all of them use.
#pragma once

#include <signal.h>
#include <termios.h>
#include <time.h>

#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "terminal/keys.h"
#include "terminal/present.h"

namespace quire::tty {

inline constexpr int kMinRows = 24;
inline constexpr int kMaxRows = 255;  // the grid's most rows; a taller terminal leaves the rest blank

// A run of input bytes read at one time.
struct Arrival {
  size_t size;
  timespec at;
};

struct Terminal {
  bool started = false;
  int height = 0, width = 0;        // the terminal's size
  termios savedModes{};            // the terminal's modes before the start
  bool modesSaved = false;
  bool alternateScreen = false;    // the terminal keeps the shell's screen for us
  int signalPipe[2] = {-1, -1};
  Presenter presenter;             // what the terminal shows, and how to change it
  std::string output;              // room for a present's bytes, kept between presents
  bool repaint = true;             // the terminal's contents are unknown
  int colours = 0;                 // 0 monochrome, 8 or 16
  KeyTable keys;                   // sequences the terminal sends
  std::string pending;             // input bytes not yet decoded (as UTF-8)
  std::deque<Arrival> arrivals;    // when each run of pending came
  mbstate_t inputState{};          // a character of the locale's set cut between reads
  bool utf8 = true;                // the locale's character set is UTF-8
  bool latin1 = false;             // it is ISO-8859-1, which the C library cannot read (musl)
  int gridRows = 0;                // the rows the screen layer was last given
  bool resizePending = false;      // gridRows changed; the screen layer has not followed yet
  bool tooSmall = false;           // below 80 x 24: the notice shows instead of the grid
  // Polling for keys (KeyWaiting) since the last present: since when, and
  // when it last looked at the terminal.
  bool polling = false;
  timespec pollingSince{}, lastLook{};
  std::string resetText;           // written by the fatal-signal path
  std::string pasteOn, pasteOff;   // marking of pasted text, when terminfo names it
  void (*takeBack)(void*) = nullptr;  // what the program takes back when it ends mid-command
  void* takeBackContext = nullptr;
  // An ending signal that has come (set by the handler too, so that a write
  // the terminal holds up, under Ctrl-S, sees it), and the way out taken:
  // the terminal's output is then never waited for long.
  volatile sig_atomic_t endingSignal = 0;
  bool leaving = false;
  struct sigaction savedActions[NSIG];
};

extern Terminal terminal;

// --- capabilities.cpp

// The terminfo string cap, or empty.
std::string Cap(const char* name);
// The bytes that send a terminfo string, its padding worked out by terminfo:
// "$<2>" is a delay, not text.
std::string CapBytes(const char* name);
// A character in the locale's character set (not UTF-8), by the C library;
// empty where the set lacks it.
std::string InLocale(char32_t ch);
// Loads the locale's character set and notes whether it is UTF-8.
void UseLocale();
// Reads the terminal's description for TERM; false with the reason.
// FreeCapabilities undoes it.
bool LoadCapabilities(std::string& error);
void FreeCapabilities();
// Whether the description can place the cursor; false with the reason.
bool CanPlaceCursor(std::string& error);
// What the description says: colours (none under NO_COLOR), the paste
// marks, the keys, the reset for the fatal-signal path, the presenter's strings.
void LearnCapabilities();

// --- display.cpp

// Writes all of bytes to the terminal. While the terminal holds them up
// (Ctrl-S, a terminal that reads nothing) an ending signal still ends the
// program; on the way out a held terminal is waited for briefly only.
void Send(const std::string& bytes);
// Sends what changed in the grid since the last present, in one write.
void PresentNow(const Screen& screen);
void Present(void*, const Screen& screen);
// Learns the terminal's size after a resize or a return from suspension.
void NoteSize();
// The notice that stands while the window is below 80 x 24.
void ShowSizeNotice();
bool TakeResize(void*, int& rows);

// --- takeover.cpp

// The reader's modes, the alternate screen, the scroll region and the
// keypad, and the way back; Suspend leaves and enters again.
void EnterReader();
void LeaveReader();

// --- signals.cpp

// The pipe the handlers write into; false with the reason.
bool OpenSignalPipe(std::string& error);
void CloseSignalPipe();
// Every signal the reader handles, ignores or dies of, each with its
// handler; and the saved ones back.
void InstallSignals();
void RestoreSignals();
// Handles the signals that have come in through the pipe.
void DrainSignals(const Screen& screen);
// Takes back what a command half did, gives the terminal back and ends the
// program by the signal.
[[noreturn]] void EndBySignal(int number);
// The terminal has gone: what can be given back is, and the program ends.
[[noreturn]] void LoseTerminal(const char* reason);

// --- input.cpp

Key ReadTerminalKey(void*, const Screen& screen);
bool TerminalKeyWaiting(void*, const Screen& screen);
int PauseTerminal(void*, const Screen& screen, int milliseconds);
Awaited AwaitTerminalInput(void*, const Screen& screen, int fd);
void Bell(void*);

// --- time

void Now(timespec& t);
long MillisecondsSince(const timespec& then);

}  // namespace quire::tty
