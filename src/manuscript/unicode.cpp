// Loading a Unicode manuscript: the fixed fields, the front and the piece
// index against the layout, every piece's frame against its entry, and a
// piece's text when it is first decoded. A manuscript that passes cannot
// make a reader look outside its image.
#include "manuscript/unicode.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "message/message.h"
#include "manuscript/utf8_text.h"
#include "screen/charset.h"

namespace quire {

namespace {

// CachedPiece drops the piece that has gone unused longest once this many are held, which bounds
// the memory that decoded texts take there.
constexpr size_t kCachedPieces = 8;
constexpr int kTitleColumns = kTitleCapacity;
constexpr int kNameColumns = kNameCapacity;
constexpr int kInfoColumns = kInfoCapacity;

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Reads a little-endian number of up to 8 bytes, from the highest byte down, so neither alignment
// nor the machine's byte order matters: 34 12 00 00 in hex gives 0x1234.
uint64_t ReadNumber(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads the front's fields in order, each against what is left of it.
struct FrontReader {
  std::span<const uint8_t> bytes;
  // Never passes bytes.size(), because each method tests what is left before it moves on. That is
  // why the subtractions bytes.size() - at cannot wrap.
  size_t at = 0;
  std::string& error;

  bool Byte(uint8_t& out, std::string_view what) {
    if (at >= bytes.size()) return Fail(error, Cat("the front ends before ", what));
    out = bytes[at++];
    return true;
  }
  bool Number(uint32_t& out, std::string_view what) {
    if (bytes.size() - at < 4) return Fail(error, Cat("the front ends inside ", what));
    out = static_cast<uint32_t>(ReadNumber(bytes.data() + at, 4));
    at += 4;
    return true;
  }
  // A text is one length byte and then that many bytes of UTF-8. The length counts bytes while
  // columns bounds the width, so the two are tested apart: first that the bytes are there, then
  // the label itself by CheckLabel.
  bool Text(std::string& out, int columns, const std::string& what) {
    uint8_t length = 0;
    if (!Byte(length, what)) return false;
    if (bytes.size() - at < length) return Fail(error, Cat("the front ends inside ", what));
    out.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    std::string problem;
    if (!CheckLabel(out, columns, problem)) return Fail(error, Cat(what, " ", problem));
    return true;
  }
  // The count is held against most before the vector is sized and the texts are read. Each message
  // names its text by number, counted from 1.
  bool Texts(std::vector<std::string>& out, int most, int columns, std::string_view what) {
    uint8_t count = 0;
    if (!Byte(count, Cat("the count of ", what))) return false;
    if (count > most) return Fail(error, Cat(count, " ", what, "; at most ", most));
    out.resize(count);
    for (int i = 0; i < count; ++i) {
      if (!Text(out[i], columns, Cat(what, " ", i + 1))) return false;
    }
    return true;
  }
};

bool CheckSettings(const UnicodeFront& f, std::string& error) {
  if (f.leftMargin > kMaxMargin) return Fail(error, Cat("left margin ", f.leftMargin, " is over ", kMaxMargin));
  if (f.schemeNumber > 18) return Fail(error, Cat("colour scheme ", f.schemeNumber, " is over 18"));
  if (f.menuColours < 1 || f.menuColours > 3) {
    return Fail(error, Cat("menu colours ", f.menuColours, " are not 1 to 3"));
  }
  if (f.outputOptions > 3) return Fail(error, Cat("output options ", f.outputOptions, " are not 0 to 3"));
  if (f.history > 1) return Fail(error, Cat("the history flag is ", f.history, ", not 0 or 1"));
  return true;
}

bool ReadFront(std::span<const uint8_t> bytes, LineNumber lineCount, UnicodeFront& f, std::string& error) {
  FrontReader r{bytes, 0, error};
  // The chain reads the fields in the order they are stored, and || stops it at the first failure,
  // with error already set. Moving a call would make the later ones read the wrong bytes.
  if (!r.Byte(f.leftMargin, "the left margin") || !r.Byte(f.schemeNumber, "the colour scheme") ||
      !r.Byte(f.menuColours, "the menu colours") || !r.Byte(f.outputOptions, "the output options") ||
      !r.Byte(f.history, "the history flag") || !CheckSettings(f, error) ||
      !r.Text(f.title, kTitleColumns, "the title") ||
      !r.Texts(f.menuHeaderLines, kMaxMenuHeaderLines, kNameColumns, "menu header lines") ||
      !r.Texts(f.sectionNames, kMaxSections, kNameColumns, "sections") ||
      !r.Texts(f.infoLines, kMaxInfoLines, kInfoColumns, "information lines")) {
    return false;
  }
  // The starts have no count of their own: there is one 4-byte number for each section name, after
  // the information lines.
  f.sectionStarts.resize(f.sectionNames.size());
  for (size_t k = 0; k < f.sectionStarts.size(); ++k) {
    if (!r.Number(f.sectionStarts[k], Cat("the start of section ", k + 1))) return false;
    const LineNumber start = f.sectionStarts[k];
    if (start < 1 || start > lineCount) {
      return Fail(error, Cat("section ", k + 1, " starts at line ", start, ", outside lines 1 to ", lineCount));
    }
    // FillClassicSections relies on this rising order when it stops at the first start beyond the
    // header's lines.
    if (k > 0 && start <= f.sectionStarts[k - 1]) {
      return Fail(error, Cat("section ", k + 1, " starts at line ", start, ", not after section ", k, " (",
                             f.sectionStarts[k - 1], ")"));
    }
  }
  // The front must be used up exactly, so a front length that is too large is refused here, as one
  // that is too small is by the reads above.
  if (r.at != bytes.size()) return Fail(error, Cat(bytes.size() - r.at, " bytes follow the front's last field"));
  return true;
}

// Whether stored begins with the magic number of a frame of zstd's present
// format, the only one an image holds. The library would also take the
// frames of its pre-1.0 formats and skippable frames; the static reader
// leaves out the old formats' decoders (src/zstd_legacy.cpp).
bool IsPresentFrame(const uint8_t* stored, size_t size) {
  // The size test must come first, as ReadNumber reads four bytes unasked.
  return size >= 4 && ReadNumber(stored, 4) == ZSTD_MAGICNUMBER;
}

// A piece's stored bytes: exactly one frame that records its text's size.
bool CheckFrame(const std::string& which, const uint8_t* stored, const UnicodePiece& p, std::string& error) {
  // The frame's size must equal the stored size, which rules out trailing bytes or a second frame.
  // The library reports errors and an unrecorded content size as values near the top of the range,
  // so they cannot equal a 32-bit size and need no test of their own. Finding the frame's size
  // walks its blocks, so this reads through the piece, unlike FrameHeaderHolds.
  if (!IsPresentFrame(stored, p.storedSize) || ZSTD_findFrameCompressedSize(stored, p.storedSize) != p.storedSize ||
      ZSTD_getFrameContentSize(stored, p.storedSize) != p.textSize) {
    return Fail(error, Cat(which, " is not one compressed frame of ", p.storedSize, " bytes holding ",
                           p.textSize, " bytes of text"));
  }
  return true;
}

// Whether stored begins with the header of a zstd frame that records
// textSize bytes of content; its blocks are walked when it is decoded.
bool FrameHeaderHolds(std::span<const uint8_t> stored, uint32_t textSize) {
  constexpr size_t kMostHeader = 18;  // the longest frame header
  // Handing over at most 18 bytes keeps the load from touching the rest of the frame; a shorter
  // piece is passed with its own size.
  return IsPresentFrame(stored.data(), stored.size()) && ZSTD_getFrameContentSize(stored.data(), std::min(stored.size(), kMostHeader)) == textSize;
}

// Entry p, of piece `which`, against the lines and bytes it follows, and
// its frame's header. Its stored bytes lie in area, which begins at byte
// areaStart of the image (written whole) and ends the image.
bool CheckPiece(const UnicodePiece& p, const std::string& which, LineNumber expectedFirst, LineNumber lineCount,
                uint64_t expectedOffset, std::span<const uint8_t> area, uint64_t areaStart, std::string& error) {
  const uint64_t imageSize = areaStart + area.size();
  if (p.firstLine != expectedFirst) {
    return Fail(error, Cat(which, " begins at line ", p.firstLine, ", not at line ", expectedFirst));
  }
  if (p.lineCount < 1 || p.lineCount > lineCount - p.firstLine + 1) {
    return Fail(error, Cat(which, " has ", p.lineCount, " lines, outside 1 to the ", lineCount - p.firstLine + 1,
                           " lines left"));
  }
  // Every line costs at least its LF, so a text with fewer bytes than lines is impossible. The
  // upper bound also limits what DecodePiece allocates for a piece.
  if (p.textSize < p.lineCount || p.textSize > kMaxPieceTextSize) {
    return Fail(error, Cat(which, " has ", p.textSize, " bytes of text for ", p.lineCount, " lines; at most ",
                           kMaxPieceTextSize));
  }
  // Each piece must follow the one before directly, so stored pieces can neither overlap nor leave
  // gaps.
  if (p.offset != expectedOffset) {
    return Fail(error, Cat(which, " is stored at byte ", p.offset, ", not right after the one before at byte ",
                           expectedOffset));
  }
  // Compared by subtraction because the 64-bit offset plus the size could wrap. In an image of
  // 1000 bytes a piece of 200 may begin at byte 800 at the latest. The subspan below depends on
  // this test.
  if (p.storedSize > imageSize || p.offset > imageSize - p.storedSize) {
    return Fail(error, Cat(which, " ends at byte ", p.offset + p.storedSize, ", past the image's ", imageSize,
                           " bytes"));
  }
  const auto stored = area.subspan(static_cast<size_t>(p.offset - areaStart), p.storedSize);
  if (!FrameHeaderHolds(stored, p.textSize)) {
    return Fail(error, Cat(which, " is not one compressed frame of ", p.storedSize, " bytes holding ",
                           p.textSize, " bytes of text"));
  }
  return true;
}

// The index in the image at indexAt, then each entry and its frame's
// header. The mapped pages read are given back as the pass goes, before
// the next are read, so that it keeps little of the image mapped at once.
bool ReadIndex(UnicodeText& u, size_t indexAt, std::string& error) {
  const std::span<const uint8_t> image = u.image.bytes;
  // All the entries are copied out before a frame is looked at, so that the index's own pages can
  // be released first. ReadFixed has already checked that the whole index lies inside the image.
  for (size_t i = 0; i < u.pieces.size(); ++i) {
    const uint8_t* e = image.data() + indexAt + kPieceEntrySize * i;
    // An entry is four 4-byte numbers (first line, lines, text bytes, stored bytes) and then the
    // 8-byte offset in the image.
    u.pieces[i] = {static_cast<LineNumber>(ReadNumber(e, 4)), static_cast<uint32_t>(ReadNumber(e + 4, 4)),
                   static_cast<uint32_t>(ReadNumber(e + 8, 4)), static_cast<uint32_t>(ReadNumber(e + 12, 4)),
                   ReadNumber(e + 16, 8)};
  }
  const uint64_t dataAt = indexAt + kPieceEntrySize * u.pieces.size();
  ReleaseHeld(u.image, 0, static_cast<size_t>(dataAt));
  // The byte at which the next piece must be stored. The first piece comes right after the index.
  uint64_t offset = dataAt;
  size_t released = static_cast<size_t>(dataAt);
  size_t stretchEnd = StretchEnd(u.image, released, image.size());
  for (size_t i = 0; i < u.pieces.size(); ++i) {
    const UnicodePiece& p = u.pieces[i];
    const LineNumber first = i == 0 ? 1 : u.pieces[i - 1].firstLine + u.pieces[i - 1].lineCount;
    // CheckPiece has not seen this entry yet, so its offset is compared with the expected place
    // and the image's size before it decides what is released.
    if (p.offset == offset && p.offset >= stretchEnd && p.offset < image.size()) {
      ReleaseHeld(u.image, released, static_cast<size_t>(p.offset));
      released = static_cast<size_t>(p.offset);
      stretchEnd = StretchEnd(u.image, released, image.size());
    }
    if (!CheckPiece(p, Cat("piece ", i + 1), first, u.lineCount, offset, image, 0, error)) return false;
    // Added only once the piece has passed, so offset cannot go beyond the image's end.
    offset += p.storedSize;
  }
  ReleaseHeld(u.image, released, image.size());
  // ReadFixed refuses a piece count of 0, so there is a last piece to take.
  const UnicodePiece& last = u.pieces.back();
  // CheckPiece lets no piece run past the last line, so what can fail here is a shortfall: lines
  // that no piece holds.
  if (last.firstLine + last.lineCount - 1 != u.lineCount) {
    return Fail(error, Cat("the pieces hold ", last.firstLine + last.lineCount - 1, " lines, not ", u.lineCount));
  }
  // Likewise offset can only fall short of the end, which means stray bytes after the last piece.
  if (offset != image.size()) {
    return Fail(error, Cat("the pieces end at byte ", offset, ", not at the image's end at byte ", image.size()));
  }
  return true;
}

bool ReadFixed(UnicodeText& u, size_t& frontLength, std::string& error) {
  const std::span<const uint8_t> image = u.image.bytes;
  if (image.size() < kUnicodeFixedSize) {
    return Fail(error, Cat("the manuscript has ", image.size(), " bytes, too few for its fixed fields"));
  }
  const uint64_t length = ReadNumber(image.data() + 16, 8);
  // The stored length must match the image exactly, so a manuscript that was cut short or has
  // something added is refused before more of it is read.
  if (length != image.size()) {
    return Fail(error, Cat("the manuscript has ", image.size(), " bytes where it gives its length as ", length));
  }
  u.lineCount = static_cast<LineNumber>(ReadNumber(image.data() + 24, 4));
  if (u.lineCount < 1 || u.lineCount > kMaxUnicodeLines) {
    return Fail(error, Cat(u.lineCount, " lines; a manuscript has 1 to ", kMaxUnicodeLines));
  }
  const uint32_t pieceCount = static_cast<uint32_t>(ReadNumber(image.data() + 28, 4));
  // Each piece holds at least one line, so there cannot be more pieces than lines.
  if (pieceCount < 1 || pieceCount > u.lineCount) {
    return Fail(error, Cat(pieceCount, " pieces for ", u.lineCount, " lines"));
  }
  frontLength = static_cast<size_t>(ReadNumber(image.data() + 32, 4));
  // Summed in 64 bits, because a 32-bit front length and piece count could wrap a narrower sum.
  // The test stands before the resize below, so the memory for the entries is bounded by the
  // image's own size.
  const uint64_t indexEnd = kUnicodeFixedSize + uint64_t{frontLength} + uint64_t{kPieceEntrySize} * pieceCount;
  if (indexEnd > image.size()) {
    return Fail(error, Cat("the front of ", frontLength, " bytes and the index of ", pieceCount,
                           " pieces pass the image's end"));
  }
  u.pieces.resize(pieceCount);
  return true;
}

// A decoded piece's text against its entry: one LF after each line and none
// inside one, no line over the layout's bytes.
bool CheckPieceText(const UnicodePiece& p, DecodedPiece& d) {
  // One start more than there are lines: the last marks the end of the text, so a line's length
  // can be taken from two neighbours. The text "ab", LF, LF, "c", LF has 3 lines and gives the
  // starts 0, 3, 4 and 6.
  d.lineStarts.reserve(p.lineCount + 1);
  const uint8_t* text = d.text.data();
  size_t at = 0;
  while (at < d.text.size()) {
    const void* lf = std::memchr(text + at, kLineEnd, d.text.size() - at);
    // Refuses bytes after the last LF, and also an LF beyond the number of lines that the entry
    // gives.
    if (lf == nullptr || d.lineStarts.size() == p.lineCount) return false;
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - text);
    if (end - at > kMaxUnicodeLineBytes) return false;
    d.lineStarts.push_back(static_cast<uint32_t>(at));
    at = end + 1;
  }
  d.lineStarts.push_back(static_cast<uint32_t>(at));
  // The loop has caught too many lines; this catches too few.
  return d.lineStarts.size() == p.lineCount + 1;
}

// Piece i decoded, its frame walked whole and its text checked; a piece
// that fails reads as empty lines.
std::shared_ptr<const DecodedPiece> DecodePiece(const UnicodeText& u, size_t i) {
  const UnicodePiece& p = u.pieces[i];
  const std::span<const uint8_t> stored = StoredPiece(u, i);
  auto d = std::make_shared<DecodedPiece>();
  d->text.resize(p.textSize);
  // The load looked at no more than the frame's header, so the whole frame is walked here before
  // it is decoded.
  const bool oneFrame = IsPresentFrame(stored.data(), stored.size()) &&
                        ZSTD_findFrameCompressedSize(stored.data(), stored.size()) == stored.size();
  // The library writes no more than the buffer's size, which is the entry's textSize, so a frame
  // that holds more gives an error and does not overrun the text.
  const size_t got = oneFrame ? ZSTD_decompress(d->text.data(), d->text.size(), stored.data(), stored.size()) : 0;
  if (!oneFrame || ZSTD_isError(got) || got != p.textSize || !CheckPieceText(p, *d)) {
    // The failure is kept as a piece like any other, so it goes into the cache too and is not
    // decoded again for each line. Its lineStarts are empty: a reader must test damaged before it
    // indexes them.
    d->damaged = true;
    d->text.clear();
    d->lineStarts.clear();
  }
  // Decoded, the piece is read from the cache: its stored bytes go back.
  if (i < u.imagePieces) {
    // Appended pieces are left out, since their bytes are not in the image and their offset is
    // merely 0.
    ReleaseHeld(u.image, static_cast<size_t>(p.offset), static_cast<size_t>(p.offset) + p.storedSize);
  }
  return d;
}

// The cache runs from the piece used longest ago to the latest one. Even a read reorders it,
// though u is const, so two threads must not read one text at the same time without a lock around
// them.
std::shared_ptr<const DecodedPiece> CachedPiece(const UnicodeText& u, size_t i) {
  auto& cache = u.cache;
  for (size_t c = 0; c < cache.size(); ++c) {
    if (cache[c].first != i) continue;
    // Moves the piece found to the back and keeps the order of the others: with pieces 4, 7, 9
    // held, a use of 4 leaves 7, 9, 4.
    std::rotate(cache.begin() + static_cast<long>(c), cache.begin() + static_cast<long>(c) + 1, cache.end());
    return cache.back().second;
  }
  // The oldest entry goes before the new piece is decoded. A caller that still holds the dropped
  // piece keeps it alive through its shared pointer.
  if (cache.size() == kCachedPieces) cache.erase(cache.begin());
  cache.emplace_back(i, DecodePiece(u, i));
  return cache.back().second;
}

// Piece i from those kept, else from the cache; kept from then on when
// keep is asked and the bound allows.
std::shared_ptr<const DecodedPiece> Piece(const UnicodeText& u, size_t i, bool keep) {
  if (i < u.kept.size() && u.kept[i] != nullptr) return u.kept[i];
  std::shared_ptr<const DecodedPiece> piece = CachedPiece(u, i);
  // The cost of keeping a piece counts its line starts as well as its text; for short lines the
  // starts are a large part of it.
  const size_t bytes = piece->text.size() + piece->lineStarts.size() * sizeof(uint32_t);
  // A piece that would pass the limit is still returned and simply stays subject to the cache's
  // turnover.
  if (keep && u.keptBytes + bytes <= u.keptLimit) {
    // Sized on the first keep, and again after AppendUnicodePiece has added pieces. The slots of
    // pieces not kept are null, which the test at the top relies on.
    if (u.kept.size() < u.pieces.size()) u.kept.resize(u.pieces.size());
    u.kept[i] = piece;
    u.keptBytes += bytes;
  }
  return piece;
}

// The PC codes of a label, '?' for a character the set lacks, cut to N.
template <size_t N>
TextField<N> PcField(std::string_view label) {
  std::string codes;
  for (size_t at = 0; at < label.size();) {
    // Decodes one character and moves at past it, so a character of several bytes becomes a single
    // code: "Ä€" gives 0x8E and '?', since the set has no euro sign.
    const int code = UnicodeToCp437(DecodeWholeUtf8(label, at));
    codes += code < 0 ? '?' : static_cast<char>(code);
  }
  TextField<N> field;
  field.Set(codes);
  return field;
}

// The header's sections: those that start within the lines it counts.
void FillClassicSections(const UnicodeFront& f, ManuscriptHeader& h) {
  size_t k = 0;
  // As the starts rise, the first one past the header's lines ends the copy. With lineCount at
  // 65,535 and starts 1, 60,000 and 70,000, two sections are copied; the third start would not fit
  // the 16-bit field.
  for (; k < f.sectionNames.size() && k < kMaxSections && f.sectionStarts[k] <= h.lineCount; ++k) {
    h.sectionNames[k] = PcField<kNameCapacity>(f.sectionNames[k]);
    h.sectionStarts[k] = static_cast<uint16_t>(f.sectionStarts[k]);
  }
  h.sectionCount = static_cast<uint8_t>(k);
  h.sectionStartCount = h.sectionCount;
}

}  // namespace

bool IsUnicodeImage(std::span<const uint8_t> image) {
  // The size is tested first so that memcmp stays inside the image. An image shorter than the mark
  // counts as classic.
  return image.size() >= kUnicodeMarkSize && std::memcmp(image.data(), kUnicodeMark, kUnicodeMarkSize) == 0;
}

void FillClassicHeader(const UnicodeFront& f, LineNumber lineCount, ManuscriptHeader& h) {
  // Starts from an empty header, so nothing of a manuscript loaded before remains. LineIndex stays
  // all zero and compressed stays 0.
  h = ManuscriptHeader{};
  h.leftMargin = f.leftMargin;
  h.schemeNumber = f.schemeNumber;
  h.title = PcField<kTitleCapacity>(f.title);
  h.menuHeaderCount = static_cast<uint8_t>(f.menuHeaderLines.size());
  for (size_t j = 0; j < f.menuHeaderLines.size() && j < kMaxMenuHeaderLines; ++j) {
    h.menuHeaderLines[j] = PcField<kNameCapacity>(f.menuHeaderLines[j]);
  }
  h.menuColours = f.menuColours;
  // Capped, as 100,000 lines would otherwise wrap to 34,464. It must be set before
  // FillClassicSections, which picks the sections by it.
  h.lineCount = static_cast<uint16_t>(std::min<LineNumber>(lineCount, 65535));
  FillClassicSections(f, h);
  h.infoLineCount = static_cast<uint8_t>(f.infoLines.size());
  for (size_t i = 0; i < f.infoLines.size() && i < kMaxInfoLines; ++i) {
    h.infoLines[i] = PcField<kInfoCapacity>(f.infoLines[i]);
  }
  h.outputOptions = f.outputOptions;
  // The two flags are opposite: the front stores 1 for history kept, and the header says when it
  // is off.
  h.historyOff = f.history == 0;
}

// Everything is read into a new UnicodeText, and out is changed only after all checks have passed,
// so a failed load leaves it as it was.
bool LoadUnicodeImage(const HeldBytes& image, Manuscript& out, std::string& error) {
  if (!IsUnicodeImage(image.bytes)) return Fail(error, "the manuscript does not begin with the Unicode kind's mark");
  if (image.bytes.size() > kMaxUnicodeImageSize) {
    return Fail(error, Cat("the manuscript has ", image.bytes.size(), " bytes; at most ", kMaxUnicodeImageSize));
  }
  auto u = std::make_shared<UnicodeText>();
  u->image = image;
  size_t frontLength = 0;
  // ReadFixed must run first: it gives the line count and the front's length, sizes the piece
  // list, and proves that the front and the index lie in the image.
  if (!ReadFixed(*u, frontLength, error) ||
      !ReadFront(image.bytes.subspan(kUnicodeFixedSize, frontLength), u->lineCount, u->front, error) ||
      !ReadIndex(*u, kUnicodeFixedSize + frontLength, error)) {
    return false;
  }
  // The border between the two stores: pieces below this number lie in the image, and those added
  // later lie in grown.
  u->imagePieces = u->pieces.size();
  out.kind = ManuscriptKind::Unicode;
  FillClassicHeader(u->front, u->lineCount, out.header);
  out.text.clear();
  out.words = WordTable{};
  out.unicode = std::move(u);
  return true;
}

bool ReadUnicodeFront(std::span<const uint8_t> bytes, LineNumber lineCount, UnicodeFront& front,
                      std::string& error) {
  return ReadFront(bytes, lineCount, front, error);
}

// The one writer of a loaded text: it grows only from the reader's key
// loop, between the reads of its lines.
bool AppendUnicodePiece(Manuscript& m, uint32_t lineCount, uint32_t textSize, std::vector<uint8_t> stored,
                        std::string& error) {
  if (m.kind != ManuscriptKind::Unicode || m.unicode == nullptr) {
    return Fail(error, "the manuscript is not of the Unicode kind");
  }
  // The text was created as a non-const object in LoadUnicodeImage, so casting the const away is
  // well defined. Whoever shares the pointer sees the change.
  UnicodeText& u = *std::const_pointer_cast<UnicodeText>(m.unicode);
  const UnicodePiece p{u.lineCount + 1, lineCount, textSize, static_cast<uint32_t>(stored.size()), 0};
  const std::string which = Cat("piece ", u.pieces.size() + 1);
  // The count of lines left cannot wrap, because both the load and this test keep u.lineCount
  // within the maximum.
  if (lineCount < 1 || lineCount > kMaxUnicodeLines - u.lineCount) {
    return Fail(error, Cat(which, " has ", lineCount, " lines, outside 1 to the ", kMaxUnicodeLines - u.lineCount,
                           " lines left"));
  }
  if (textSize < lineCount || textSize > kMaxPieceTextSize) {
    return Fail(error, Cat(which, " has ", textSize, " bytes of text for ", lineCount, " lines; at most ",
                           kMaxPieceTextSize));
  }
  // The last test before the first change, so a refused piece leaves the manuscript untouched. A
  // new piece has its whole frame walked here, not just its header.
  if (!CheckFrame(which, stored.data(), p, error)) return false;
  // pieces and grown must gain one entry together, since StoredPiece finds an added piece by its
  // distance from imagePieces.
  u.pieces.push_back(p);
  u.grown.push_back(std::move(stored));
  u.lineCount += lineCount;
  m.header.lineCount = static_cast<uint16_t>(std::min<LineNumber>(u.lineCount, 65535));
  return true;
}

void SetUnicodeInfoLines(Manuscript& m, const std::vector<std::string>& lines) {
  if (m.kind != ManuscriptKind::Unicode || m.unicode == nullptr) return;
  UnicodeText& u = *std::const_pointer_cast<UnicodeText>(m.unicode);
  // Lines past the tenth are dropped, so the front and the header's fixed array hold the same
  // ones. Header entries beyond the new count may keep old text, which the count hides.
  const size_t count = std::min<size_t>(lines.size(), kMaxInfoLines);
  u.front.infoLines.assign(lines.begin(), lines.begin() + static_cast<long>(count));
  m.header.infoLineCount = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) m.header.infoLines[i] = PcField<kInfoCapacity>(u.front.infoLines[i]);
}

