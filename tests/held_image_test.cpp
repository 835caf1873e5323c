// A Unicode image read in place: mapped from its file (at any offset, as
// an appended one is), its pages given back after the loader's pass, a
// view's memory file mapped only when sealed against shrinking, and pieces
// added after loading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "manuscript/appended.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"

namespace quire {
namespace {

// Lines of letters in no order, so that the image stays large: about
// `bytes` of text.
std::string RandomText(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    const size_t length = random() % 90;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += " Σ~\n";
  }
  return text;
}

std::string LineOf(const std::string& text, LineNumber n) {
  std::istringstream in(text);
  std::string line;
  for (LineNumber k = 0; k < n; ++k) std::getline(in, line);
  return line;
}

// A temporary file of lead junk bytes, then bytes; its descriptor.
int TemporaryFile(size_t lead, const std::vector<uint8_t>& bytes) {
  char path[] = "/tmp/quire-held-XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  const std::vector<uint8_t> junk(lead, 'j');
  EXPECT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// The resident kilobytes of the mapping that holds p (0 when p is in none).
long ResidentKb(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {  // a mapping's first line
      inside = from <= at && at < to;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::atol(line.c_str() + 4);
    }
  }
  return 0;
}

TEST(HeldImage, AMappedImageReadsAsItsBytesAndStaysMostlyOnDisk) {
  const std::string text = RandomText(6 << 20, 1);
  const std::vector<uint8_t> image = WriteUnicodeImage(UnicodeFront{}, text);
  ASSERT_GT(image.size(), size_t{3} << 20);
  for (const size_t lead : {size_t{0}, size_t{1000}}) {
    const int fd = TemporaryFile(lead, image);
    HeldBytes held;
    ASSERT_TRUE(HoldFileRange(fd, lead, image.size(), held));
    HeldBytes past;
    EXPECT_FALSE(HoldFileRange(fd, lead + 1, image.size(), past)) << "one byte past the file's end";
    close(fd);  // the mapping outlives the descriptor
    EXPECT_TRUE(held.mapped);
    ASSERT_TRUE(std::equal(held.bytes.begin(), held.bytes.end(), image.begin(), image.end())) << lead;
    ReleaseHeld(held, 0, held.bytes.size());
    Manuscript m;
    std::string error;
    ASSERT_TRUE(LoadHeldImage(held, m, error)) << error;
    // The loader's pass over every piece's frame gave its pages back.
    EXPECT_LE(ResidentKb(held.bytes.data()), 64) << lead;
    held = HeldBytes{};  // the manuscript keeps the mapping alive
    const LineNumber last = TotalLines(m);
    for (const LineNumber n : {LineNumber{1}, last / 2, last}) EXPECT_EQ(LineText(m, n, true), LineOf(text, n));
  }
}

TEST(HeldImage, SmallRangesAreRead) {
  const std::vector<uint8_t> image = WriteUnicodeImage(UnicodeFront{}, "one\ntwo\n");
  const int fd = TemporaryFile(3, image);
  HeldBytes held;
  ASSERT_TRUE(HoldFileRange(fd, 3, image.size(), held));
  EXPECT_FALSE(held.mapped);
  EXPECT_TRUE(std::equal(held.bytes.begin(), held.bytes.end(), image.begin(), image.end()));
  EXPECT_FALSE(HoldFileRange(fd, 3, image.size() + 1, held)) << "past the file's end";
  close(fd);
}

// A view's memory file is mapped only when sealed against shrinking: one
// that could be cut short under the reader is read.
TEST(HeldImage, AViewIsMappedOnlyWhenSealed) {
  const std::vector<uint8_t> image = WriteUnicodeImage(UnicodeFront{}, RandomText(400000, 2));
  ASSERT_GE(image.size(), kSmallestMapped);
  for (const bool sealed : {true, false}) {
    const int fd = memfd_create("held-test", MFD_ALLOW_SEALING);
    ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    if (sealed) {
      ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
    }
    setenv(kViewImageVariable, std::to_string(fd).c_str(), 1);
    const OwnManuscript own = ReadOwnManuscript();
    EXPECT_EQ(own.state, OwnManuscriptState::Appended) << own.problem;
    EXPECT_EQ(own.image.mapped, sealed);
    EXPECT_TRUE(std::equal(own.image.bytes.begin(), own.image.bytes.end(), image.begin(), image.end()));
    EXPECT_EQ(getenv(kViewImageVariable), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
  }
}

// A piece appended after loading reads as if the image had held it, and the
// image written again loads with every line; a piece that fails the
// loader's checks is refused and nothing changes.
TEST(HeldImage, PiecesAddedAfterLoading) {
  const std::string first = "one\ntwo ~\n";
  const std::string second = "three Σ\nfour\nfive\n";
  Manuscript m;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(WriteUnicodeImage(UnicodeFront{}, first), m, error)) << error;
  Manuscript other;
  ASSERT_TRUE(LoadManuscriptImage(WriteUnicodeImage(UnicodeFront{}, second), other, error)) << error;
  const std::span<const uint8_t> frame = StoredPiece(*other.unicode, 0);
  struct Refused {
    const char* what;
    std::vector<uint8_t> stored;
    uint32_t lines, size;
    const char* expected;
  };
  const std::vector<uint8_t> sound(frame.begin(), frame.end());
  const Refused refused[] = {
      {"no lines", sound, 0, static_cast<uint32_t>(second.size()), "has 0 lines"},
      {"a text size not the frame's", sound, 3, static_cast<uint32_t>(second.size() + 1), "not one compressed frame"},
      {"no frame", {'x', 'y', 'z'}, 3, static_cast<uint32_t>(second.size()), "not one compressed frame"},
      {"too many lines", sound, kMaxUnicodeLines, static_cast<uint32_t>(second.size()), "lines left"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(AppendUnicodePiece(m, r.lines, r.size, r.stored, error)) << r.what;
    EXPECT_NE(error.find(r.expected), std::string::npos) << r.what << ": " << error;
    EXPECT_EQ(m.unicode->pieces.size(), 1u) << r.what;
    EXPECT_EQ(TotalLines(m), 2u) << r.what;
  }
  ASSERT_TRUE(AppendUnicodePiece(m, 3, static_cast<uint32_t>(second.size()), sound, error)) << error;
  ASSERT_EQ(TotalLines(m), 5u);
  const char* lines[] = {"one", "two ~", "three Σ", "four", "five"};
  for (LineNumber n = 1; n <= 5; ++n) EXPECT_EQ(LineText(m, n, true), lines[n - 1]) << n;
  Manuscript again;
  ASSERT_TRUE(LoadManuscriptImage(JoinPieces(m), again, error)) << error;
  ASSERT_EQ(TotalLines(again), 5u);
  for (LineNumber n = 1; n <= 5; ++n) EXPECT_EQ(LineText(again, n, true), lines[n - 1]) << n;
}

}  // namespace
}  // namespace quire
