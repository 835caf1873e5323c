// Save to file: T asks the range and a file name (the last one offered),
// asks before overwriting, and writes the lines as the reader sees them,
// margin included, with "<" and ">" for the style codes and the classic
// kind's hidden '~' left out; a Unicode manuscript's lines go whole, '~'
// and all. Esc between lines cancels and deletes the file. Lines are
// counted from 1.
#pragma once

#include <string>

#include "output/text_file.h"
#include "viewer/viewer.h"

namespace quire {

// What the save command keeps: the name for the next time, and the file
// while it is being written.
struct SaveFileState {
  // The name last entered at "Filename to send to: ", offered the next time;
  // empty at start-up.
  std::string outputFileName;
  OutputFile* writing = nullptr;  // set while a file is half written
};

// The T command.
void SendToFile(Viewer& viewer, SaveFileState& save);
// Deletes the file being written, if any: the program ends in the middle of
// the save (a signal that ends it, a terminal that has gone).
void TakeBackSave(SaveFileState& save);

}  // namespace quire
