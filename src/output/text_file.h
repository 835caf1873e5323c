// Text files as the save command writes them on this platform: the name
// typed in the input field turned into a path, the existence test, and an
// output file written through a 1024-byte buffer. The old file is never
// lost: a confirmed overwrite of a regular file is written beside it and
// put in its place only when it is complete; where no file can be made
// beside it, or the folder would refuse the rename, it is written in place
// with a copy of its old content kept (in memory, or in the temporary
// folder), which goes back on any failure or cancel. A new file is created
// exclusively, never through a link; a link in a shared (sticky, world-
// writable) folder is followed only when it is the user's or the folder
// owner's, as the kernel's own protection has it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quire {

inline constexpr size_t kOutputBufferSize = 1024;

// The old content of a file written over in place: in memory, or in an
// unnamed file of the temporary folder when it is large.
struct KeptCopy {
  bool kept = false;
  off_t size = 0;     // the old file's length
  std::string bytes;  // the content, when in memory
  int fd = -1;        // the file that holds it, when not
};

// Asked while a pipe or a device takes nothing: true cancels the save.
struct HeldWrite {
  bool (*cancel)(void* context) = nullptr;
  void* context = nullptr;
};

// One file being written. Plain data; the procedures below own the steps.
struct OutputFile {
  int fd = -1;
  std::string path;        // the file the bytes go to
  std::string replaces;    // the file it takes the place of when complete; empty: none
  bool removable = false;  // a file this save created: a cancel deletes it
  bool failed = false;     // a write has failed
  bool cancelled = false;  // the held write was cancelled
  KeptCopy old;            // an existing file written in place
  off_t offset = 0;        // bytes written to fd so far
  off_t reach = 0;         // the furthest a write was tried: what a put-back must cover
  HeldWrite held;
  size_t used = 0;         // bytes waiting in buffer
  char buffer[kOutputBufferSize];
};

// Why a file could not be created, where "Cannot create NAME" needs more.
inline constexpr std::string_view kForeignLink = "a link owned by another user";

// The path for a typed name, of code page 437 characters (utf8 false: the
// same name in UTF-8) or UTF-8, with a leading "~/" standing for the home
// directory. Nothing else is expanded.
std::string OutputPath(std::string_view typedName, bool utf8 = false);
// True when something other than a folder has this path.
bool FileExists(const std::string& path);
// Opens path for writing; overwrite tells that the person confirmed
// replacing an existing file. False when it cannot be created (a missing or
// closed folder, a folder's name, a read-only file, an old content that
// cannot be kept); why then holds a reason to add to the message, or is empty.
bool CreateOutputFile(OutputFile& file, const std::string& path, bool overwrite, std::string& why);
// Adds bytes through the buffer; false once any write has failed or the
// held write was cancelled.
bool WriteOutput(OutputFile& file, std::string_view bytes);
// Writes what the buffer holds and closes the file; a complete replacement
// takes the old file's place, a failed one is removed or put back and the
// old file stays. False when any write, the flush or the close failed.
bool CloseOutputFile(OutputFile& file);
// Closes the file and takes back what was written (a cancelled save): a new
// file is deleted, an old one stays or gets its content back; no name that
// was there before the save goes.
void DiscardOutputFile(OutputFile& file);

}  // namespace quire
