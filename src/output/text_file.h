// Text files as the save command writes them on this platform: the name
// typed in the input field turned into a path, the existence test, and an
// output file written through a 1024-byte buffer. A confirmed overwrite of
// a regular file is written beside it and put in its place only when it is
// complete, so a failure or a cancel part-way leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire {

inline constexpr size_t kOutputBufferSize = 1024;

// One file being written. Plain data; the procedures below own the steps.
struct OutputFile {
  int fd = -1;
  std::string path;        // the file the bytes go to
  std::string replaces;    // the file it takes the place of when complete; empty: none
  bool removable = false;  // a regular file of ours: a cancel deletes it
  bool failed = false;     // a write has failed
  size_t used = 0;         // bytes waiting in buffer
  char buffer[kOutputBufferSize];
};

// The path for a name typed as code page 437 characters: the same name in
// UTF-8, with a leading "~/" standing for the home directory. Nothing else
// is expanded.
std::string OutputPath(std::string_view typedName);
// True when something other than a folder has this path.
bool FileExists(const std::string& path);
// Opens path for writing, emptying what is there; overwrite tells that the
// person confirmed replacing an existing file. False when it cannot be
// created (a missing or closed folder, a folder's name, a read-only file).
bool CreateOutputFile(OutputFile& file, const std::string& path, bool overwrite);
// Adds bytes through the buffer; false once any write has failed.
bool WriteOutput(OutputFile& file, std::string_view bytes);
// Writes what the buffer holds and closes the file; a complete replacement
// takes the old file's place, a failed one is removed and the old file
// stays. False when any write, the flush or the close failed.
bool CloseOutputFile(OutputFile& file);
// Closes the file and deletes what was written (a cancelled save); the file
// a replacement was meant for stays as it was.
void DiscardOutputFile(OutputFile& file);

}  // namespace quire
