// The machines quire-bind makes readers for, and where the reader for each
// is found: the machine's own beside quire-bind or in the prefix's libexec
// and bin folders, another machine's in libexec/quire/TARGET (TARGET/quire
// in the build folder). A machine is named as the kernel names it (uname -m)
// and known in a program by its ELF header's machine field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

struct ReaderTarget {
  std::string_view name;  // "x86_64", "aarch64"
  uint16_t machine;       // the ELF e_machine of its programs; EM_NONE: not known
};

// Every target, this machine's first.
std::span<const ReaderTarget> ReaderTargets();
// The machine quire-bind itself was built for.
const ReaderTarget& OwnTarget();
// The target of that name, or none.
const ReaderTarget* FindReaderTarget(std::string_view name);
// "a, b or c": words for a message.
std::string ListedWithOr(const std::vector<std::string>& words);
// "x86_64 or aarch64": the names, for messages.
std::string TargetNames();

// The ELF machine of a program's bytes, or none when they are no ELF file.
std::optional<uint16_t> ElfMachine(std::span<const uint8_t> program);
// The name of an ELF machine: a target's name, else "machine N".
std::string MachineName(uint16_t machine);

// Where the reader for target may be, most wanted first, for a quire-bind in
// the folder self (distinct paths only; with no folder, the configured ones).
std::vector<std::filesystem::path> ReaderCandidates(const ReaderTarget& target,
                                                    const std::filesystem::path& self);
// The first candidate that is a file, or none.
std::optional<std::filesystem::path> FindReader(const ReaderTarget& target, const std::filesystem::path& self);

}  // namespace quire
