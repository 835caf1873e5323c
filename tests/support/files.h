// Whole files read and written as bytes, and what a command writes, for the
// tests that look at what a program wrote or hand it what to read.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quire {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes as the whole file.
inline void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a shell command writes on standard output, and its exit status (-1
// when it could not be run or did not exit).
inline std::string CommandOutput(const std::string& command, int& status) {
  std::string out;
  status = -1;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int result = ::pclose(pipe);
  if (result != -1 && WIFEXITED(result)) status = WEXITSTATUS(result);
  return out;
}

// What a shell command writes on standard output, whatever its status.
inline std::string CommandOutput(const std::string& command) {
  int status = -1;
  return CommandOutput(command, status);
}

}  // namespace quire
