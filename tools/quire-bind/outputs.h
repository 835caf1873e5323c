// The files a run writes, all or none: each to a temporary file beside it
// first, renamed into place only when all of them were written. No output
// may be a file the run reads (the source, the reader), whatever path or
// link names it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quire {

// One file to write.
struct Output {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
  bool executable = false;
  std::string temporary{};  // set once the temporary file exists
};

// A file that the run reads, known by device and inode: an output that is
// the same file, through whatever path or link, would destroy it.
struct Input {
  dev_t device = 0;
  ino_t inode = 0;
  std::string what;  // "the source", "the reader", ...
};

// Adds the file at path (links followed) to the inputs, when it exists.
void NoteInput(std::vector<Input>& inputs, const std::string& path, std::string what);

// Adds standard input, when it is a file that an output could replace.
void NoteStandardInput(std::vector<Input>& inputs);

// An output that is one of the inputs, two outputs that name one file, or
// an output that is a directory or no regular file would destroy a file or
// fail only at the renames, after some outputs are in place: refused before
// anything is written.
bool CheckOutputs(const std::vector<std::filesystem::path>& paths, const std::vector<Input>& inputs);

// Writes every output or, on any failure, none.
bool WriteAll(std::vector<Output> outputs);

}  // namespace quire
