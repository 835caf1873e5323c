// Key decoding. Escape sequences are matched against the table, longest
// first; an unknown CSI or SS3 sequence is swallowed whole as a key that
// nothing uses, so that its bytes never arrive as typed characters.
#include "terminal/keys.h"

#include <algorithm>
#include <cstring>

#include "screen/charset.h"
#include "screen/keyboard.h"

namespace quire {

namespace {

constexpr char kEscChar = 27;

// PC scan codes.
constexpr uint8_t kF1 = 59, kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr uint8_t kF11 = 133, kF12 = 134, kAltF11 = 139;
constexpr uint8_t kAltBackspace = 14;

// F1..F10 and F11, F12 with Shift, Ctrl and Alt as terminfo numbers them:
// kf13.. Shift, kf25.. Ctrl, kf49.. Alt.
constexpr KeyCapability kCapabilities[] = {
    {"kcuu1", {72, true}},  {"kcud1", {80, true}},  {"kcub1", {75, true}},
    {"kcuf1", {77, true}},  {"khome", {71, true}},  {"kend", {79, true}},
    {"kpp", {73, true}},    {"knp", {81, true}},    {"kich1", {82, true}},
    {"kdch1", {83, true}},  {"kcbt", {15, true}},   {"kent", {13, false}},
    {"kf1", {59, true}},    {"kf2", {60, true}},    {"kf3", {61, true}},
    {"kf4", {62, true}},    {"kf5", {63, true}},    {"kf6", {64, true}},
    {"kf7", {65, true}},    {"kf8", {66, true}},    {"kf9", {67, true}},
    {"kf10", {68, true}},   {"kf11", {133, true}},  {"kf12", {134, true}},
    {"kf13", {84, true}},   {"kf14", {85, true}},   {"kf15", {86, true}},
    {"kf16", {87, true}},   {"kf17", {88, true}},   {"kf18", {89, true}},
    {"kf19", {90, true}},   {"kf20", {91, true}},   {"kf21", {92, true}},
    {"kf22", {93, true}},   {"kf25", {94, true}},   {"kf26", {95, true}},
    {"kf27", {96, true}},   {"kf28", {97, true}},   {"kf29", {98, true}},
    {"kf30", {99, true}},   {"kf31", {100, true}},  {"kf32", {101, true}},
    {"kf33", {102, true}},  {"kf34", {103, true}},  {"kf49", {104, true}},
    {"kf50", {105, true}},  {"kf51", {106, true}},  {"kf52", {107, true}},
    {"kf53", {108, true}},  {"kf54", {109, true}},  {"kf55", {110, true}},
    {"kf56", {111, true}},  {"kf57", {112, true}},  {"kf58", {113, true}},
    {"kNXT5", {118, true}}, {"kPRV5", {132, true}}, {"kLFT5", {115, true}},
    {"kRIT5", {116, true}}, {"kHOM5", {119, true}}, {"kEND5", {117, true}},
    {"PS", {scan::kPasteStart, true}}, {"PE", {scan::kPasteEnd, true}},
};

struct Named {
  const char* csiFinal;  // CSI 1;m X form, or nullptr
  const char* tilde;     // CSI n;m ~ number, or nullptr
  uint8_t plain, shift, ctrl, alt;
};

// Keys with their plain, Shift, Ctrl and Alt scan codes (0: none).
constexpr Named kNamed[] = {
    {"A", nullptr, 72, 72, 141, 152},    // Up
    {"B", nullptr, 80, 80, 145, 160},    // Down
    {"C", nullptr, 77, 77, 116, 157},    // Right
    {"D", nullptr, 75, 75, 115, 155},    // Left
    {"H", "1", 71, 71, 119, 151},        // Home
    {"F", "4", 79, 79, 117, 159},        // End
    {nullptr, "7", 71, 71, 119, 151},    // Home (rxvt)
    {nullptr, "8", 79, 79, 117, 159},    // End (rxvt)
    {nullptr, "2", 82, 82, 146, 162},    // Ins
    {nullptr, "3", 83, 83, 147, 163},    // Del
    {nullptr, "5", 73, 73, 132, 153},    // PgUp
    {nullptr, "6", 81, 81, 118, 161},    // PgDn
    {"P", "11", kF1 + 0, kShiftF1 + 0, kCtrlF1 + 0, kAltF1 + 0},
    {"Q", "12", kF1 + 1, kShiftF1 + 1, kCtrlF1 + 1, kAltF1 + 1},
    {"R", "13", kF1 + 2, kShiftF1 + 2, kCtrlF1 + 2, kAltF1 + 2},
    {"S", "14", kF1 + 3, kShiftF1 + 3, kCtrlF1 + 3, kAltF1 + 3},
    {nullptr, "15", kF1 + 4, kShiftF1 + 4, kCtrlF1 + 4, kAltF1 + 4},
    {nullptr, "17", kF1 + 5, kShiftF1 + 5, kCtrlF1 + 5, kAltF1 + 5},
    {nullptr, "18", kF1 + 6, kShiftF1 + 6, kCtrlF1 + 6, kAltF1 + 6},
    {nullptr, "19", kF1 + 7, kShiftF1 + 7, kCtrlF1 + 7, kAltF1 + 7},
    {nullptr, "20", kF1 + 8, kShiftF1 + 8, kCtrlF1 + 8, kAltF1 + 8},
    {nullptr, "21", kF1 + 9, kShiftF1 + 9, kCtrlF1 + 9, kAltF1 + 9},
    {nullptr, "23", kF11, 135, 137, 139},
    {nullptr, "24", kF12, 136, 138, 140},
};

void Add(std::vector<KeySequence>& table, std::string bytes, uint8_t code) {
  if (code != 0) table.push_back(KeySequence{std::move(bytes), Key{code, true}});
}

// Length of a complete CSI (ESC [ params final) or SS3 (ESC O x) sequence at
// the start of input, 0 when it is not complete yet, npos when input holds
// neither.
size_t ControlSequenceLength(std::string_view input) {
  if (input.size() < 2 || input[0] != kEscChar) return std::string_view::npos;
  if (input[1] == 'O') return input.size() >= 3 ? 3 : 0;
  if (input[1] != '[') return std::string_view::npos;
  for (size_t i = 2; i < input.size(); ++i) {
    const auto b = static_cast<uint8_t>(input[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;
    if (b < 0x20 || b > 0x3F) return i;  // broken: end it before the stray byte
  }
  return 0;
}

DecodedKey DecodeCharacter(std::string_view input, bool final) {
  const auto b = static_cast<uint8_t>(input[0]);
  if (b == 127 || b == 8) return {1, Key{8, false}};
  if (b == 10) return {1, Key{13, false}};
  if (b < 32) return {1, Key{b, false}};
  if (b < 128) return {1, TypedKey(b)};
  size_t pos = 0;
  const char32_t ch = DecodeUtf8(input, pos);
  if (ch == kIncompleteUtf8) return final ? DecodedKey{input.size(), kUntypableKey} : DecodedKey{};
  if (ch == kBadUtf8) return {pos, kUntypableKey};
  return {pos, TypedKey(ch)};
}

// The Alt form of a function key, or 0.
uint8_t AltFunctionKey(Key key) {
  if (!key.extended) return 0;
  if (key.code >= kF1 && key.code < kF1 + 10) return static_cast<uint8_t>(kAltF1 + key.code - kF1);
  if (key.code == kF11 || key.code == kF12) return static_cast<uint8_t>(kAltF11 + key.code - kF11);
  return 0;
}

// Esc and then a function key's sequence, as terminals that send Alt as an
// Esc before the key do for Alt-F1 and the rest.
DecodedKey DecodeEscPrefixed(std::string_view input, const KeyTable& table, bool final) {
  // A third Esc: no function key follows the second, so the first is Esc on
  // its own (and a long run of Esc bytes is not read again and again).
  if (input.size() > 2 && input[2] == kEscChar) return {1, Key{27, false}};
  const DecodedKey inner = DecodeKey(input.substr(1), table, final);
  if (inner.consumed == 0) return {};
  if (const uint8_t alt = AltFunctionKey(inner.key)) return {inner.consumed + 1, Key{alt, true}};
  return {1, Key{27, false}};
}

}  // namespace

uint8_t AltScanCode(char ch) {
  static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  for (size_t i = 0; i < sizeof kRows - 1; ++i) {
    if (kRows[i] == ch && ch != 0) return static_cast<uint8_t>(16 + i);
  }
  return 0;
}

std::vector<KeySequence> StandardKeySequences() {
  std::vector<KeySequence> table;
  const std::string csi = "\x1b[";
  for (const Named& k : kNamed) {
    // Modifier parameters: 2 Shift, 3 Alt, 5 Ctrl.
    const std::pair<int, uint8_t> mods[] = {{2, k.shift}, {3, k.alt}, {5, k.ctrl}};
    if (k.csiFinal) {
      Add(table, csi + k.csiFinal, k.plain);
      Add(table, "\x1bO" + std::string(k.csiFinal), k.plain);
      for (auto [m, code] : mods) Add(table, csi + "1;" + std::to_string(m) + k.csiFinal, code);
    }
    if (k.tilde) {
      Add(table, csi + k.tilde + "~", k.plain);
      for (auto [m, code] : mods) {
        Add(table, csi + k.tilde + ";" + std::to_string(m) + "~", code);
      }
      Add(table, csi + k.tilde + "^", k.ctrl);  // rxvt's Ctrl form
    }
  }
  // The Linux console's F1-F5.
  for (int i = 0; i < 5; ++i) Add(table, csi + "[" + static_cast<char>('A' + i), kF1 + i);
  Add(table, csi + "Z", 15);  // Shift-Tab
  // The application keypad: Enter and the characters of its keys.
  table.push_back({"\x1bOM", Key{13, false}});
  for (char c = 'j'; c <= 'y'; ++c) {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    table.push_back({std::string("\x1bO") + c, TypedKey(static_cast<char32_t>(kKeypad[c - 'j']))});
  }
  table.push_back({"\x1bOX", TypedKey(U'=')});
  // Alt-Backspace, so that a habit from the shell does not act as Esc.
  table.push_back({"\x1b\x7f", Key{kAltBackspace, true}});
  table.push_back({"\x1b\b", Key{kAltBackspace, true}});
  // The marks around pasted text.
  Add(table, csi + "200~", scan::kPasteStart);
  Add(table, csi + "201~", scan::kPasteEnd);
  return table;
}

std::span<const KeyCapability> KeyCapabilities() { return kCapabilities; }

KeyTable MakeKeyTable(std::vector<KeySequence> sequences) {
  // By their bytes (std::string orders them as unsigned, as DecodeKey reads
  // them), equal ones by where they were given.
  std::vector<size_t> order(sequences.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int c = sequences[a].bytes.compare(sequences[b].bytes);
    return c != 0 ? c < 0 : a < b;
  });
  KeyTable table;
  table.sequences.reserve(sequences.size());
  for (size_t i : order) table.sequences.push_back(std::move(sequences[i]));
  return table;
}

KeyTable BuildKeyTable(std::string (*lookup)(const char* name)) {
  std::vector<KeySequence> table;
  for (const KeyCapability& cap : kCapabilities) {
    std::string bytes = lookup(cap.name);
    if (!bytes.empty() && bytes[0] == kEscChar) table.push_back({std::move(bytes), cap.key});
  }
  for (KeySequence& s : StandardKeySequences()) table.push_back(std::move(s));
  return MakeKeyTable(std::move(table));
}

namespace {

DecodedKey DecodeSequence(std::string_view input, const KeyTable& table, bool final) {
  // The longest sequence that input starts with (the first of equal ones),
  // and whether a longer one may still come. [lo, hi) holds the sequences
  // that begin with input's first `taken` bytes; in byte order one of just
  // those bytes comes before the longer ones.
  const std::vector<KeySequence>& all = table.sequences;
  const KeySequence* best = nullptr;
  bool longerPossible = false;
  auto lo = all.begin(), hi = all.end();
  for (size_t taken = 0; lo != hi; ++taken) {
    if (lo->bytes.size() == taken) best = &*lo;
    while (lo != hi && lo->bytes.size() == taken) ++lo;
    if (taken == input.size()) {
      longerPossible = lo != hi;
      break;
    }
    const auto next = static_cast<uint8_t>(input[taken]);
    const auto byte = [taken](const KeySequence& s) { return static_cast<uint8_t>(s.bytes[taken]); };
    lo = std::partition_point(lo, hi, [&](const KeySequence& s) { return byte(s) < next; });
    hi = std::partition_point(lo, hi, [&](const KeySequence& s) { return byte(s) == next; });
  }
  if (longerPossible && !final) return {};
  if (best != nullptr) return {best->bytes.size(), best->key};
  const size_t length = ControlSequenceLength(input);
  if (length == 0 && !final) return {};
  if (length != std::string_view::npos && length > 0) return {length, Key{0, true}};
  if (input.size() == 1) return final ? DecodedKey{1, Key{27, false}} : DecodedKey{};
  if (input[1] == kEscChar) return DecodeEscPrefixed(input, table, final);
  if (const uint8_t alt = AltScanCode(input[1])) return {2, Key{alt, true}};
  return {1, Key{27, false}};
}

}  // namespace

DecodedKey DecodeKey(std::string_view input, const KeyTable& table, bool final) {
  if (input.empty()) return {};
  if (input[0] != kEscChar) return DecodeCharacter(input, final);
  uint64_t bytes = 0;
  if (input.size() > sizeof bytes) return DecodeSequence(input, table, final);
  std::memcpy(&bytes, input.data(), input.size());
  const uint64_t mix = (bytes + input.size() * 2 + final) * 0x9E3779B97F4A7C15u;
  KeyTable::Answer& kept = table.answers[(mix >> 32) % table.answers.size()];
  if (kept.size != input.size() || kept.bytes != bytes || kept.final != final) {
    kept = {bytes, static_cast<uint8_t>(input.size()), final, DecodeSequence(input, table, final)};
  }
  return kept.decoded;
}

}  // namespace quire
