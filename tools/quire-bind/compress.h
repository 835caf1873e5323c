// Encoding a text's lines for the text block: choosing the 128 word-table
// fragments (1 to 5 characters) and storing each line in the fewest bytes
// that still show exactly as its characters would.
//
// Input lines are plain text: code page 437 characters and the six style
// codes, tabs already expanded to spaces. Columns are screen columns before
// any sideways scroll, so they include the left margin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

struct EncodeOptions {
  int leftMargin = 0;
  bool compress = true;  // false: store every line as its characters
};

struct EncodedText {
  bool compressed = false;          // the text uses word codes and literal marks
  std::vector<std::string> words;   // fragments for the codes 127, 128, ... in order
  std::vector<std::string> lines;   // stored lines, without their CR
  // For each stored byte of each line, the index in the plain line of the
  // first character (or style code) it stands for; a literal mark gives 0.
  std::vector<std::vector<uint16_t>> origins;
  size_t plainBytes = 0;            // the lines as characters, one CR each
  size_t uncompressedBytes = 0;     // the text block without word codes
  size_t textBytes = 0;             // the text block as encoded
  size_t literalLines = 0;          // lines that carry the literal mark
  size_t tabs = 0;                  // runs of eight blanks stored as one TAB
};

// Encodes the lines; deterministic, so the same lines and margin always give
// the same bytes.
EncodedText EncodeText(const std::vector<std::string>& plainLines, const EncodeOptions& options);

// Encodes the lines with the given fragments (1 to 5 characters each, at
// most 128) as the table, each line optimally for it; for comparing tables.
EncodedText EncodeWithWords(const std::vector<std::string>& plainLines, const std::vector<std::string>& words,
                            const EncodeOptions& options);

// Line costs are worked out with the processor's vector instructions where
// it has them (the default); off, without them, as on other processors.
// The bytes are the same either way.
void UseVectorCosts(bool use);

// A lower bound on the text block's size under any encoding: a stored byte
// stands for at most eight characters (a TAB).
size_t SmallestPossibleText(const std::vector<std::string>& plainLines);
// The same bound for one line, its CR included.
size_t SmallestPossibleLine(std::string_view plainLine);

}  // namespace quire
