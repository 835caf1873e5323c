// The Unicode kind of manuscript: any text in UTF-8, stored in pieces of
// whole lines (about 128 KiB of text each), each piece one zstd frame, so
// that a reader decodes only the pieces whose lines it shows. All numbers are little-endian.
//
// Image:
//   offset  bytes        field
//   0       16           the mark "QUIRE UNICODE v1"
//   16      8            the image's length in bytes
//   24      4            line count, 1 to 16,000,000
//   28      4            piece count, 1 to the line count
//   32      4            front length F
//   36      F            the front (below)
//   36 + F  24 per piece the piece index (below)
//   then                 the pieces' stored bytes, back to back, in index
//                        order, up to the image's end
//
// Front, in this order (a label is one byte L, 0 to 255, then L bytes of
// UTF-8 without control characters, at most the width in columns given):
//   1 byte   left margin, 0 to 80
//   1 byte   colour scheme, 0 to 18
//   1 byte   menu colours, 1 to 3
//   1 byte   output options: 0 none, 1 print, 2 file, 3 both
//   1 byte   history: 0 not remembered, 1 remembered
//   label    the title (30 columns)
//   1 byte   menu header lines M, 0 to 3; then M labels (40 columns)
//   1 byte   sections S, 0 to 56; then S labels, the names (40 columns)
//   1 byte   info lines I, 0 to 10; then I labels (58 columns)
//   4 × S    each section's first line, 1 to the line count, increasing
// Nothing may follow the last field.
//
// Piece index entry, 24 bytes:
//   4  the piece's first line: 1 for the first piece, then the line after
//      the previous piece's last
//   4  its line count, at least 1; the counts add up to the line count
//   4  its text's length in bytes, 1 to 262,144
//   4  its stored length in bytes
//   8  the offset of its stored bytes from the image's start: the first
//      piece's right after the index, each next one right after the one
//      before, and the last one ends at the image's end
// A piece's stored bytes are exactly one zstd frame that records its
// content size (the text's length). Its text is its lines, each ended by
// one LF (byte 10): as many LFs as its line count, the last byte an LF.
//
// A line is UTF-8 text of at most 65,535 bytes and 4,096 columns, without
// LF. The bytes 3, 4, 5, 6, 16 and 17 are the style switches of the
// classic kind (underline on and off, bold off and on, italic on and off),
// zero columns wide; '~' and TAB are ordinary characters (quire-bind writes
// blanks for a TAB). A reader shows any other control byte as ^X and a byte
// that is not UTF-8 as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/held_bytes.h"
#include "manuscript/manuscript.h"

