// SendToFile in the order of its steps. The file takes each character as
// UTF-8 (for the classic kind the glyph its code page 437 code shows on the
// screen) and each line end as LF, this platform's text conventions.
#include "output/save_file.h"

#include <string>
#include <vector>

#include "manuscript/line_items.h"
#include "manuscript/plain_text.h"
#include "output/output_range.h"
#include "output/text_file.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "viewer/bars.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr std::string_view kLineEnd = "\n";

// The text of line n as the file holds it, in UTF-8: "<" and ">" for the
// style switches, the classic kind's hidden '~' left out (a Unicode
// manuscript's '~' is a character like any other).
void SavedLineText(const std::vector<LineItem>& items, std::string& text) {
  text.clear();
  for (const LineItem& item : items) {
    switch (item.kind) {
      case ItemKind::Style: text += IsStyleOn(item.style) ? '<' : '>'; break;
      case ItemKind::Tab: text.append(8, ' '); break;
      case ItemKind::Hidden: break;
      case ItemKind::Char: AppendUtf8(text, item.ch); break;
    }
  }
  text += kLineEnd;
}

// Esc, not an extended key, was typed; the other keys typed meanwhile are
// kept and act once the save is over.
bool EscPressed(Screen& screen) { return EscTyped(screen); }

// The page and the bars again after Esc; the save has taken back its file.
void EndCancelled(Viewer& viewer) {
  ShowBars(viewer);
  DrawPage(viewer);
}

}  // namespace

void SendToFile(Viewer& viewer, SaveFileState& save) {
  Screen& screen = *viewer.screen;
  ViewState& state = viewer.state;
  ChooseOutputRange(viewer);
  if (state.escaped) return;
  // A Unicode manuscript's prompts take any character: the name is UTF-8.
  const bool utf8 = viewer.manuscript->kind == ManuscriptKind::Unicode;
  save.outputFileName = AskText(viewer, "Filename to send to: ", save.outputFileName,
                                utf8 ? FieldChars::kUnicode : FieldChars::kFileName);
  if (state.escaped) return;
  const std::string path = OutputPath(save.outputFileName, utf8);
  const bool exists = FileExists(path);
  if (exists && AskSingleKey(viewer, " File already exists, Overwrite? (Y/N) Y ",
                             "\r\x1b" "YN") != 'Y') {
    return;
  }
  OutputFile file;
  std::string why;
  if (!CreateOutputFile(file, path, exists, why)) {
    ShowMessage(viewer, "Cannot create " + save.outputFileName + (why.empty() ? "" : ": " + why), utf8);
    return;
  }
  WritePromptLine(viewer, state.promptColour, " . . . sending text to " + UpperCase(save.outputFileName) + " ", utf8);
  // A pipe or a device that takes nothing holds the save: Esc then cancels
  // it as between lines, and other keys are read (and kept) as they come.
  file.held = HeldWrite{[](void* s) { return EscPressed(*static_cast<Screen*>(s)); }, &screen};
  // Ended meanwhile by a signal or a lost terminal, the program takes the
  // file back as Esc does.
  save.writing = &file;
  bool written = WriteOutput(file, kLineEnd) && WriteOutput(file, kLineEnd);
  bool cancelled = file.cancelled;
  std::vector<LineItem> items;
  std::string text;
  for (LineNumber n = state.rangeFirst; written && !cancelled && n <= state.rangeLast; ++n) {
    OutputLineItems(viewer, n, items);
    SavedLineText(items, text);
    written = WriteOutput(file, text);
    cancelled = file.cancelled || EscPressed(screen);
  }
  save.writing = nullptr;
  if (cancelled) {
    DiscardOutputFile(file);
    EndCancelled(viewer);
    return;
  }
  // Closing writes the last of the buffer: its failure is a write error too.
  if (!CloseOutputFile(file)) {
    if (file.cancelled) {
      EndCancelled(viewer);
    } else {
      ShowMessage(viewer, "File write error");
    }
    return;
  }
  ShowBars(viewer);
}

void TakeBackSave(SaveFileState& save) {
  if (save.writing == nullptr) return;
  DiscardOutputFile(*save.writing);
  save.writing = nullptr;
}

}  // namespace quire
