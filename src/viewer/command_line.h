// The reader's command line, before the manuscript or the terminal is
// touched: --help and --version; in the plain reader (no manuscript
// appended) the texts to open (files, '-' or a pipe on standard input),
// which the binder beside it binds in memory and shows; the keys taken from
// the terminal when standard input is not one.
//
// A colour number wins over a file of the same name: `quire 5` is scheme 5,
// and so is the 5 of `quire 5 FILE`, which shows FILE in it. A bound reader
// takes a colour number only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quire {

// --help, -h or --version as the one parameter, answered on standard
// output: the exit status. A bound reader's help is its own usage, under
// the name it was started by (`program`).
std::optional<int> AnswerInformation(std::span<const std::string_view> parameters, bool bound,
                                     std::string_view program);

// The plain reader's texts: opens them through the binder (this returns
// only when that cannot be run, with 1) or refuses them with a message
// (1, or 2 for an unknown option); nullopt when the parameters name no
// text (none, or a colour number) and standard input is a terminal.
std::optional<int> OpenTexts(std::span<const std::string_view> parameters);

// Makes the terminal itself standard input when standard input is not a
// terminal but standard output is (a reader started at the end of a pipe),
// so that its keys come from the person.
void TakeKeysFromTerminal();

// Writes "quire: " and text to standard error, its control bytes escaped,
// so that a name from the command line or a file cannot act on the terminal.
void SayProblem(std::string_view text);

}  // namespace quire