// names and starts must be equally long and the starts must rise, as FillClassicSections and
// SectionStart index starts by the number of names. For sections in appended lines, call this
// after AppendUnicodePiece: the header leaves out starts beyond its current line count.
void SetUnicodeSections(Manuscript& m, const std::vector<std::string>& names, const std::vector<LineNumber>& starts) {
  if (m.kind != ManuscriptKind::Unicode || m.unicode == nullptr) return;
  UnicodeText& u = *std::const_pointer_cast<UnicodeText>(m.unicode);
  u.front.sectionNames = names;
  u.front.sectionStarts = starts;
  FillClassicSections(u.front, m.header);
}

std::span<const uint8_t> StoredPiece(const UnicodeText& u, size_t i) {
  // With 5 pieces in the image, piece 7 (counted from 0) is grown[2].
  if (i >= u.imagePieces) return u.grown[i - u.imagePieces];
  return u.image.bytes.subspan(static_cast<size_t>(u.pieces[i].offset), u.pieces[i].storedSize);
}

LineNumber TotalLines(const Manuscript& m) {
  // The header's count stops at 65,535 for a Unicode manuscript, so the full number has to come
  // from its text.
  return m.kind == ManuscriptKind::Unicode && m.unicode != nullptr ? m.unicode->lineCount : m.header.lineCount;
}

