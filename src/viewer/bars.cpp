// The top line and the status line, both in barColour. Status line columns:
// 1-4 " L: ", 4-13 line number and percentage, 15-17 arrows, 20-53 key
// hints, 54-72 the output hint, 73-80 " <Q>uit ".
#include "viewer/bars.h"

#include <cmath>

#include "viewer/prompt.h"

namespace quire {

static std::string_view OutputHint(uint8_t outputOptions) {
  switch (outputOptions) {
    case 1: return "<P>rint, ";
    case 2: return "<T>o file,";
    case 3: return "<P>rint, <T>o file,";
    default: return "";
  }
}

void ShowBars(Viewer& viewer) {
  const ManuscriptHeader& header = viewer.manuscript->header;
  const uint8_t rows = viewer.state.screenRows;
  std::string top(header.title.text());
  top.resize(64, ' ');
  top += header.sectionCount > 0 ? " <I>nfo, <M>enu " : "         <I>nfo ";
  WriteAt(*viewer.screen, 1, 1, viewer.state.barColour, top);

  std::string bottom = " L: ";
  bottom += Blanks(10);
  bottom += "\x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, ";
  std::string hint(OutputHint(header.outputOptions));
  hint.resize(19, ' ');
  bottom += hint;
  bottom += " <Q>uit ";
  CentreText(viewer, 1, kColumns, rows, viewer.state.barColour, bottom);
  ShowPosition(viewer);
}

void ShowPosition(Viewer& viewer) {
  const ManuscriptHeader& header = viewer.manuscript->header;
  const ViewState& state = viewer.state;
  unsigned last = state.topLine + state.screenRows - 3u;
  if (last > header.lineCount) last = header.lineCount;
  const double percent =
      std::round(static_cast<double>(last) / static_cast<double>(header.lineCount) * 100.0);
  std::string figures = NumberText(static_cast<uint16_t>(last), 5);
  figures += NumberText(static_cast<uint16_t>(percent), 4);
  figures += '%';
  WriteAt(*viewer.screen, 4, state.screenRows, state.barColour, figures);

  if (header.sectionCount == 0) return;
  int k = header.sectionCount;
  for (int i = 1; i <= header.sectionCount - 1; ++i) {
    if (header.sectionStarts[i] > state.topLine) {  // sectionStarts[k + 1] > topLine
      k = i;
      break;
    }
  }
  std::string name = "\x15-";
  name += header.sectionNames[k - 1].text();
  CentreText(viewer, 23, 64, 1, state.barColour, name);
}

}  // namespace quire
