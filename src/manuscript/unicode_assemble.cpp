// Assembling a Unicode image from its front and its pieces' stored bytes,
// in the layout of unicode.h; compressing the text is unicode_write.cpp's.
#include <algorithm>

#include "manuscript/unicode.h"

namespace quire {

namespace {

// Appends the low bytes of value, least significant first, whatever the machine's byte order:
// Put(out, 300, 4) gives 44, 1, 0, 0. Higher bytes are dropped silently, so the value must fit.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutLabel(std::vector<uint8_t>& out, std::string_view label) {
  // The length has one byte, so a longer label is cut at 255 bytes, counted in bytes, not
  // characters.
  const size_t length = std::min(label.size(), kMaxLabelBytes);
  out.push_back(static_cast<uint8_t>(length));
  out.insert(out.end(), label.begin(), label.begin() + static_cast<long>(length));
}

void PutLabels(std::vector<uint8_t>& out, const std::vector<std::string>& labels) {
  out.push_back(static_cast<uint8_t>(labels.size()));
  for (const std::string& label : labels) PutLabel(out, label);
}

std::vector<uint8_t> FrontBytes(const UnicodeFront& f) {
  std::vector<uint8_t> out = {f.leftMargin, f.schemeNumber, f.menuColours, f.outputOptions, f.history};
  PutLabel(out, f.title);
  PutLabels(out, f.menuHeaderLines);
  PutLabels(out, f.sectionNames);
  PutLabels(out, f.infoLines);
  // No count precedes the starts: a reader takes it from the section names, so there must be one
  // start per name.
  for (const LineNumber start : f.sectionStarts) Put(out, start, 4);
  return out;
}

}  // namespace

std::vector<uint8_t> WriteUnicodeFront(const UnicodeFront& front) { return FrontBytes(front); }

// Calls stored(i) several times per piece, taking begin and end from separate calls, so it must
// return the same memory each time.
std::vector<uint8_t> AssembleImage(const UnicodeFront& front, std::span<const UnicodePiece> entries,
                                   const std::function<std::span<const uint8_t>(size_t)>& stored) {
  const std::vector<uint8_t> frontBytes = FrontBytes(front);
  LineNumber lines = 0;
  for (const UnicodePiece& piece : entries) lines += piece.lineCount;

  size_t size = kUnicodeFixedSize + frontBytes.size() + kPieceEntrySize * entries.size();
  for (size_t i = 0; i < entries.size(); ++i) size += stored(i).size();
  std::vector<uint8_t> out;
  out.reserve(size);  // the image may be large: no copies as it grows
  out.assign(kUnicodeMark, kUnicodeMark + kUnicodeMarkSize);
  Put(out, 0, 8);  // the length, once known
  Put(out, lines, 4);
  Put(out, entries.size(), 4);
  Put(out, frontBytes.size(), 4);
  out.insert(out.end(), frontBytes.begin(), frontBytes.end());
  // The pieces begin right after the index: with a front of 20 bytes and two pieces, at 36 + 20 +
  // 48 = 104.
  uint64_t offset = out.size() + kPieceEntrySize * entries.size();
  LineNumber first = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    Put(out, first, 4);
    Put(out, entries[i].lineCount, 4);
    Put(out, entries[i].textSize, 4);
    Put(out, stored(i).size(), 4);
    Put(out, offset, 8);
    first += entries[i].lineCount;
    offset += stored(i).size();
  }
  for (size_t i = 0; i < entries.size(); ++i) out.insert(out.end(), stored(i).begin(), stored(i).end());
  // Only now is the size final; it replaces the eight zero bytes after the mark.
  for (int i = 0; i < 8; ++i) out[kUnicodeMarkSize + i] = static_cast<uint8_t>(out.size() >> (8 * i));
  return out;
}

std::vector<uint8_t> UnicodeImage(const UnicodeText& u) {
  if (u.grown.empty()) return {u.image.bytes.begin(), u.image.bytes.end()};
  // The zero offsets of appended pieces do no harm, as AssembleImage reads only line counts and
  // text sizes from the entries.
  return AssembleImage(u.front, u.pieces, [&](size_t i) { return StoredPiece(u, i); });
}

}  // namespace quire