int SectionCount(const Manuscript& m) {
  if (m.kind == ManuscriptKind::Unicode && m.unicode != nullptr) {
    return static_cast<int>(m.unicode->front.sectionNames.size());
  }
  return m.header.sectionCount;
}

LineNumber SectionStart(const Manuscript& m, int k) {
  // Besides giving 0 for no such section, this keeps k - 1 within the array read below.
  if (k < 1 || k > SectionCount(m)) return 0;
  if (m.kind == ManuscriptKind::Unicode && m.unicode != nullptr) {
    return m.unicode->front.sectionStarts[static_cast<size_t>(k - 1)];
  }
  return m.header.sectionStarts[static_cast<size_t>(k - 1)];
}

UnicodePieceLines OpenUnicodePiece(const Manuscript& m, LineNumber n, bool keep) {
  UnicodePieceLines lines;
  const UnicodeText* u = m.unicode.get();
  if (m.kind != ManuscriptKind::Unicode || u == nullptr || n < 1 || n > u->lineCount) return lines;
  // The piece whose first line is the last one not after n.
  const auto after = std::upper_bound(u->pieces.begin(), u->pieces.end(), n,
                                      [](LineNumber v, const UnicodePiece& p) { return v < p.firstLine; });
  const size_t i = static_cast<size_t>(after - u->pieces.begin()) - 1;
  lines.piece = Piece(*u, i, keep);
  lines.firstLine = u->pieces[i].firstLine;
  return lines;
}

UnicodeLine OpenUnicodeLine(const Manuscript& m, LineNumber n) {
  UnicodeLine line;
  UnicodePieceLines lines = OpenUnicodePiece(m, n);
  // The piece is null when n is outside the text. A damaged piece has no line starts, so it must
  // leave here, and its lines read as empty.
  if (lines.piece == nullptr || lines.piece->damaged) return line;
  // The line holds on to its piece, so bytes stays valid for as long as the line does, even when
  // the cache has dropped the piece.
  line.piece = std::move(lines.piece);
  const size_t k = n - lines.firstLine;
  const uint32_t start = line.piece->lineStarts[k];
  line.bytes = line.piece->text.data() + start;
  // The next start less this one, less 1 for the LF. With the starts 0, 3, 4 and 6, line k = 0 has
  // 2 bytes and line k = 1 has none. The extra start at the end makes k + 1 valid for the last
  // line too.
  line.length = line.piece->lineStarts[k + 1] - start - 1;
  return line;
}

}  // namespace quire
