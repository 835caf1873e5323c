// Loading the three pieces: every count and length against the layout's
// limits, every line index against the text block (each line must end in a
// CR inside it), and every word code in use against the word table. A
// manuscript that passes cannot make a reader look outside its pieces.
#include <cstring>

#include "manuscript/manuscript.h"
#include "manuscript/unicode.h"
#include "message/message.h"

namespace quire {

namespace {

// Takes the message by value and moves it into error, then gives false, so that a check can report
// and leave in one return statement.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

template <size_t N>
bool CheckField(const TextField<N>& field, std::string_view what, std::string& error) {
  // The length byte can say up to 255 whatever the capacity is, so it is held against N itself: a
  // title of 30 characters passes, one of 31 is refused.
  if (field.length <= N) return true;
  return Fail(error, Cat(what, " is ", field.length, " characters long; at most ", N, " fit"));
}

// Each count is tested before the loop that it bounds, because the loops index fixed arrays: a
// menu header count of 4 would read past the three fields there are. Messages number the fields
// from 1.
bool CheckCounts(const ManuscriptHeader& h, std::string& error) {
  if (h.leftMargin > kMaxMargin) {
    return Fail(error, Cat("left margin ", h.leftMargin, " is over ", kMaxMargin));
  }
  if (!CheckField(h.title, "the title", error)) return false;
  if (h.menuHeaderCount > kMaxMenuHeaderLines) {
    return Fail(error, Cat(h.menuHeaderCount, " menu header lines; at most ", kMaxMenuHeaderLines));
  }
  for (int j = 0; j < h.menuHeaderCount; ++j) {
    if (!CheckField(h.menuHeaderLines[j], Cat("menu header line ", j + 1), error)) {
      return false;
    }
  }
  if (h.sectionCount > kMaxSections) {
    return Fail(error, Cat(h.sectionCount, " sections; at most ", kMaxSections));
  }
  for (int k = 0; k < h.sectionCount; ++k) {
    if (!CheckField(h.sectionNames[k], Cat("the name of section ", k + 1), error)) {
      return false;
    }
  }
  if (h.infoLineCount > kMaxInfoLines) {
    return Fail(error, Cat(h.infoLineCount, " information lines; at most ", kMaxInfoLines));
  }
  for (int i = 0; i < h.infoLineCount; ++i) {
    if (!CheckField(h.infoLines[i], Cat("information line ", i + 1), error)) {
      return false;
    }
  }
  if (h.lineCount < 1 || h.lineCount > kMaxLines) {
    return Fail(error, Cat(h.lineCount, " lines; a manuscript has 1 to ", kMaxLines));
  }
  return true;
}

bool CheckSectionStarts(const ManuscriptHeader& h, std::string& error) {
  if (h.sectionStartCount > kMaxSectionStarts) {
    return Fail(error, Cat(h.sectionStartCount, " section starts; at most ", kMaxSectionStarts));
  }
  // More starts than sections are allowed, and the surplus ones are checked below like the rest.
  // Fewer are refused, since SectionStart reads a start for each section that has a name.
  if (h.sectionStartCount < h.sectionCount) {
    return Fail(error, Cat(h.sectionCount, " sections but only ", h.sectionStartCount, " section starts"));
  }
  for (int k = 0; k < h.sectionStartCount; ++k) {
    const uint16_t start = h.sectionStarts[k];
    if (start < 1 || start > h.lineCount) {
      return Fail(error, Cat("section ", k + 1, " starts at line ", start, ", outside lines 1 to ", h.lineCount));
    }
    // Starts must rise strictly: 1, 40, 40 fails at k = 2, reported as section 3 not after section
    // 2. The k > 0 test keeps the first start from looking at an entry before the array.
    if (k > 0 && start <= h.sectionStarts[k - 1]) {
      return Fail(error, Cat("section ", k + 1, " starts at line ", start, ", not after section ", k, " (", h.sectionStarts[k - 1], ")"));
    }
  }
  return true;
}

// Each line's index lies in the text, a CR ends it there, and each word code
// it holds names an entry of 1 to 5 characters; and whether the lines stand
// one after another.
bool CheckLines(Manuscript& m, std::string& error) {
  const ManuscriptHeader& h = m.header;
  const size_t size = m.text.size();
  // Each start of the reader checks its manuscript: the lines' bytes are
  // looked at only when they hold word codes and some entry of the word
  // table is out of bounds.
  bool badWord = false;
  for (const auto& entry : m.words.entries) badWord |= entry.length < 1 || entry.length > kWordCapacity;
  // Without compression no byte counts as a word code, so a bad table entry can do no harm and the
  // lines need not be scanned for it.
  badWord = badWord && h.compressed != 0;
  bool inOrder = true;
  for (int i = 0; i < h.lineCount; ++i) {
    const size_t at = h.LineIndex[i];
    if (at >= size) {
      return Fail(error, Cat("line ", i + 1, " begins at byte ", at, ", outside the text block of ", size, " bytes"));
    }
    // The tests depend on their order: i == 0 keeps the first line from reading an entry before
    // it, and at being above the previous offset makes it at least 1, so at - 1 lies in the text.
    // A false result does not refuse the manuscript.
    inOrder = inOrder && (i == 0 || (at > h.LineIndex[i - 1] && m.text[at - 1] == kCR));
    const void* cr = std::memchr(m.text.data() + at, kCR, size - at);
    if (cr == nullptr) {
      return Fail(error, Cat("line ", i + 1, " has no end inside the text block"));
    }
    if (!badWord) continue;
    // OpenLine does not test for a missing CR, so it may be called here only after the memchr
    // above has found one.
    const StoredLine line = OpenLine(m, static_cast<uint16_t>(i + 1));
    for (size_t j = 0; j < line.length; ++j) {
      const uint8_t b = line.bytes[j];
      if (!IsWordCode(m, line, b)) continue;
      // IsWordCode has limited b to 127..254, so the index is 0..127. Byte 130 reads entries[3],
      // which the message calls word 4.
      const uint8_t length = m.words.entries[b - kFirstWordCode].length;
      if (length < 1 || length > kWordCapacity) {
        return Fail(error, Cat("line ", i + 1, " uses word ", b - kFirstWordCode + 1, ", which has ", length,
                                 " characters; a word has 1 to ", kWordCapacity));
      }
    }
  }
  m.linesInOrder = inOrder;
  return true;
}

}  // namespace

// out is filled before its contents are checked, so after a false result it may hold the refused
// pieces and must not be read. The sizes come first because the fixed-size spans taken below need
// blocks of exactly those lengths.
bool LoadManuscript(std::span<const uint8_t> header, std::span<const uint8_t> text,
                    std::span<const uint8_t> words, Manuscript& out, std::string& error) {
  out.kind = ManuscriptKind::Classic;
  out.unicode.reset();
  out.linesInOrder = false;
  if (header.size() != kHeaderSize) {
    return Fail(error, Cat("the header block has ", header.size(), " bytes, not ", kHeaderSize));
  }
  if (words.size() != kWordTableSize) {
    return Fail(error, Cat("the word table has ", words.size(), " bytes, not ", kWordTableSize));
  }
  if (text.size() > kMaxTextSize) {
    return Fail(error, Cat("the text block has ", text.size(), " bytes; at most ", kMaxTextSize));
  }
  out.header = ReadHeader(header.first<kHeaderSize>());
  out.words = ReadWordTable(words.first<kWordTableSize>());
  out.text.assign(text.begin(), text.end());
  // The order matters: CheckSectionStarts compares against the line count, and CheckLines walks
  // LineIndex up to it, both after CheckCounts has bounded it.
  return CheckCounts(out.header, error) && CheckSectionStarts(out.header, error) &&
         CheckLines(out, error);
}

std::vector<uint8_t> JoinPieces(const Manuscript& m) {
  if (m.kind == ManuscriptKind::Unicode && m.unicode != nullptr) return UnicodeImage(*m.unicode);
  // LoadHeldImage cuts the image at these same places: the words begin at byte 36,946 and the text
  // at byte 37,714.
  std::vector<uint8_t> image = WriteHeader(m.header);
  const std::vector<uint8_t> words = WriteWordTable(m.words);
  image.insert(image.end(), words.begin(), words.end());
  image.insert(image.end(), m.text.begin(), m.text.end());
  return image;
}

bool LoadManuscriptImage(std::span<const uint8_t> image, Manuscript& out, std::string& error) {
  // A Unicode manuscript goes on reading its image after loading, so it needs bytes of its own.
  // The classic path copies what it keeps and can read the caller's bytes where they are.
  if (IsUnicodeImage(image)) return LoadUnicodeImage(HoldCopy({image.begin(), image.end()}), out, error);
  return LoadHeldImage(HoldStatic(image), out, error);
}

bool LoadHeldImage(const HeldBytes& held, Manuscript& out, std::string& error) {
  if (IsUnicodeImage(held.bytes)) return LoadUnicodeImage(held, out, error);
  const std::span<const uint8_t> image = held.bytes;
  out.kind = ManuscriptKind::Classic;
  out.unicode.reset();
  // The subspans below need these bytes to exist. An image of exactly 37,714 bytes gets past this
  // test with an empty text block and is refused later.
  if (image.size() < kHeaderSize + kWordTableSize) {
    return Fail(error, Cat("the manuscript has ", image.size(),
                           " bytes, too few for its header and word table"));
  }
  return LoadManuscript(image.subspan(0, kHeaderSize), image.subspan(kHeaderSize + kWordTableSize),
                        image.subspan(kHeaderSize, kWordTableSize), out, error);
}

StoredLine OpenLine(const Manuscript& m, LineNumber n) {
  StoredLine line;
  if (m.kind != ManuscriptKind::Classic || n < 1 || n > m.header.lineCount) return line;
  const size_t start = m.header.LineIndex[SelectTextBlock(static_cast<uint16_t>(n)) - 1];
  const uint8_t* p = m.text.data() + start;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p, kCR, m.text.size() - start));
  // The mark counts only under compression; elsewhere a leading byte 1 stays part of the line. The
  // bytes 1, 'H', 'i', CR open as a literal line of length 2, in which no byte is taken for a word
  // code.
  if (m.header.compressed != 0 && p < end && *p == LiteralLineMark) {
    line.literal = true;
    ++p;
  }
  line.bytes = p;
  line.length = static_cast<size_t>(end - p);
  return line;
}

}  // namespace quire
