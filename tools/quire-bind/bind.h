// Turning a marked-up UTF-8 text into a manuscript.
//
// Markup: a line that begins with one of these directives sets a header field
// and is not part of the text:
//   @title TEXT          the title (30 characters)
//   @margin N            blank columns before every line, 0..80
//   @scheme N            colour scheme 0..18
//   @menu-colours N      section menu colours 1..3
//   @menu-header TEXT    a line above the section menu (up to 3, 40 characters)
//   @info TEXT           a line of the info box (up to 10, 58 characters)
//   @output WHAT         allowed output: none, print, file or both
//   @section NAME        the next text line begins a section (up to 56, 40 characters)
// A line that begins with "@@" is text beginning with one "@". Inside text,
// {b} {/b}, {i} {/i} and {u} {/u} switch bold, italic and underline on and
// off; a backslash before one of them writes it as it stands. A tab moves to
// the next multiple of eight columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manuscript/manuscript.h"

namespace quire {

// A warning or an error, with the place it refers to (1-based; 0 when the
// message is about the whole file).
struct Diagnostic {
  bool error = true;
  int line = 0;
  int column = 0;
  std::string message;
};

// Builds a manuscript from source. The title defaults to `defaultTitle`.
// Gives false when any diagnostic is an error.
bool BindSource(std::string_view source, std::string_view defaultTitle, Manuscript& out,
                std::vector<Diagnostic>& diagnostics);

// "file:line:col: error: message" (or "warning:"), as compilers write them.
std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic);

}  // namespace quire
