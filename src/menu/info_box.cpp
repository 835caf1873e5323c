// The info box. Its colours do not follow the colour scheme; nothing on the
// page is redrawn when it closes, as the cells it covered come back saved.
#include "menu/info_box.h"

#include "manuscript/line_items.h"
#include "menu/middle.h"
#include "viewer/colours.h"

namespace quire {

TextBox InfoBox(const Viewer& viewer) {
  const ManuscriptHeader& header = viewer.manuscript->header;
  const int shift = MiddleShift(viewer.state.screenRows);
  TextBox box = BoxOverPage(*viewer.screen);
  box.top = 6 + shift;
  box.bottom = 20 + shift;
  // A Unicode manuscript's lines as themselves; the header holds them as PC codes.
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  for (int i = 0; i < header.infoLineCount && i < kMaxInfoLines; ++i) {
    if (unicode) {
      box.utf8Lines.push_back(LabelUtf8(*viewer.manuscript, Label::Info, i));
    } else {
      box.lines.push_back(header.infoLines[i].text());
    }
  }
  return box;
}

void ShowInfoBox(Viewer& viewer) {
  const auto place = [](const void* v) { return InfoBox(*static_cast<const Viewer*>(v)); };
  ShowTextBox(*viewer.screen, InfoBox(viewer), TextBoxPlace{place, &viewer});
  UseTextColour(viewer);
}

}  // namespace quire
