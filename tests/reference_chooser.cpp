// The word chooser as it was before the one in tools/quire-bind/compress.cpp
// replaced it, kept unchanged as the reference: on real texts the new one
// must store them in no more bytes (but a hair), and both must decode to
// the same characters.
//
// It chose greedily by what each fragment saved on the current encoding,
// counted as the runs of whole tokens it could replace, re-encoding every
// line that held the chosen fragment after each choice.
#include "reference_chooser.h"

#include <algorithm>
#include <array>

#include "manuscript/manuscript.h"
#include "screen/screen.h"

namespace quire::reference {

namespace {

constexpr int kLastWholeTab = 71;  // the last t at which an unscrolled TAB is drawn whole
constexpr int kPastRightEdge = kColumns;  // from this t on an item starts right of column 80
constexpr int kLongest = kWordCapacity;

bool IsHigh(uint8_t c) { return c >= kFirstWordCode && c <= kLastWordCode; }

enum TokenKind : int16_t { kCharToken, kTabToken, kWordToken, kBlockedToken };

// One stored byte: a character, a TAB, a word, or (while choosing) a
// character that only a literal line can hold.
struct Token {
  int32_t g;     // first character, as an index into Flat
  int16_t len;   // characters it stands for
  int16_t kind;
  int32_t id;    // candidate of a word
};

// Every line's characters in one array, style codes left out (no fragment
// or TAB spans one, so they only split the line into runs).
struct Flat {
  std::vector<uint8_t> ch;
  std::vector<int16_t> col;            // t: place in the line, margin included
  std::vector<uint8_t> runLeft;        // characters left in the run, at most 8
  std::vector<uint8_t> tabOk;          // eight blanks start here and may be a TAB
  std::vector<int32_t> begin;          // first character of each line; one more at the end
  std::vector<uint16_t> styles;        // style codes in each line
  std::vector<uint8_t> charFirst;      // the line's first byte is a character
  std::array<std::vector<int32_t>, kLongest> idAt{};  // candidate of length L + 1 at g, or -1
};

// Closes a run of characters [from, to): how many follow each, and where
// eight blanks allow a TAB.
void CloseRun(Flat& f, size_t from, size_t to) {
  int blanks = 0;
  for (size_t g = to; g-- > from;) {
    f.runLeft[g] = static_cast<uint8_t>(std::min<size_t>(8, to - g));
    blanks = f.ch[g] == ' ' ? std::min(8, blanks + 1) : 0;
    f.tabOk[g] = blanks == 8 && (f.col[g] <= kLastWholeTab || f.col[g] >= kPastRightEdge);
  }
}

Flat Flatten(const std::vector<std::string>& lines, int margin) {
  Flat f;
  size_t total = 0;
  for (const std::string& line : lines) total += line.size();
  f.ch.reserve(total);
  f.col.reserve(total);
  for (const std::string& line : lines) {
    f.begin.push_back(static_cast<int32_t>(f.ch.size()));
    f.charFirst.push_back(!line.empty() && !IsStyleCode(static_cast<uint8_t>(line[0])));
    uint16_t styles = 0;
    int t = margin;
    size_t runStart = f.ch.size();
    for (const char byte : line) {
      const auto b = static_cast<uint8_t>(byte);
      if (IsStyleCode(b)) {
        ++styles;
        f.runLeft.resize(f.ch.size());
        f.tabOk.resize(f.ch.size());
        CloseRun(f, runStart, f.ch.size());
        runStart = f.ch.size();
        continue;
      }
      f.ch.push_back(b);
      f.col.push_back(static_cast<int16_t>(t++));
    }
    f.runLeft.resize(f.ch.size());
    f.tabOk.resize(f.ch.size());
    CloseRun(f, runStart, f.ch.size());
    f.styles.push_back(styles);
  }
  f.begin.push_back(static_cast<int32_t>(f.ch.size()));
  return f;
}

// Fragments as numbers: the length in the low byte, then the characters.
uint64_t KeyAt(const Flat& f, size_t g, int length) {
  uint64_t key = static_cast<uint64_t>(length);
  for (int j = 0; j < length; ++j) key |= static_cast<uint64_t>(f.ch[g + j]) << (8 * (j + 1));
  return key;
}

std::string FragmentOf(uint64_t key) {
  std::string s;
  for (uint64_t j = 0; j < (key & 0xFF); ++j) s += static_cast<char>((key >> (8 * (j + 1))) & 0xFF);
  return s;
}

// Open addressing from fragment keys to candidate numbers.
struct KeyIndex {
  std::vector<uint64_t> slots;  // 0: free
  std::vector<int32_t> ids;
  size_t mask = 0;
};

// An index of room for most keys.
KeyIndex MakeKeyIndex(size_t most) {
  size_t size = 1024;
  while (size < 2 * most) size *= 2;
  return KeyIndex{std::vector<uint64_t>(size, 0), std::vector<int32_t>(size, -1), size - 1};
}

// The candidate of key, made the next one (its key added to keys) when it is new.
int32_t AddKey(KeyIndex& index, uint64_t key, std::vector<uint64_t>& keys) {
  size_t at = (key * 0x9E3779B97F4A7C15ull) >> 20 & index.mask;
  while (index.slots[at] != 0) {
    if (index.slots[at] == key) return index.ids[at];
    at = (at + 1) & index.mask;
  }
  index.slots[at] = key;
  index.ids[at] = static_cast<int32_t>(keys.size());
  keys.push_back(key);
  return index.ids[at];
}

// Every fragment that may be stored somewhere, and the lines that hold it.
struct Candidates {
  std::vector<uint64_t> keys;
  std::vector<int32_t> occurBegin;  // lines of candidate id: occurLines[occurBegin[id] ..]
  std::vector<int32_t> occurLines;
  std::array<int32_t, 256> single{};  // the one-character candidate of a high character
};

// A place where a fragment of this length may be stored (see the top).
bool FragmentFits(const Flat& f, size_t g, int length) {
  if (length == 1) return IsHigh(f.ch[g]);
  return length <= f.runLeft[g] && (f.col[g] + length <= kColumns || f.col[g] >= kPastRightEdge);
}

Candidates FindCandidates(Flat& f) {
  Candidates c;
  c.single.fill(-1);
  const size_t n = f.ch.size();
  KeyIndex index = MakeKeyIndex(n * 2 + 16);
  for (auto& ids : f.idAt) ids.assign(n, -1);
  std::vector<int32_t> lastLine;
  std::vector<int32_t> count;
  const int lines = static_cast<int>(f.begin.size()) - 1;
  for (int l = 0; l < lines; ++l) {
    for (size_t g = static_cast<size_t>(f.begin[l]); g < static_cast<size_t>(f.begin[l + 1]); ++g) {
      for (int length = 1; length <= kLongest; ++length) {
        if (!FragmentFits(f, g, length)) {
          if (length > 1) break;
          continue;
        }
        const int32_t id = AddKey(index, KeyAt(f, g, length), c.keys);
        if (static_cast<size_t>(id) == lastLine.size()) {
          lastLine.push_back(-1);
          count.push_back(0);
        }
        f.idAt[length - 1][g] = id;
        if (length == 1) c.single[f.ch[g]] = id;
        if (lastLine[id] != l) lastLine[id] = l, ++count[id];
      }
    }
  }
  c.occurBegin.assign(count.size() + 1, 0);
  for (size_t id = 0; id < count.size(); ++id) c.occurBegin[id + 1] = c.occurBegin[id] + count[id];
  c.occurLines.resize(static_cast<size_t>(c.occurBegin.back()));
  std::vector<int32_t> fill(c.occurBegin.begin(), c.occurBegin.end() - 1);
  std::fill(lastLine.begin(), lastLine.end(), -1);
  for (int l = 0; l < lines; ++l) {
    for (int32_t g = f.begin[l]; g < f.begin[l + 1]; ++g) {
      for (const auto& ids : f.idAt) {
        const int32_t id = ids[static_cast<size_t>(g)];
        if (id >= 0 && lastLine[id] != l) lastLine[id] = l, c.occurLines[fill[id]++] = l;
      }
    }
  }
  return c;
}

// A line as characters and TABs only, as a literal line stores it.
void LiteralTokens(const Flat& f, int l, std::vector<Token>& out) {
  out.clear();
  for (int32_t g = f.begin[l]; g < f.begin[l + 1];) {
    const bool tab = f.tabOk[static_cast<size_t>(g)];
    out.push_back(Token{g, static_cast<int16_t>(tab ? 8 : 1), tab ? kTabToken : kCharToken, -1});
    g += tab ? 8 : 1;
  }
}

// The parse's working rows, kept between lines so that they grow only.
struct ParseRows {
  std::vector<int> best;      // the least cost from each place to the line's end
  std::vector<Token> choice;  // the token that gives it
};

// Shortest encoding of line l with the words in the table (inTable), by
// dynamic programming from the end of the line. A character that a
// non-literal line cannot hold costs blockedWeight, any other byte
// byteWeight: a huge blockedWeight finds the line's best ordinary encoding
// (if any), a blockedWeight just above byteWeight what it would cost were
// it allowed.
void ParseLine(ParseRows& rows, const Flat& f, const std::vector<uint8_t>& inTable, int l, int byteWeight,
               int blockedWeight, std::vector<Token>& out) {
  std::vector<int>& best = rows.best;
  std::vector<Token>& choice = rows.choice;
  const int32_t b = f.begin[l];
  const int n = f.begin[l + 1] - b;
  if (best.size() < static_cast<size_t>(n) + 1) {
    best.resize(static_cast<size_t>(n) + 1);
    choice.resize(static_cast<size_t>(n) + 1);
  }
  best[n] = 0;
  for (int i = n - 1; i >= 0; --i) {
    const size_t g = static_cast<size_t>(b + i);
    const uint8_t c = f.ch[g];
    const bool blocked = IsHigh(c) || (i == 0 && f.charFirst[l] && c == LiteralLineMark);
    Token pick{static_cast<int32_t>(g), 1, blocked ? kBlockedToken : kCharToken, -1};
    int cost = (blocked ? blockedWeight : byteWeight) + best[i + 1];
    if (f.tabOk[g] && byteWeight + best[i + 8] < cost) {
      cost = byteWeight + best[i + 8];
      pick = Token{static_cast<int32_t>(g), 8, kTabToken, -1};
    }
    for (int length = 1; length <= kLongest; ++length) {
      const int32_t id = f.idAt[length - 1][g];
      if (id < 0) {
        if (length > 1) break;
        continue;
      }
      if (!inTable[id] || byteWeight + best[i + length] >= cost) continue;
      cost = byteWeight + best[i + length];
      pick = Token{static_cast<int32_t>(g), static_cast<int16_t>(length), kWordToken, id};
    }
    best[i] = cost;
    choice[i] = pick;
  }
  out.clear();
  for (int i = 0; i < n; i += choice[i].len) out.push_back(choice[i]);
}

constexpr int kOrdinary[2] = {1, 1 + 4096};   // fewest blocked characters, then fewest bytes
constexpr int kRelaxed[2] = {512, 513};       // fewest bytes, blocked characters allowed

struct LineState {
  std::vector<Token> tokens;      // the encoding; for a literal line, the relaxed one
  std::vector<uint8_t> blockers;  // the characters that keep a literal line literal
  int cost = 0;                   // bytes in the text block, CR included
  int literalCost = 0;            // bytes as a literal line
  int relaxedCost = 0;            // bytes were its blocked characters allowed
  bool literal = false;
};

// The table being chosen and the estimated saving of every candidate.
struct Chooser {
  const Flat* f = nullptr;
  const Candidates* c = nullptr;
  std::vector<uint8_t> inTable, banned;  // by candidate
  std::vector<double> gain;              // the bytes each candidate would save now
  std::vector<uint32_t> stamp;           // the counting pass that last counted it
  std::vector<size_t> lastEnd;           // where that pass's last place of it ended
  uint32_t pass = 0;
  ParseRows rows;
  std::vector<LineState> lines;
  std::vector<int32_t> table;            // the candidates chosen, in order
  std::vector<Token> scratch;
};

// Encodes line l for the current table: ordinary when it can be, else
// literal with what it would cost as an ordinary line.
void EncodeLine(Chooser& ch, int l) {
  const Flat& f = *ch.f;
  LineState& s = ch.lines[l];
  ParseLine(ch.rows, f, ch.inTable, l, kOrdinary[0], kOrdinary[1], s.tokens);
  s.blockers.clear();
  for (const Token& t : s.tokens) {
    if (t.kind == kBlockedToken && IsHigh(f.ch[t.g])) s.blockers.push_back(f.ch[t.g]);
  }
  const int ordinary = static_cast<int>(s.tokens.size()) + f.styles[l] + 1;
  const bool blocked = std::any_of(s.tokens.begin(), s.tokens.end(),
                                   [](const Token& t) { return t.kind == kBlockedToken; });
  s.literal = blocked || ordinary > s.literalCost;
  if (!s.literal) {
    s.cost = ordinary;
    return;
  }
  s.cost = s.literalCost;
  std::sort(s.blockers.begin(), s.blockers.end());
  s.blockers.erase(std::unique(s.blockers.begin(), s.blockers.end()), s.blockers.end());
  ParseLine(ch.rows, f, ch.inTable, l, kRelaxed[0], kRelaxed[1], s.tokens);
  s.relaxedCost = static_cast<int>(s.tokens.size()) + f.styles[l] + 1;
}

// Adds (sign +1) or takes back (-1) what line l contributes to the
// savings: each run of two to five tokens that one fragment could replace
// saves all but one of its bytes (the same fragment counted once where its
// places overlap), and a literal line that would become ordinary shares
// its saving among the characters that keep it literal.
void CountSavings(Chooser& ch, int l, double sign) {
  const Flat& f = *ch.f;
  const LineState& s = ch.lines[l];
  const std::vector<Token>& tokens = s.tokens;
  ++ch.pass;
  for (size_t a = 0; a < tokens.size(); ++a) {
    const size_t g = static_cast<size_t>(tokens[a].g);
    int length = tokens[a].len;
    for (size_t b = a + 1; b < tokens.size() && b < a + kLongest; ++b) {
      length += tokens[b].len;
      if (length > kLongest) break;
      const int32_t id = f.idAt[length - 1][g];
      if (id < 0) break;
      if (ch.inTable[id]) continue;
      if (ch.stamp[id] == ch.pass && ch.lastEnd[id] > g) continue;
      ch.stamp[id] = ch.pass;
      ch.lastEnd[id] = g + static_cast<size_t>(length);
      ch.gain[id] += sign * static_cast<double>(b - a);
    }
  }
  if (s.literal && !s.blockers.empty()) {
    const double share = (s.literalCost - s.relaxedCost) / static_cast<double>(s.blockers.size());
    for (const uint8_t c : s.blockers) ch.gain[ch.c->single[c]] += sign * share;
  }
}

// Every line encoded without a table, and what each candidate would save.
void StartChooser(Chooser& ch, const Flat& f, const Candidates& c) {
  const size_t count = c.keys.size();
  ch.f = &f;
  ch.c = &c;
  ch.inTable.assign(count, 0);
  ch.banned.assign(count, 0);
  ch.gain.assign(count, 0.0);
  ch.stamp.assign(count, 0);
  ch.lastEnd.assign(count, 0);
  ch.lines.assign(f.begin.size() - 1, LineState{});
  for (int l = 0; l < static_cast<int>(ch.lines.size()); ++l) {
    LiteralTokens(f, l, ch.scratch);
    ch.lines[l].literalCost = 1 + static_cast<int>(ch.scratch.size()) + f.styles[l] + 1;
    EncodeLine(ch, l);
    CountSavings(ch, l, +1);
  }
}

// The candidate that saves the most, at least a byte; -1 when none does.
int32_t BestCandidate(const Chooser& ch) {
  int32_t best = -1;
  double most = 0.5;  // a fragment must save at least a byte
  for (size_t id = 0; id < ch.gain.size(); ++id) {
    if (ch.gain[id] > most && !ch.inTable[id] && !ch.banned[id]) most = ch.gain[id], best = static_cast<int32_t>(id);
  }
  return best;
}

// Puts a candidate into the table or takes it out, and encodes the lines
// that hold it again.
void SwitchCandidate(Chooser& ch, int32_t id, bool in) {
  ch.inTable[id] = in;
  for (int32_t i = ch.c->occurBegin[id]; i < ch.c->occurBegin[id + 1]; ++i) {
    const int l = ch.c->occurLines[i];
    CountSavings(ch, l, -1);
    EncodeLine(ch, l);
    CountSavings(ch, l, +1);
  }
}

// Fills the table up to 128 fragments, then gives the places of fragments
// that ended up unused to others, a few rounds at most.
void ChooseTable(Chooser& ch) {
  for (int round = 0; round < 6; ++round) {
    while (ch.table.size() < static_cast<size_t>(kWordCount)) {
      const int32_t id = BestCandidate(ch);
      if (id < 0) break;
      SwitchCandidate(ch, id, true);
      ch.table.push_back(id);
    }
    std::vector<int> uses(ch.c->keys.size(), 0);
    for (const LineState& s : ch.lines) {
      if (s.literal) continue;
      for (const Token& t : s.tokens) {
        if (t.kind == kWordToken) ++uses[t.id];
      }
    }
    std::vector<int32_t> kept;
    for (const int32_t id : ch.table) {
      if (uses[id] > 0) {
        kept.push_back(id);
      } else {
        ch.banned[id] = 1;
        SwitchCandidate(ch, id, false);
      }
    }
    const bool full = ch.table.size() == static_cast<size_t>(kWordCount);
    const bool changed = kept.size() != ch.table.size();
    ch.table = std::move(kept);
    if (!changed || !full) break;
  }
}

// The stored bytes of line l: its style codes in place, each token as one
// byte. codeOf gives the code of each word candidate.
void StoreLine(const std::string& plain, const Flat& f, int l, const std::vector<Token>& tokens,
               bool mark, const std::vector<uint8_t>& codeOf, std::string& out,
               std::vector<uint16_t>& origins, size_t& tabs) {
  out.clear();
  origins.clear();
  if (mark) out += static_cast<char>(LiteralLineMark), origins.push_back(0);
  size_t next = 0;  // next token
  int32_t g = f.begin[l];
  int32_t skipUntil = g;
  for (size_t p = 0; p < plain.size(); ++p) {
    const auto b = static_cast<uint8_t>(plain[p]);
    if (IsStyleCode(b)) {
      out += plain[p];
      origins.push_back(static_cast<uint16_t>(p));
      continue;
    }
    if (g >= skipUntil && next < tokens.size() && tokens[next].g == g) {
      const Token& t = tokens[next++];
      const uint8_t code = t.kind == kTabToken ? kTabCode : t.kind == kWordToken ? codeOf[t.id] : b;
      tabs += t.kind == kTabToken;
      out += static_cast<char>(code);
      origins.push_back(static_cast<uint16_t>(p));
      skipUntil = g + t.len;
    }
    ++g;
  }
}

// Lays out the lines as the chooser encoded them, when that beats storing
// them uncompressed; else uncompressed.
void Store(const std::vector<std::string>& plainLines, const Flat& f, const Candidates* candidates,
           const Chooser* chooser, EncodedText& e) {
  const int count = static_cast<int>(plainLines.size());
  e.lines.resize(plainLines.size());
  e.origins.resize(plainLines.size());
  std::vector<Token> tokens;
  for (int l = 0; l < count; ++l) {
    e.plainBytes += plainLines[l].size() + 1;
    LiteralTokens(f, l, tokens);
    e.uncompressedBytes += tokens.size() + f.styles[l] + 1;
  }
  size_t total = e.uncompressedBytes;
  if (chooser) {
    total = 0;
    for (const LineState& s : chooser->lines) total += static_cast<size_t>(s.cost);
  }
  const bool compressed = total < e.uncompressedBytes;
  std::vector<uint8_t> codeOf(compressed ? candidates->keys.size() : 0, 0);
  if (compressed) {
    for (size_t slot = 0; slot < chooser->table.size(); ++slot) {
      const int32_t id = chooser->table[slot];
      codeOf[id] = static_cast<uint8_t>(kFirstWordCode + slot);
      e.words.push_back(FragmentOf(candidates->keys[id]));
    }
  }
  e.compressed = compressed;
  for (int l = 0; l < count; ++l) {
    const bool literal = !compressed || chooser->lines[l].literal;
    if (literal) LiteralTokens(f, l, tokens);
    StoreLine(plainLines[l], f, l, literal ? tokens : chooser->lines[l].tokens, literal && compressed, codeOf,
              e.lines[l], e.origins[l], e.tabs);
    e.literalLines += literal && compressed;
    e.textBytes += e.lines[l].size() + 1;
  }
}

}  // namespace

EncodedText EncodeText(const std::vector<std::string>& plainLines, const EncodeOptions& options) {
  EncodedText e;
  Flat f = Flatten(plainLines, options.leftMargin);
  if (!options.compress) {
    Store(plainLines, f, nullptr, nullptr, e);
    return e;
  }
  const Candidates candidates = FindCandidates(f);
  Chooser chooser;
  StartChooser(chooser, f, candidates);
  ChooseTable(chooser);
  Store(plainLines, f, &candidates, &chooser, e);
  return e;
}

}  // namespace quire::reference
