// Giving back and keeping the reader's place. Every figure read from the
// state file is checked here, against the manuscript and the screen as
// they are now, before the viewer uses it.
#include "viewer/place_memory.h"

#include <algorithm>

#include "manuscript/plain_text.h"
#include "manuscript/unicode.h"
#include "screen/field_text.h"
#include "screen/input_field.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/loading.h"
#include "viewer/page.h"

namespace quire {

namespace {

// The longest text the search prompt holds.
constexpr size_t kMaxSearchText = 37;

// A search text the prompt could have taken: typable characters only, or
// for a Unicode manuscript what its Unicode field gives.
bool IsSearchText(const Manuscript& manuscript, std::string_view text) {
  if (manuscript.kind == ManuscriptKind::Unicode) return IsFieldText(text);
  return text.size() <= kMaxSearchText && std::all_of(text.begin(), text.end(), [](char c) {
           return InTypableChars(static_cast<uint8_t>(c));
         });
}

void GiveBackSearch(Viewer& viewer, const std::string& text) {
  ViewState& state = viewer.state;
  if (text.empty() || !IsSearchText(*viewer.manuscript, text)) return;
  state.searchText = text;
  state.upperSearchText = FoldForSearch(text);
  state.globalSearch = true;
  state.searchFirst = 1;
  state.searchLast = TotalLines(*viewer.manuscript);
  state.resumeLine = state.topLine;  // R finds the next match from the page on
}

void GiveBackScheme(Viewer& viewer, int scheme, const ColourParameter& parameter) {
  if (scheme < 0 || scheme > kLastScheme) return;
  viewer.places.keptScheme = scheme;
  if (parameter.given) return;  // the command line wins
  viewer.state.currentScheme = static_cast<uint8_t>(scheme);
  if (!IsColourDisplay(*viewer.screen)) return;
  ApplyColourScheme(viewer, viewer.state.currentScheme);
  SetPromptColour(viewer);
}

// What the state file keeps of this run.
KeptPlace PlaceToKeep(const Viewer& viewer) {
  const ViewState& state = viewer.state;
  KeptPlace place;
  place.topLine = state.topLine;
  place.columnOffset = state.columnOffset;
  place.scheme = viewer.places.keptScheme;
  if (viewer.places.schemeStepped) {
    const bool own = state.currentScheme == viewer.manuscript->header.schemeNumber;
    place.scheme = own ? -1 : state.currentScheme;
  }
  place.onMenu = viewer.places.firstOpen;
  // A section given back to a text whose sections never came stays kept.
  place.currentSection = viewer.places.sectionToCome != 0 ? viewer.places.sectionToCome : state.currentSection;
  place.searchText = state.searchText;
  return place;
}

}  // namespace

HeldBytes PlaceImage(const Manuscript& manuscript, const HeldBytes& image, bool viewed) {
  if (!viewed) return image;
  if (manuscript.kind == ManuscriptKind::Unicode && manuscript.unicode != nullptr &&
      !manuscript.unicode->pieces.empty()) {
    const HeldBytes& whole = manuscript.unicode->image;
    const size_t text = std::min<size_t>(manuscript.unicode->pieces.front().offset, whole.bytes.size());
    return {whole.bytes.subspan(text), whole.holder, whole.mapped};  // the stored pieces
  }
  std::vector<uint8_t> text = WriteWordTable(manuscript.words);
  text.insert(text.end(), manuscript.text.begin(), manuscript.text.end());
  return HoldCopy(std::move(text));
}

bool GiveBackPlace(Viewer& viewer, const ColourParameter& parameter, bool& onFirst) {
  KeptPlace kept;
  if (!ReadKeptPlace(viewer.places.book, kept)) return false;
  ViewState& state = viewer.state;
  AwaitLines(viewer, kept.topLine + state.screenRows - 3);  // a text still arriving
  state.topLine = static_cast<LineNumber>(std::clamp<int64_t>(kept.topLine, 1, LastPageTop(viewer)));
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  state.columnOffset = static_cast<uint16_t>(std::min<uint32_t>(kept.columnOffset, unicode ? UINT16_MAX : kMaxColumnOffset));
  GiveBackScheme(viewer, kept.scheme, parameter);
  GiveBackSearch(viewer, kept.searchText);
  if (kept.currentSection >= 1 && kept.currentSection <= static_cast<uint32_t>(SectionCount(*viewer.manuscript))) {
    state.currentSection = static_cast<uint8_t>(kept.currentSection);
  } else if (SectionsComing(viewer) && kept.currentSection >= 1 && kept.currentSection <= static_cast<uint32_t>(kMaxSections)) {
    viewer.places.sectionToCome = kept.currentSection;  // checked against them when they come
  }
  onFirst = kept.onMenu;
  return true;
}

void KeepViewerPlace(Viewer& viewer) {
  if (viewer.places.book.Open()) KeepPlace(viewer.places.book, PlaceToKeep(viewer));
}

void ClearPlaceNotice(Viewer& viewer) {
  if (!viewer.places.notice) return;
  viewer.places.notice = false;
  ShowBars(viewer);
}

}  // namespace quire