namespace quire {

inline constexpr char kUnicodeMark[17] = "QUIRE UNICODE v1";
inline constexpr size_t kUnicodeMarkSize = 16;
inline constexpr size_t kUnicodeFixedSize = 36;  // the fields before the front
inline constexpr size_t kPieceEntrySize = 24;
inline constexpr LineNumber kMaxUnicodeLines = 16'000'000;
inline constexpr uint64_t kMaxUnicodeTextSize = uint64_t{1} << 30;
inline constexpr size_t kMaxUnicodeLineBytes = 65535;
inline constexpr int kMaxUnicodeColumns = 4096;
inline constexpr size_t kMaxPieceTextSize = 262144;
// quire-bind closes a piece once its text reaches this many bytes.
inline constexpr size_t kPieceTextTarget = 131072;
inline constexpr size_t kMaxLabelBytes = 255;
// The most an image can have: its text, a little more than a piece's index
// entry and a zstd frame's overhead per line, and the front.
inline constexpr uint64_t kMaxUnicodeImageSize = kMaxUnicodeTextSize + (uint64_t{1} << 29);
// The mark that ends a part of a source line too long for one line.
inline constexpr char32_t kLineBreakMark = 0x21A9;  // '↩'
inline constexpr uint8_t kLineEnd = 10;

// The front's fields, labels in UTF-8.
struct UnicodeFront {
  uint8_t leftMargin = 0;
  uint8_t schemeNumber = 0;
  uint8_t menuColours = 1;
  uint8_t outputOptions = 3;
  uint8_t history = 1;
  std::string title;
  std::vector<std::string> menuHeaderLines;
  std::vector<std::string> sectionNames;
  std::vector<std::string> infoLines;
  std::vector<LineNumber> sectionStarts;  // one per section
};

// A piece's index entry.
struct UnicodePiece {
  LineNumber firstLine = 1;
  uint32_t lineCount = 0;
  uint32_t textSize = 0;
  uint32_t storedSize = 0;
  uint64_t offset = 0;
};

// The most of decoded pieces a search keeps, text and line starts: about
// 30 MB of text (a 10 MB manual page took 121 M instructions to decode
// again on every search, where the scan itself takes 9 M).
inline constexpr size_t kKeptPieceBytes = size_t{32} << 20;

// A decoded piece: its text and where each of its lines starts in it.
struct DecodedPiece {
  std::vector<uint8_t> text;
  std::vector<uint32_t> lineStarts;  // one per line, and the text's size after the last
  bool damaged = false;              // its text failed the checks: its lines read as empty
};

// The Unicode kind as loaded: the front, the index, the stored image (read
// in place, never copied), the pieces appended since (held in memory), and the
// few pieces decoded last (the cache changes as lines are read).
struct UnicodeText {
  UnicodeFront front;
  LineNumber lineCount = 0;
  std::vector<UnicodePiece> pieces;  // the image's pieces, then the appended ones
  HeldBytes image;                   // fixed fields, front, index and the first imagePieces pieces
  // The stored bytes of the pieces appended after loading (a text that
  // grows while it is shown), piece imagePieces + i in grown[i]; their
  // entries' offsets are 0.
  size_t imagePieces = 0;
  std::vector<std::vector<uint8_t>> grown;
  mutable std::vector<std::pair<size_t, std::shared_ptr<const DecodedPiece>>> cache;  // newest last
  // The pieces a scan decoded, piece i in kept[i], so that the next search
  // reads them without decoding again: as many as keptLimit bytes of text
  // and line starts hold, the first ones a scan reaches.
  mutable std::vector<std::shared_ptr<const DecodedPiece>> kept;
  mutable size_t keptBytes = 0;
  size_t keptLimit = kKeptPieceBytes;
};

// The stored bytes (one zstd frame) of piece i.
std::span<const uint8_t> StoredPiece(const UnicodeText& text, size_t i);
// The image of a Unicode manuscript as one file would hold it: the loaded
// image itself when no piece was appended, else written again with every piece.
std::vector<uint8_t> UnicodeImage(const UnicodeText& text);

// Whether an image is of the Unicode kind: it begins with the mark.
bool IsUnicodeImage(std::span<const uint8_t> image);

// The zstd levels a piece is compressed at. A bind keeps its image: with
// pieces of 128 KiB, level 15 stays below gzip -9's size of the whole text
// (0.88 to 0.94 of it on licences and manual pages, where 64 KiB pieces at
// the top level 19 came to 1.08), at two and a half times the speed of 19.
// A view's image lives only while it is read: level 2 writes it forty times
// as fast as 15, as fast as level 1 and a little smaller.
inline constexpr int kBindCompressionLevel = 15;
inline constexpr int kViewCompressionLevel = 2;

// The image for a front and its text: every line followed by one LF (the
// last one too), each line as the layout allows, the pieces compressed at
// the zstd level given. Pieces are compressed on several threads; the
// bytes do not depend on their number.
std::vector<uint8_t> WriteUnicodeImage(const UnicodeFront& front, std::string_view text,
                                       int level = kBindCompressionLevel);

// Writing an image as its text comes, for a text too large to hold twice:
// the text is added in any number of parts, each piece compressed by a
// worker thread once it is whole; the image is the one WriteUnicodeImage
// writes for the same front and text.
struct UnicodeWriting;
struct UnicodeWriter {
  explicit UnicodeWriter(int level = kBindCompressionLevel);
  ~UnicodeWriter();
  std::unique_ptr<UnicodeWriting> writing;
};
// Adds text (lines each followed by LF; a line may go on in the next part).
void AddUnicodeText(UnicodeWriter& writer, std::string_view text);
// The image of the text added and the front; the writer is spent.
std::vector<uint8_t> FinishUnicodeImage(UnicodeWriter& writer, const UnicodeFront& front);

// The front in the layout's bytes, and read back from them, checked as the
// loader checks a front against lineCount lines.
std::vector<uint8_t> WriteUnicodeFront(const UnicodeFront& front);
bool ReadUnicodeFront(std::span<const uint8_t> bytes, LineNumber lineCount, UnicodeFront& front,
                      std::string& error);
// A piece's text as the layout stores it: one zstd frame at the level given
// that records its content size.
std::vector<uint8_t> CompressUnicodePiece(std::string_view text, int level);

// The image of a front and its pieces: entries give each piece's line count
// and text size (first lines and offsets follow from them), stored(i) the
// stored bytes of piece i.
std::vector<uint8_t> AssembleImage(const UnicodeFront& front, std::span<const UnicodePiece> entries,
                                   const std::function<std::span<const uint8_t>(size_t)>& stored);

// Loads an image of the Unicode kind into out (kind, unicode and the header
// filled as FillClassicHeader does), checking the fixed fields, the front,
// the index and every piece's frame header against the layout. A piece's
// whole frame and its text are checked when it is first decoded. The image
// is read in place and kept alive by the manuscript, never copied. On a
// fault gives false and says what is wrong.
bool LoadUnicodeImage(const HeldBytes& image, Manuscript& out, std::string& error);

// Appends a piece of lineCount lines, textSize bytes of text stored as one
// frame, after the last line of a loaded Unicode manuscript (a text that
// grows while it is shown); checked as the loader checks a piece's entry
// and frame, its text when first decoded. On a fault gives false, says
// what is wrong and leaves the manuscript as it was.
bool AppendUnicodePiece(Manuscript& manuscript, uint32_t lineCount, uint32_t textSize,
                        std::vector<uint8_t> stored, std::string& error);
// Puts the info lines of a Unicode manuscript, in its front and its header.
void SetUnicodeInfoLines(Manuscript& manuscript, const std::vector<std::string>& lines);
// Puts the sections of a Unicode manuscript, in its front and its header:
// one start per name, increasing, within its lines (as ReadUnicodeFront
// checks them).
void SetUnicodeSections(Manuscript& manuscript, const std::vector<std::string>& names,
                        const std::vector<LineNumber>& starts);

// The stored bytes of a Unicode line, kept alive by its piece.
struct UnicodeLine {
  std::shared_ptr<const DecodedPiece> piece;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};
// Line n (1..lineCount) of a Unicode manuscript; empty for any other line,
// for a classic manuscript and in a piece that failed its checks.
UnicodeLine OpenUnicodeLine(const Manuscript& manuscript, LineNumber n);

// The decoded piece that holds line n and the line it begins with (no
// piece outside 1..lineCount), for a scan that reads its lines in turn.
struct UnicodePieceLines {
  std::shared_ptr<const DecodedPiece> piece;
  LineNumber firstLine = 0;
};
// A scan keeps the piece it opens decoded (keep, within keptLimit).
UnicodePieceLines OpenUnicodePiece(const Manuscript& manuscript, LineNumber n, bool keep = false);

// The classic header's fields from a front, for code that reads only
// them: the numbers as they are, each label as PC codes (a character the
// set lacks as '?') cut to its field, the line count up to 65,535 and the
// sections that start within those lines. TotalLines, SectionStart and
// LabelUtf8 give the whole manuscript.
void FillClassicHeader(const UnicodeFront& front, LineNumber lineCount, ManuscriptHeader& header);

}  // namespace quire
