// The targets' table and the readers' places.
#include "targets.h"

#include <elf.h>

#include <algorithm>

namespace quire {

namespace fs = std::filesystem;

namespace {

constexpr ReaderTarget kKnown[] = {{"x86_64", EM_X86_64}, {"aarch64", EM_AARCH64}};

// The known targets, this machine's first, so that lists start with the
// default. A machine of another kind has its name and no ELF machine to
// check.
const std::vector<ReaderTarget>& Targets() {
  static const std::vector<ReaderTarget> targets = [] {
    const std::string_view own = QUIRE_OWN_TARGET;
    std::vector<ReaderTarget> list;
    for (const ReaderTarget& target : kKnown) {
      if (target.name == own) list.insert(list.begin(), target);
      else list.push_back(target);
    }
    if (list.front().name != own) list.insert(list.begin(), ReaderTarget{own, EM_NONE});
    return list;
  }();
  return targets;
}

}  // namespace

std::span<const ReaderTarget> ReaderTargets() { return Targets(); }

const ReaderTarget& OwnTarget() { return Targets().front(); }

const ReaderTarget* FindReaderTarget(std::string_view name) {
  for (const ReaderTarget& target : Targets()) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

std::string ListedWithOr(const std::vector<std::string>& words) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}

std::string TargetNames() {
  std::vector<std::string> names;
  for (const ReaderTarget& target : Targets()) names.emplace_back(target.name);
  return ListedWithOr(names);
}

std::optional<uint16_t> ElfMachine(std::span<const uint8_t> program) {
  if (program.size() < sizeof(Elf32_Ehdr) || !std::equal(program.begin(), program.begin() + SELFMAG, ELFMAG)) {
    return std::nullopt;
  }
  // e_machine sits at the same place in 32- and 64-bit headers, in the
  // file's own byte order.
  const uint8_t low = program[18], high = program[19];
  return program[EI_DATA] == ELFDATA2MSB ? static_cast<uint16_t>(low << 8 | high)
                                         : static_cast<uint16_t>(high << 8 | low);
}

std::string MachineName(uint16_t machine) {
  for (const ReaderTarget& target : kKnown) {
    if (target.machine == machine) return std::string(target.name);
  }
  return "machine " + std::to_string(machine);
}

// The machine's own reader: quire beside this program (the build folder, or
// the bin folder both are installed in), then the libexec and bin folders
// of the prefix it is installed in, reached from its own folder and then as
// configured. Another machine's: TARGET/quire in the same folders but bin.
std::vector<fs::path> ReaderCandidates(const ReaderTarget& target, const fs::path& self) {
  const bool own = &target == &OwnTarget();
  const fs::path reader = own ? fs::path("quire") : fs::path(target.name) / "quire";
  const fs::path libexec = fs::path(QUIRE_LIBEXEC_FROM_BIN) / "quire";
  std::vector<fs::path> candidates;
  if (!self.empty()) candidates = {self / reader, self / libexec / reader};
  candidates.push_back(fs::path(QUIRE_INSTALL_LIBEXECDIR) / "quire" / reader);
  if (own) candidates.push_back(fs::path(QUIRE_INSTALL_BINDIR) / "quire");
  std::vector<fs::path> distinct;
  for (const fs::path& candidate : candidates) {
    const fs::path path = candidate.lexically_normal();
    if (std::find(distinct.begin(), distinct.end(), path) == distinct.end()) distinct.push_back(path);
  }
  return distinct;
}

std::optional<fs::path> FindReader(const ReaderTarget& target, const fs::path& self) {
  for (const fs::path& candidate : ReaderCandidates(target, self)) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace quire
