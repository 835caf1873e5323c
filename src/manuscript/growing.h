// A Unicode manuscript that grows while the reader shows it. quire-bind,
// viewing a text that is still arriving (a pipe), binds the first lines
// into an image that it hands the reader as always (kViewImageVariable),
// and names by kViewMoreVariable the read end of a pipe on which the rest
// follows, as records, all numbers little-endian:
//   1 byte   the record's kind: 'P' a piece, 'S' the front so far, 'E'
//            the end
//   4 bytes  L, the length of what follows, at most kMostRecordBytes
//   L bytes  'P': 4 bytes the piece's line count, 4 bytes its text's
//                 length, then its stored bytes, one zstd frame as in the
//                 image (unicode.h); its lines follow the last line so far
//            'S': a front as 'E' would bring it if the text ended after
//                 the pieces sent before it (its sections those found in
//                 them); the reader keeps the latest aside and takes it
//                 only if the text is cut, so the sections never change
//                 under a reader who is using them
//            'E': a front in the image's layout, checked against the lines
//                 so far; the reader takes its info lines and its sections
//                 only (the text's other fields cannot change once it is
//                 shown; its sections are known only once it is whole)
// The writer closes the pipe after 'E'; nothing follows it. The writer is
// a child of the reader's process (quire-bind forks it, then execs the
// reader), and kViewBinderVariable gives its process id, so the reader
// reaps it when the text has ended or is cut. kViewSectionsVariable set
// says that the end brings sections (the first image has none), so that
// the section menu waits for them. A pipe that
// ends before 'E', or a record that fails its checks, ends the text where
// it stands: the text is cut, and its info box says so. The reader takes
// records only between keys (its key loop polls the pipe beside the
// terminal), so no line changes while a command reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/manuscript.h"

namespace quire {

struct UnicodeFront;

inline constexpr char kViewMoreVariable[] = "QUIRE_VIEW_MORE";
inline constexpr char kViewBinderVariable[] = "QUIRE_VIEW_BINDER";
inline constexpr char kViewSectionsVariable[] = "QUIRE_VIEW_SECTIONS";
inline constexpr uint8_t kPieceRecord = 'P';
inline constexpr uint8_t kEndRecord = 'E';
inline constexpr uint8_t kSoFarRecord = 'S';
inline constexpr size_t kRecordHeadSize = 5;
inline constexpr uint32_t kMostRecordBytes = 1 << 20;

// The reader's side of the pipe.
struct GrowingText {
  int fd = -1;                   // the pipe; -1 once the text is whole or cut
  std::vector<uint8_t> pending;  // what has come of records not yet whole
  bool cut = false;              // it stopped before its end record
  int binder = 0;                // the writer's process id, until it is reaped; 0 none
  bool sectionsToCome = false;   // the end brings the text's sections
  std::vector<uint8_t> soFar;    // the latest 'S' record's front, taken at a cut
};

enum class Growth : uint8_t {
  Waiting,  // nothing new
  Grew,     // lines were added, more may come
  Ended,    // the text is whole or cut (lines may have been added too)
};

// The pipe that quire-bind names by kViewMoreVariable, the writer's
// process id by kViewBinderVariable and whether sections come by
// kViewSectionsVariable, taken out of the environment (so that
// no command the reader runs sees them), the pipe made not to block; none
// (fd -1) when no pipe is named, and cut (the manuscript's info box saying
// so) when one is named that cannot be read. Once the text has ended or is
// cut the writer is reaped, killed first if it has not yet exited (it has
// nothing left to do). A process that is not the reader's child is never
// touched, so the reader's own children are left to their waits.
GrowingText TakeGrowingText(Manuscript& manuscript);
// True while more may come.
inline bool Growing(const GrowingText& growing) { return growing.fd >= 0; }
// True while more may come and the end brings sections.
inline bool SectionsToCome(const GrowingText& growing) { return Growing(growing) && growing.sectionsToCome; }
// Reads what has come, never waiting, and takes its whole records (a
// bounded amount at a time, so keys are not kept waiting).
Growth TakeArrivals(GrowingText& growing, Manuscript& manuscript);
// Takes bytes that came on the pipe (TakeArrivals reads them): the whole
// records among them, a record not yet whole kept for the next bytes. A
// fault ends the text where it stands, cut.
Growth TakeRecordBytes(GrowingText& growing, Manuscript& manuscript, std::span<const uint8_t> bytes);
// Takes every record until the end, waiting for them (for a reader that
// writes the whole text rather than show it).
void TakeWholeText(GrowingText& growing, Manuscript& manuscript);
// Ends the growth where it stands: the pipe closed (a writer still at work
// stops on its next write), the front so far taken (its info lines and
// sections, when it holds against the lines that came), the info box's
// first line saying the text was cut. Harmless on a text that is not
// growing.
void StopGrowing(GrowingText& growing, Manuscript& manuscript);
// "Loading stopped at line 1,234; the rest is left out".
std::string CutNote(LineNumber lines);

// The writer's records: a piece of text (whole lines, each ended by LF)
// stored at the compression level given, the front so far, and the end
// with its front.
std::vector<uint8_t> PieceRecord(std::string_view text, uint32_t lines, int level);
std::vector<uint8_t> SoFarRecord(const UnicodeFront& front);
std::vector<uint8_t> EndRecord(const UnicodeFront& front);

}  // namespace quire
