// A source from its bytes to UTF-8 text, the first stage of a binding:
// reading in bounded memory (stopping once a limit of the format is certain
// to be passed), refusing binary data, and decoding the encoding (UTF-8,
// else Windows-1252 or Latin-1, or the one named) with a byte-order mark
// skipped and CR LF and lone CR line ends made LF.
//
// Byte offsets in messages count from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"

namespace quire {

// The most of a source that is read and kept. A text block of 64,512 bytes
// holds at most 516,096 characters (a stored byte stands for eight at most),
// which take at most 1.5 MB as UTF-8 even with every line end a CR LF.
inline constexpr size_t kMostSourceBytes = size_t{4} << 20;
// Past the kept bytes, lines of a file are only counted, up to this many
// bytes. A pipe (standard input) may never end: it is read no further than
// the most that is kept.
inline constexpr uint64_t kMostCountedBytes = uint64_t{1} << 30;

// What the Unicode kind reads at most: its lines, and a text of a quarter
// of its largest, which binds in a few GB of memory.
inline constexpr size_t kMostUnicodeSourceBytes = size_t{256} << 20;

// The limits that reading stops at: the classic kind's unless a bind may
// write the Unicode kind.
struct SourceLimits {
  uint64_t textLines = kMaxLines;
  size_t bytes = kMostSourceBytes;
  bool unicode = false;
};

// What the test for binary data looks at.
inline constexpr size_t kFirstBlock = 4096;

struct SourceBytes {
  std::vector<uint8_t> bytes;  // the whole source, unless `certain` says why not
  std::vector<uint8_t> head;   // the first kFirstBlock bytes, always kept
  uint64_t size = 0;           // bytes read in all
  bool whole = true;           // size is the source's size: nothing was left unread
  // The first byte that shows the source is no text (FindBinaryData), when
  // lines were counted; reading stops there.
  size_t binaryAt = 0;
  // Set when the source is certain to pass a limit; the bytes are then dropped.
  std::optional<Diagnostic> certain;
  // Viewing: the source lines read (or, when not whole, read so far), and
  // those past the kept bytes, which were cut at a line end instead of dropped.
  uint64_t lines = 0;
  uint64_t linesCut = 0;
};

// Viewing a file: past the kept bytes, lines are counted up to this many
// bytes more (a pipe is read no further than the kept bytes).
inline constexpr uint64_t kMostViewCountedBytes = uint64_t{64} << 20;

// Reads a source from stream. Lines are counted, and binary data looked for,
// only for an encoding in which a line end is the byte LF or CR
// (countLines), and not after a UTF-16 byte-order mark.
// Viewing (keepWhatFits), the kept bytes end at the last line end before
// the limit, and the lines after it are counted (up to
// kMostViewCountedBytes more) instead of making the source certain to fail.
// Reading stops at the limits given: the classic kind's unless a bind may
// write the Unicode kind.
bool ReadSourceBytes(std::FILE* stream, bool countLines, SourceBytes& out, bool keepWhatFits = false,
                     const SourceLimits& limits = {});

// The first byte (counted from 1) that shows bytes are no text: a NUL, or a
// control byte when such bytes make up a quarter of the first block; 0 when
// there is none. The overstrikes and style sequences of a formatted manual
// page are no such control bytes.
size_t FindBinaryData(std::span<const uint8_t> bytes);

struct DecodedText {
  std::string text;  // UTF-8, lines ended by LF
  std::vector<Diagnostic> diagnostics;
  // What the bytes were read as: the encoding named, else "UTF-8",
  // "CP1252", "ISO-8859-1" or "UTF-16" as guessed (iconv's names).
  std::string readAs;
};

// The bytes as UTF-8 text. With no encoding named, bytes that are not
// valid UTF-8 are read as Windows-1252 (as Latin-1 when they use a byte that
// Windows-1252 leaves undefined), with a warning; a UTF-16 byte-order mark
// means UTF-16. A named encoding is converted by iconv, and UTF-8 named is
// strict: what is not valid is left for the binder to report. False (with
// the error in diagnostics) when the bytes cannot be decoded.
bool DecodeSource(std::span<const uint8_t> bytes, std::string_view encoding, DecodedText& out);

// Whether the bytes are already the text DecodeSource gives for them: valid
// UTF-8 (or named UTF-8), with no byte-order mark and no CR. Such a source
// is bound from its bytes as they are, with no copy.
bool IsDecodedAlready(std::span<const uint8_t> bytes, std::string_view encoding);

// The LF bytes in text: its lines, but for a last one without its end.
size_t CountLineEnds(std::string_view text);

// Whether bytes begin with a UTF-16 byte-order mark.
bool HasUtf16Mark(std::span<const uint8_t> bytes);

// Whether the encoding's line ends are the bytes LF and CR (not UTF-16 or UTF-32).
bool HasByteLineEnds(std::string_view encoding);

}  // namespace quire
