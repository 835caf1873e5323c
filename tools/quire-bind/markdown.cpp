// Markdown to markup: the text is parsed by cmark-gfm (CommonMark with the
// table and strikethrough extensions) and its tree laid out as lines.
//
// Layout: blocks are parted by a blank line (none inside tight lists);
// paragraphs and headings are wrapped to the page; a block quote puts a bar
// before its lines and a list item its bullet or number before the first
// line and blanks of the same width before the others, so nested blocks
// nest their prefixes. Code blocks keep their lines, indented by four.
// Headings at the top level of the text begin sections; a leading HTML
// comment may hold the header's directives.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bind.h"
#include "front.h"
#include "manuscript/manuscript.h"
#include "message/message.h"
#include "screen/charset.h"
#include "source_text.h"

namespace quire {

namespace {

constexpr int kPageWidth = 80;
constexpr int kCodeIndent = 4;
constexpr int kLeastColumn = 6;  // a table column is not narrowed below this
// The layout recurses once per level of nesting; no page shows more levels.
constexpr int kMostNesting = 100;
// What the parser is given at most (kMostMarkdownBytes for the classic
// kind, kMostMarkdownMarks for either). Parsed, a mark of the worst kinds
// (a table of one-letter cells, a run of '*a', open brackets) takes up to
// 400 bytes of memory, so the marks are bounded to keep the parser near
// 200 MB; a text that fills a manuscript's 64,512-byte text block is well
// under both. A row of more cells than a page can show is refused before
// the parser's table layout (quadratic in the cells) sees it, and so is an
// overlong line.
constexpr size_t kMostMarkdownLine = size_t{32} << 10;
constexpr size_t kMostTableCells = 1000;
constexpr std::string_view kBullets[] = {"\u2022", "-", "\u00B7"};  // • - ·
constexpr std::string_view kHeaderDirectives[] = {"title", "margin", "scheme", "menu-colours",
                                                  "menu-header", "info", "output"};

// What a container puts before each of its lines: `first` before its first
// line, `rest` (of the same width) before the others.
struct Container {
  StyledText first, rest;
  bool firstUsed = false;
};

// The source's lines, split as far as they are asked for: a view lays
// out the first lines of a long text before the rest.
struct SourceLines {
  std::string_view text;
  std::vector<std::string_view> lines{};
  size_t next = 0;     // where the first line not yet split begins
  bool whole = false;  // every line is split
};

// Line n (from 1) of the source; null past its last.
const std::string_view* LineAt(SourceLines& source, size_t n) {
  while (source.lines.size() < n && !source.whole) {
    size_t end = source.text.find('\n', source.next);
    if (end == std::string_view::npos) {
      end = source.text.size();
      source.whole = true;
    }
    source.lines.push_back(source.text.substr(source.next, end - source.next));
    source.next = end + 1;
  }
  return n >= 1 && n <= source.lines.size() ? &source.lines[n - 1] : nullptr;
}

struct Layout {
  FrontOptions options;
  Translation* out;  // the part being laid out
  mutable SourceLines sourceLines{};
  int width = kPageWidth;
  std::vector<Container> containers{};
  bool blankPending = false;
  size_t blankDepth = 0;  // the containers whose bars the pending blank line shows
  int sectionLevels = 2;  // top-level headings of this many levels begin sections,
  int firstLevel = 1;     // from the shallowest level the text uses
  int sectionsLeft = kMaxSections;
  int inlineHtml = 0;
  SourcePlace firstInlineHtml{};
  // Inlines read for a name (the title, a section's): links give their
  // text alone, and HTML is not counted again.
  bool naming = false;
  // The last place counted, from which the next on its line goes on, so
  // that a long line is not counted again for each of its nodes.
  mutable int countedLine = 0;
  mutable size_t countedByte = 0;
  mutable int countedColumn = 1;
};

// A node's place, its byte column counted again in characters.
SourcePlace PlaceOf(const Layout& L, int line, int byteColumn) {
  const std::string_view* const at = line < 1 ? nullptr : LineAt(L.sourceLines, static_cast<size_t>(line));
  if (at == nullptr) return SourcePlace{line, 0};
  const std::string_view text = *at;
  const size_t byte = static_cast<size_t>(std::max(byteColumn, 1)) - 1;
  if (L.countedLine != line || L.countedByte > byte) {
    L.countedLine = line;
    L.countedByte = 0;
    L.countedColumn = 1;
  }
  while (L.countedByte < byte && L.countedByte < text.size()) {
    DecodeWholeUtf8(text, L.countedByte);
    ++L.countedColumn;
  }
  return SourcePlace{line, L.countedColumn};
}

SourcePlace StartOf(const Layout& L, cmark_node* node) {
  return PlaceOf(L, cmark_node_get_start_line(node), cmark_node_get_start_column(node));
}

bool IsType(cmark_node* node, const char* name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

int PrefixWidth(const Layout& L) {
  int width = 0;
  for (const Container& c : L.containers) width += static_cast<int>(c.rest.size());
  return width;
}

int Room(const Layout& L) { return std::max(L.width - PrefixWidth(L), 1); }

void FlushBlank(Layout& L, SourcePlace where) {
  if (!L.blankPending) return;
  L.blankPending = false;
  StyledText prefix;
  for (size_t i = 0; i < L.blankDepth && i < L.containers.size(); ++i) {
    prefix.insert(prefix.end(), L.containers[i].rest.begin(), L.containers[i].rest.end());
  }
  for (StyledChar& c : prefix) c.place = where;
  AddTextLine(*L.out, MarkupOf(prefix), where);
}

// One line of text with the prefixes of its containers.
void EmitLine(Layout& L, const MarkupLine& content, SourcePlace where) {
  if (!content.places.empty()) where = content.places[0];
  FlushBlank(L, where);
  StyledText prefix;
  for (Container& c : L.containers) {
    const StyledText& own = c.firstUsed ? c.rest : c.first;
    c.firstUsed = true;
    prefix.insert(prefix.end(), own.begin(), own.end());
  }
  for (StyledChar& c : prefix) c.place = where;
  MarkupLine line = MarkupOf(prefix);
  Append(line, content);
  AddTextLine(*L.out, line, where);
}

void EmitDirective(Layout& L, std::string_view name, const StyledText& value, SourcePlace where) {
  FlushBlank(L, where);
  AddDirective(*L.out, name, value, where);
}

StyledText Repeated(std::string_view utf8, int count, SourcePlace at) {
  StyledText text;
  const StyledText one = Styled(utf8, 0, SourcePlace{});
  for (int i = 0; i < count; ++i) text.insert(text.end(), one.begin(), one.end());
  for (StyledChar& c : text) c.place = at;
  return text;
}

// ---------------------------------------------------------------- inlines

void Inlines(Layout& L, cmark_node* parent, uint8_t style, StyledText& text);

void Literal(Layout& L, cmark_node* node, uint8_t style, StyledText& text) {
  const char* literal = cmark_node_get_literal(node);
  AppendStyled(text, literal ? literal : "", style, StartOf(L, node));
}

// A link's text, underlined, and its address in brackets unless the text says it.
void Link(Layout& L, cmark_node* node, uint8_t style, StyledText& text) {
  const size_t from = text.size();
  Inlines(L, node, style | kStyleUnderline, text);
  const std::string shown = PlainOf(StyledText(text.begin() + static_cast<long>(from), text.end()));
  const std::string url = cmark_node_get_url(node) ? cmark_node_get_url(node) : "";
  if (L.naming || url.empty() || url == shown || url == "mailto:" + shown) return;
  const SourcePlace at = text.empty() ? StartOf(L, node) : text.back().place;
  const StyledText address = Styled(Cat(" [", url, "]"), style, at);
  text.insert(text.end(), address.begin(), address.end());
  for (size_t i = text.size() - address.size(); i < text.size(); ++i) text[i].place = at;
}

bool InWord(const StyledChar& c) { return c.ch != ' ' && c.ch != '\n'; }

// Struck-through text. The manuscript has no struck style, so the
// characters carry the stroke: in a classic manuscript each struck word
// stands between two hyphens ("-annoy-"), which reads as struck in plain
// text, stays with its word wherever the line wraps, and is not taken for
// a dash, which stands between blanks. Where the characters allow it, each
// one takes a combining long stroke instead.
void Struck(Layout& L, cmark_node* node, uint8_t style, StyledText& text) {
  const size_t from = text.size();
  Inlines(L, node, style, text);
  L.out->struck = true;
  StyledText struck;
  for (size_t i = from; i < text.size(); ++i) {
    const StyledChar& c = text[i];
    if (L.options.strike == StrikeMark::kCombiningStroke) {
      struck.push_back(c);
      if (InWord(c)) struck.push_back(StyledChar{U'\u0336', c.style, c.place});
      continue;
    }
    const bool word = InWord(c);
    if (word && (i == from || !InWord(text[i - 1]))) struck.push_back(StyledChar{'-', c.style, c.place});
    struck.push_back(c);
    if (word && (i + 1 == text.size() || !InWord(text[i + 1]))) struck.push_back(StyledChar{'-', c.style, c.place});
  }
  text.resize(from);
  text.insert(text.end(), struck.begin(), struck.end());
}

void Inline(Layout& L, cmark_node* node, uint8_t style, StyledText& text) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
      Literal(L, node, style, text);
      return;
    case CMARK_NODE_CODE:
      Literal(L, node, style | kStyleUnderline, text);
      return;
    case CMARK_NODE_SOFTBREAK:
      text.push_back(StyledChar{' ', style, text.empty() ? StartOf(L, node) : text.back().place});
      return;
    case CMARK_NODE_LINEBREAK:
      text.push_back(StyledChar{'\n', style, text.empty() ? StartOf(L, node) : text.back().place});
      return;
    case CMARK_NODE_EMPH:
      Inlines(L, node, style | kStyleItalic, text);
      return;
    case CMARK_NODE_STRONG:
      Inlines(L, node, style | kStyleBold, text);
      return;
    case CMARK_NODE_LINK:
      Link(L, node, style, text);
      return;
    case CMARK_NODE_HTML_INLINE:
      if (!L.naming && L.inlineHtml++ == 0) L.firstInlineHtml = StartOf(L, node);
      return;
    default:  // images show their alt text
      if (IsType(node, "strikethrough")) {
        Struck(L, node, style, text);
      } else {
        Inlines(L, node, style, text);
      }
  }
}

void Inlines(Layout& L, cmark_node* parent, uint8_t style, StyledText& text) {
  for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
    Inline(L, child, style, text);
  }
}

// ---------------------------------------------------------------- blocks

void Blocks(Layout& L, cmark_node* parent, bool tight);

void Paragraph(Layout& L, cmark_node* node) {
  StyledText text;
  Inlines(L, node, 0, text);
  for (const MarkupLine& line : WrapStyled(text, Room(L), L.options.widths)) EmitLine(L, line, StartOf(L, node));
}

// A heading's text as a name: its links and images give their text, not
// their addresses (a heading of badges names the project, not its URLs).
StyledText NameOf(Layout& L, cmark_node* heading) {
  StyledText text;
  L.naming = true;
  Inlines(L, heading, 0, text);
  L.naming = false;
  return text;
}

void Heading(Layout& L, cmark_node* node) {
  const SourcePlace at = StartOf(L, node);
  StyledText text;
  Inlines(L, node, kStyleBold, text);
  const int level = cmark_node_get_heading_level(node);
  const bool topLevel = cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_DOCUMENT;
  if (topLevel && level - L.firstLevel < L.sectionLevels && L.sectionsLeft > 0) {
    --L.sectionsLeft;
    EmitDirective(L, "section", ShortName(NameOf(L, node), kNameCapacity, "the section name", L.options.widths, *L.out), at);
  }
  int widest = 0;
  for (const MarkupLine& line : WrapStyled(text, Room(L), L.options.widths)) {
    EmitLine(L, line, at);
    widest = std::max(widest, WidthOf(line, L.options.widths));
  }
  if (level <= 2 && widest > 0) EmitLine(L, MarkupOf(Repeated(level == 1 ? "\u2550" : "\u2500", widest, at)), at);
}

StyledText ExpandTabs(std::string_view line, SourcePlace at) {
  StyledText text;
  for (const StyledChar& c : Styled(line, 0, at)) {
    if (c.ch != '\t') {
      text.push_back(c);
      continue;
    }
    do text.push_back(StyledChar{' ', 0, c.place});
    while (text.size() % 8 != 0);
  }
  return text;
}

void CodeBlock(Layout& L, cmark_node* node) {
  int fenceLength = 0, fenceOffset = 0;
  char fenceChar = 0;
  const bool fenced = cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceChar) != 0;
  const SourcePlace start = StartOf(L, node);
  std::string_view code = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
  if (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  int line = start.line + (fenced ? 1 : 0);
  for (size_t from = 0; from <= code.size(); ++line) {
    size_t end = code.find('\n', from);
    if (end == std::string_view::npos) end = code.size();
    const SourcePlace at{line, fenced ? start.column : start.column + (start.column == 1 ? kCodeIndent : 0)};
    StyledText text = Repeated(" ", kCodeIndent, at);
    const StyledText chars = ExpandTabs(code.substr(from, end - from), at);
    text.insert(text.end(), chars.begin(), chars.end());
    EmitLine(L, MarkupOf(text), at);
    from = end + 1;
  }
}

void HtmlBlock(Layout& L, cmark_node* node) {
  const char* html = cmark_node_get_literal(node);
  if (html && std::strncmp(html, "<!--", 4) == 0) return;  // a comment is meant to be hidden
  Note(*L.out, false, StartOf(L, node), "an HTML block is left out");
}

// The bullet or number of a list item, and blanks as wide for its other lines.
Container ItemPrefix(Layout& L, cmark_node* item, int depth) {
  cmark_node* list = cmark_node_parent(item);
  std::string marker;
  if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
    int index = 0, count = 0;
    for (cmark_node* n = cmark_node_first_child(list); n; n = cmark_node_next(n), ++count) {
      if (n == item) index = count;
    }
    const int start = cmark_node_get_list_start(list);
    const std::string number = Cat(start + index), last = Cat(start + count - 1);
    const char delimiter = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ')' : '.';
    marker = std::string(last.size() > number.size() ? last.size() - number.size() : 0, ' ') + number + delimiter + " ";
  } else {
    marker = Cat(kBullets[static_cast<size_t>(depth - 1) % std::size(kBullets)], " ");
  }
  const StyledText first = Styled(marker, 0, StartOf(L, item));
  return Container{first, Repeated(" ", static_cast<int>(first.size()), StartOf(L, item))};
}

int ListDepth(cmark_node* node) {
  int depth = 0;
  for (cmark_node* n = node; n; n = cmark_node_parent(n)) depth += cmark_node_get_type(n) == CMARK_NODE_LIST;
  return depth;
}

void Nested(Layout& L, Container container, cmark_node* node, bool tight) {
  L.containers.push_back(std::move(container));
  Blocks(L, node, tight);
  L.containers.pop_back();
}

void Table(Layout& L, cmark_node* table);

void Block(Layout& L, cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
      Paragraph(L, node);
      return;
    case CMARK_NODE_HEADING:
      Heading(L, node);
      return;
    case CMARK_NODE_CODE_BLOCK:
      CodeBlock(L, node);
      return;
    case CMARK_NODE_HTML_BLOCK:
      HtmlBlock(L, node);
      return;
    case CMARK_NODE_THEMATIC_BREAK:
      EmitLine(L, MarkupOf(Repeated("\u2500", Room(L), StartOf(L, node))), StartOf(L, node));
      return;
    case CMARK_NODE_BLOCK_QUOTE: {
      const StyledText bar = Styled("\u2502 ", 0, StartOf(L, node));
      Nested(L, Container{bar, bar}, node, false);
      return;
    }
    case CMARK_NODE_LIST:
      Blocks(L, node, cmark_node_get_list_tight(node) != 0);
      return;
    case CMARK_NODE_ITEM:
      Nested(L, ItemPrefix(L, node, ListDepth(node)), node, cmark_node_get_list_tight(cmark_node_parent(node)) != 0);
      return;
    default:
      if (IsType(node, "table")) {
        Table(L, node);
      } else {
        Blocks(L, node, false);
      }
  }
}

// The children of parent, a blank line between two that show (none when tight).
void Blocks(Layout& L, cmark_node* parent, bool tight) {
  bool any = false;
  for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
    const bool pending = L.blankPending;
    const size_t before = L.out->places.size();
    const size_t depth = L.blankDepth;
    if (any && !tight) {
      L.blankPending = true;
      L.blankDepth = L.containers.size();
    }
    Block(L, child);
    if (L.out->places.size() > before) {
      any = true;
    } else {
      L.blankPending = pending;
      L.blankDepth = depth;
    }
  }
}

// ---------------------------------------------------------------- tables

struct TableRow {
  std::vector<StyledText> cells;
  bool header = false;
  SourcePlace place{};
};

// Column widths: each the widest cell, the widest narrowed first while the
// table is wider than the room.
std::vector<int> ColumnWidths(const std::vector<TableRow>& rows, size_t columns, int room, WidthRule rule) {
  std::vector<int> widths(columns, 1), least(columns, 1);
  for (const TableRow& row : rows) {
    for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], WidthOf(MarkupOf(row.cells[c]), rule));
  }
  for (size_t c = 0; c < columns; ++c) least[c] = std::min(widths[c], kLeastColumn);
  int total = 3 * static_cast<int>(columns) + 1;
  for (const int w : widths) total += w;
  while (total > room) {
    size_t widest = 0;
    for (size_t c = 1; c < columns; ++c) widest = widths[c] > widths[widest] ? c : widest;
    if (widths[widest] <= least[widest]) break;
    --widths[widest];
    --total;
  }
  return widths;
}

MarkupLine Border(std::string_view left, std::string_view join, std::string_view right, const std::vector<int>& widths,
                  SourcePlace at) {
  StyledText line = Styled(left, 0, at);
  for (size_t c = 0; c < widths.size(); ++c) {
    const StyledText rule = Repeated("\u2500", widths[c] + 2, at);
    line.insert(line.end(), rule.begin(), rule.end());
    const StyledText end = Styled(c + 1 < widths.size() ? join : right, 0, at);
    line.insert(line.end(), end.begin(), end.end());
  }
  for (StyledChar& c : line) c.place = at;
  return MarkupOf(line);
}

// A row's cells wrapped to their columns.
using WrappedRow = std::vector<std::vector<MarkupLine>>;
WrappedRow WrapRow(const TableRow& row, const std::vector<int>& widths, WidthRule rule) {
  WrappedRow cells;
  for (size_t c = 0; c < widths.size(); ++c) cells.push_back(WrapStyled(row.cells[c], widths[c], rule));
  return cells;
}

size_t RowHeight(const WrappedRow& cells) {
  size_t height = 1;
  for (const auto& cell : cells) height = std::max(height, cell.size());
  return height;
}

// One table row, its wrapped cells aligned.
void EmitRow(Layout& L, const TableRow& row, const WrappedRow& cells, const std::vector<int>& widths,
             const uint8_t* aligns) {
  for (size_t k = 0; k < RowHeight(cells); ++k) {
    const MarkupLine bar = MarkupOf(Styled("\u2502", 0, row.place));
    MarkupLine line = bar;
    for (size_t c = 0; c < widths.size(); ++c) {
      const MarkupLine cell = k < cells[c].size() ? cells[c][k] : MarkupLine{};
      const int pad = std::max(widths[c] - WidthOf(cell, L.options.widths), 0);
      const int before = aligns && aligns[c] == 'r' ? pad : aligns && aligns[c] == 'c' ? pad / 2 : 0;
      Append(line, MarkupOf(Repeated(" ", 1 + before, row.place)));
      Append(line, cell);
      Append(line, MarkupOf(Repeated(" ", 1 + pad - before, row.place)));
      Append(line, bar);
    }
    EmitLine(L, line, row.place);
  }
}

void Table(Layout& L, cmark_node* table) {
  const size_t columns = std::max<size_t>(cmark_gfm_extensions_get_table_columns(table), 1);
  const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(table);
  std::vector<TableRow> rows;
  for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r)) {
    TableRow row{{}, cmark_gfm_extensions_get_table_row_is_header(r) != 0, StartOf(L, r)};
    for (cmark_node* cell = cmark_node_first_child(r); cell && row.cells.size() < columns; cell = cmark_node_next(cell)) {
      row.cells.emplace_back();
      Inlines(L, cell, row.header ? kStyleBold : 0, row.cells.back());
      // A TAB goes to a stop of eight from the line's start, not the
      // cell's, so a cell that holds one would push its bar out of line:
      // it is a blank, as other space within a cell is.
      for (StyledChar& c : row.cells.back()) c.ch = c.ch == '\t' ? U' ' : c.ch;
    }
    row.cells.resize(columns);
    rows.push_back(std::move(row));
  }
  const std::vector<int> widths = ColumnWidths(rows, columns, Room(L), L.options.widths);
  std::vector<WrappedRow> cells;
  bool wraps = false;  // rows of several lines would run together without a rule between them
  for (const TableRow& row : rows) {
    cells.push_back(WrapRow(row, widths, L.options.widths));
    wraps |= RowHeight(cells.back()) > 1;
  }
  const SourcePlace at = StartOf(L, table);
  EmitLine(L, Border("\u250C", "\u252C", "\u2510", widths, at), at);
  for (size_t i = 0; i < rows.size(); ++i) {
    EmitRow(L, rows[i], cells[i], widths, aligns);
    if (i + 1 < rows.size() && (wraps || (rows[i].header && !rows[i + 1].header))) {
      EmitLine(L, Border("\u251C", "\u253C", "\u2524", widths, rows[i].place), rows[i].place);
    }
  }
  EmitLine(L, Border("\u2514", "\u2534", "\u2518", widths, at), at);
}

// ---------------------------------------------------------------- header

// The directives of a leading HTML comment; gives the margin they set.
int CommentDirectives(Layout& L, cmark_node* node) {
  const char* html = cmark_node_get_literal(node);
  if (cmark_node_get_type(node) != CMARK_NODE_HTML_BLOCK || !html || std::strncmp(html, "<!--", 4) != 0) return 0;
  int margin = 0;
  const std::string_view text = html;
  int line = cmark_node_get_start_line(node);
  for (size_t from = 0; from < text.size(); ++line) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(from, end - from);
    from = end + 1;
    const size_t lead = row.find_first_not_of(" \t");
    if (lead == std::string_view::npos) continue;
    size_t at = lead;
    if (row.substr(at, 4) == "<!--") at = row.find_first_not_of(" \t", at + 4);
    if (at == std::string_view::npos || row[at] != '@') continue;
    row = row.substr(0, row.find("-->"));
    while (!row.empty() && (row.back() == ' ' || row.back() == '\t' || row.back() == '\r')) row.remove_suffix(1);
    const size_t space = row.find(' ', at);
    const std::string_view name = row.substr(at + 1, space == std::string_view::npos ? row.npos : space - at - 1);
    const std::string_view value = space == std::string_view::npos ? "" : row.substr(space + 1);
    const SourcePlace place = PlaceOf(L, line, static_cast<int>(at) + 1);
    if (std::find(std::begin(kHeaderDirectives), std::end(kHeaderDirectives), name) == std::end(kHeaderDirectives)) {
      Note(*L.out, false, place,
           name == "section" ? "'@section' is left out: the headings begin the sections"
                             : Cat("'@", name, "' is no directive; left out"));
      continue;
    }
    const SourcePlace valueAt = PlaceOf(L, line, static_cast<int>(row.size() - value.size()) + 1);
    AddDirective(*L.out, name, Styled(value, 0, valueAt), place);
    if (name == "margin") std::from_chars(value.data(), value.data() + value.size(), margin);
  }
  return margin;
}

// The section levels that keep the sections within the manuscript's room,
// counted from the shallowest level of the top-level headings (a text whose
// headings begin at level 3 has its sections there), and the title from the
// first heading of level 1.
void PlanSections(Layout& L, cmark_node* document) {
  std::array<int, 7> count{};
  cmark_node* firstTitle = nullptr;
  L.firstLevel = 6;
  for (cmark_node* n = cmark_node_first_child(document); n; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    const int level = cmark_node_get_heading_level(n);
    ++count[static_cast<size_t>(level)];
    L.firstLevel = std::min(L.firstLevel, level);
    if (level == 1 && !firstTitle) firstTitle = n;
  }
  auto upTo = [&](int levels) {
    int total = 0;
    for (int l = L.firstLevel; l < L.firstLevel + levels && l <= 6; ++l) total += count[static_cast<size_t>(l)];
    return total;
  };
  auto levelsNamed = [&](int levels) {
    return levels == 1 ? Cat("level ", L.firstLevel)
                       : Cat("levels ", L.firstLevel, " to ", std::min(L.firstLevel + levels - 1, 6));
  };
  const int asked = std::clamp(L.options.sectionLevels, 0, 6);
  L.sectionLevels = asked;
  while (L.sectionLevels > 1 && upTo(L.sectionLevels) > kMaxSections) --L.sectionLevels;
  if (upTo(L.sectionLevels) < upTo(asked)) {
    Note(*L.out, false, SourcePlace{},
         Cat("the text has ", upTo(asked), " headings of ", levelsNamed(asked), ", more than the ", kMaxSections,
             " sections a manuscript holds; only ", levelsNamed(L.sectionLevels),
             L.sectionLevels == 1 ? " begins" : " begin", " sections"));
  }
  if (upTo(L.sectionLevels) > kMaxSections) {
    Note(*L.out, false, SourcePlace{},
         Cat("the text has ", upTo(L.sectionLevels), " headings of level ", L.firstLevel, "; only the first ",
             kMaxSections, " begin sections"));
  }
  if (firstTitle && !L.out->titleSet) {
    AddDirective(*L.out, "title", ShortName(NameOf(L, firstTitle), kTitleCapacity, "the title", L.options.widths, *L.out),
                 StartOf(L, firstTitle));
  }
}

// The deepest nesting of blocks and inlines, and the node that reaches it;
// counted without recursion, so any depth is safe to count.
int DeepestNesting(cmark_node* document, cmark_node*& deepest) {
  const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(document), cmark_iter_free);
  int depth = 0, most = 0;
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    if (event == CMARK_EVENT_ENTER && cmark_node_first_child(cmark_iter_get_node(iter.get()))) {
      if (++depth > most) {
        most = depth;
        deepest = cmark_iter_get_node(iter.get());
      }
    } else if (event == CMARK_EVENT_EXIT) {
      --depth;
    }
  }
  return most;
}

// The cells of a table row on line: its unescaped '|'s part them, and a
// '|' at either end opens or closes the row rather than parting two cells.
// The byte where the cell past kMostTableCells begins, or npos.
size_t CellPastLimit(std::string_view line, size_t& cells) {
  std::vector<size_t> pipes;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      pipes.push_back(i);
    }
  }
  cells = 0;
  if (pipes.empty()) return std::string_view::npos;
  const size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
  const bool opened = pipes.front() == first, closed = pipes.back() == last && pipes.size() > 1;
  cells = pipes.size() + 1 - (opened ? 1 : 0) - (closed ? 1 : 0);
  if (cells <= kMostTableCells) return std::string_view::npos;
  return pipes[kMostTableCells - (opened ? 0 : 1)];
}

// The bounds that keep the parser's time and memory small, checked before
// it sees the source: the parser keeps a node for every mark of the whole
// text and lays a table row out in time that grows with the square of its
// cells. False, after saying which, when the source passes one.
bool WithinBounds(Layout& L, std::string_view source) {
  const size_t most = L.options.mostMarkdownBytes;
  if (source.size() > most) {
    Note(*L.out, true, SourcePlace{},
         Cat("the Markdown text is ", Grouped(source.size()), " bytes, ", Grouped(source.size() - most),
             " over the limit of ", Grouped(most),
             most == kMostMarkdownBytes ? " (far more than one manuscript holds)" : ""));
    return false;
  }
  if (const size_t marks = MarkCount(source); marks > kMostMarkdownMarks) {
    Note(*L.out, true, SourcePlace{},
         Cat("the Markdown text has ", Grouped(marks), " marks and line ends, ", Grouped(marks - kMostMarkdownMarks),
             " over the limit of ", Grouped(kMostMarkdownMarks), " that its parser is given"));
    return false;
  }
  int number = 0;
  for (size_t start = 0; start <= source.size();) {
    const size_t end = std::min(source.find('\n', start), source.size());
    const std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++number;
    size_t cells = 0;
    // A row of more cells has a '|' for each of them.
    if (const size_t past = line.size() < kMostTableCells ? std::string_view::npos : CellPastLimit(line, cells);
        past != std::string_view::npos) {
      Note(*L.out, true, PlaceOf(L, number, static_cast<int>(past) + 1),
           Cat("the line has ", Grouped(cells), " table cells, ", Grouped(cells - kMostTableCells),
               " over the limit of ", Grouped(kMostTableCells), " for a table row"));
      return false;
    }
    if (line.size() > kMostMarkdownLine) {
      Note(*L.out, true, SourcePlace{number, 1},
           Cat("the line is ", Grouped(line.size()), " bytes long, ", Grouped(line.size() - kMostMarkdownLine),
               " over the limit of ", Grouped(kMostMarkdownLine), " for a Markdown line"));
      return false;
    }
  }
  return true;
}

}  // namespace

size_t MarkCount(std::string_view text) {
  static constexpr std::string_view kMarks = "*_[]!`<&\\|~\n";
  // Sixteen bytes at a time (a view takes a text of megabytes), each
  // lane's count kept below 256.
  using Bytes = uint8_t __attribute__((vector_size(16)));
  size_t count = 0, at = 0;
  while (at + sizeof(Bytes) <= text.size()) {
    Bytes lanes{};
    for (int round = 0; round < 255 && at + sizeof(Bytes) <= text.size(); ++round, at += sizeof(Bytes)) {
      Bytes bytes;
      std::memcpy(&bytes, text.data() + at, sizeof bytes);
      Bytes marks{};
      for (const char mark : kMarks) marks |= reinterpret_cast<Bytes>(bytes == static_cast<uint8_t>(mark));
      lanes -= marks;  // a mark's lane is all ones, -1
    }
    for (size_t lane = 0; lane < sizeof(Bytes); ++lane) count += lanes[lane];
  }
  for (; at < text.size(); ++at) count += kMarks.find(text[at]) != std::string_view::npos;
  return count;
}

// The parse and the layout's state between two parts: the next top-level
// block, and whether one before it showed (a blank line parts the next).
// A first part may have been laid out from a parse of the source's first
// lines alone (partial); the whole source is parsed before the next.
struct MarkdownState {
  Layout L;
  std::string_view source;
  std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser{nullptr, cmark_parser_free};
  std::unique_ptr<cmark_node, void (*)(cmark_node*)> document{nullptr, cmark_node_free};
  cmark_node* next = nullptr;
  bool any = false;
  bool ended = false;
  bool partial = false;
  bool headOnly = false;  // source is the text's first bytes alone, until MarkdownWholeText
  size_t blocksDone = 0;  // top-level blocks laid out
};

void MarkdownText::Deleter::operator()(MarkdownState* state) const { delete state; }

namespace {

void Parse(MarkdownState& state, std::string_view bytes) {
  cmark_gfm_core_extensions_ensure_registered();
  state.document.reset();
  state.parser.reset(cmark_parser_new(CMARK_OPT_DEFAULT));
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(state.parser.get(), extension);
    }
  }
  cmark_parser_feed(state.parser.get(), bytes.data(), bytes.size());
  state.document.reset(cmark_parser_finish(state.parser.get()));
}

// The layout from the parse on: false (after saying why) when it nests too
// deep; else the header's directives and the title are in out.
bool Begin(MarkdownState& state, Translation& out) {
  Layout& L = state.L;
  L = Layout{.options = L.options, .out = &out, .sourceLines = std::move(L.sourceLines)};
  state.any = state.ended = false;
  state.blocksDone = 0;
  cmark_node* deepest = nullptr;
  if (const int depth = DeepestNesting(state.document.get(), deepest); depth > kMostNesting) {
    Note(out, true, StartOf(L, deepest),
         Cat("the text nests ", depth, " levels deep (lists, quotes, emphasis, links), ", depth - kMostNesting,
             " over the limit of ", kMostNesting));
    return false;
  }
  cmark_node* first = cmark_node_first_child(state.document.get());
  const int margin = first ? CommentDirectives(L, first) : 0;
  L.width = L.options.width > 0 ? L.options.width : kPageWidth - std::clamp(margin, 0, kPageWidth - 1);
  PlanSections(L, state.document.get());
  state.next = first;
  return true;
}

// The document's children as Blocks lays them out, from state.next until
// out holds at least `lines` more lines or `stop` (or the end) is reached.
void LayOutBlocks(MarkdownState& state, size_t lines, cmark_node* stop, Translation& out) {
  Layout& L = state.L;
  L.out = &out;
  const size_t wanted = out.places.size() + std::min(lines, SIZE_MAX - out.places.size());
  while (state.next && state.next != stop && out.places.size() < wanted) {
    cmark_node* child = state.next;
    state.next = cmark_node_next(child);
    ++state.blocksDone;
    const bool pending = L.blankPending;
    const size_t before = out.places.size();
    const size_t depth = L.blankDepth;
    if (state.any) {
      L.blankPending = true;
      L.blankDepth = L.containers.size();
    }
    Block(L, child);
    if (out.places.size() > before) {
      state.any = true;
    } else {
      L.blankPending = pending;
      L.blankDepth = depth;
    }
  }
}

// Whether a text node from `from` up to `end` holds a '[': a link that the
// parse did not resolve, which a reference defined further on might.
bool UnresolvedBracket(cmark_node* from, cmark_node* end) {
  for (cmark_node* block = from; block && block != end; block = cmark_node_next(block)) {
    const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(block), cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_TEXT) {
        const char* literal = cmark_node_get_literal(node);
        if (literal && std::strchr(literal, '[')) return true;
      }
    }
  }
  return false;
}

// Whether a line of text might be a heading of level 1: '#' (then a blank
// or its end) or a rule of '=' under a paragraph, after up to three blanks.
bool MayHoldTitle(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t lead = at;
    while (lead < text.size() && lead - at < 3 && text[lead] == ' ') ++lead;
    if (lead < text.size()) {
      const char c = text[lead];
      const char after = lead + 1 < text.size() ? text[lead + 1] : '\n';
      if (c == '=' || (c == '#' && (after == ' ' || after == '\t' || after == '\n' || after == '\r'))) return true;
    }
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

namespace {

// The state with the source's lines, checked against the bounds (the
// reasons in out when it passes one).
bool Prepare(std::string_view source, const FrontOptions& options, MarkdownText& text, Translation& out) {
  text.state.reset(new MarkdownState{.L = Layout{.options = options, .out = &out, .sourceLines = SourceLines{.text = source}},
                                     .source = source});
  Layout& L = text.state->L;
  if (WithinBounds(L, source)) return true;
  text.state.reset();
  return false;
}

// The whole source parsed and the layout begun.
bool BeginWhole(MarkdownText& text, Translation& out) {
  Parse(*text.state, text.state->source);
  if (Begin(*text.state, out)) return true;
  text.state.reset();
  return false;
}

}  // namespace

bool StartMarkdown(std::string_view source, const FrontOptions& options, MarkdownText& text, Translation& out) {
  return Prepare(source, options, text, out) && BeginWhole(text, out);
}

namespace {

// The first part from the parse of the first lines of `head` (the text's
// first bytes, or all of it), where that shows what the whole text's parse
// would; rest tells what the text holds from a byte on (a line's start):
// a reference definition, a line that may hold a heading of level 1.
// False when the first lines do not do (the whole text is to be parsed).
template <typename Rest>
bool FirstPartFromHead(MarkdownState& state, std::string_view head, size_t total, size_t lines, size_t parsedFirst,
                       const Rest& rest, Translation& out) {
  // Blocks closed before a line are parsed the same whatever follows it:
  // all but the last top-level block of a parse of the first lines are the
  // whole text's, but for links to references that may be defined further
  // on, and the title (the first heading of level 1), which may lie there.
  for (size_t bytes = std::max<size_t>(parsedFirst, 1); bytes < total; bytes *= 4) {
    const size_t lineEnd = head.find('\n', bytes);
    if (lineEnd == std::string_view::npos) break;
    Parse(state, head.substr(0, lineEnd + 1));
    Translation first;
    if (!Begin(state, first)) break;  // the whole text's parse says it
    cmark_node* const last = cmark_node_last_child(state.document.get());
    LayOutBlocks(state, lines, last, first);
    if (first.places.size() < lines && state.next == last) continue;  // the first part needs more of the text
    const size_t restAt =
        state.next ? static_cast<size_t>(
                         LineAt(state.L.sourceLines, static_cast<size_t>(cmark_node_get_start_line(state.next)))->data() -
                         head.data())
                   : lineEnd + 1;
    bool reference = false, title = false;
    rest(restAt, reference, title);
    if (reference && UnresolvedBracket(cmark_node_first_child(state.document.get()), state.next)) break;
    if (!first.titleSet && title) break;
    state.partial = true;
    out = std::move(first);
    return true;
  }
  return false;
}

// A line of a text looked at in blocks (its references are looked for a
// block at a time).
void LookAtLine(MarkdownLook& look, std::string_view line, uint64_t at) {
  size_t cells = 0;
  look.pastBounds = look.pastBounds || line.size() > kMostMarkdownLine ||
                    (line.size() >= kMostTableCells && CellPastLimit(line, cells) != std::string_view::npos);
  if (MayHoldTitle(line)) look.lastTitleLine = at;
}

// The start of the line of the last "]:" in text, which begins at `at`
// after `before` (its byte before), if it has one.
void LookForReference(MarkdownLook& look, std::string_view text, uint64_t at, char before) {
  for (size_t end = text.size(); end > 0;) {
    const void* found = memrchr(text.data(), ':', end);
    if (found == nullptr) return;
    const size_t colon = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    if (colon > 0 ? text[colon - 1] == ']' : before == ']') {
      const void* lf = colon > 0 ? memrchr(text.data(), '\n', colon) : nullptr;
      // Its line begins in this block, or an earlier one (lineAt).
      look.lastReference = lf ? at + static_cast<uint64_t>(static_cast<const char*>(lf) - text.data()) + 1 : look.lineAt;
      return;
    }
    end = colon;
  }
}

}  // namespace

bool StartMarkdownParts(std::string_view source, const FrontOptions& options, size_t lines, MarkdownText& text,
                        Translation& out, size_t parsedFirst) {
  if (!Prepare(source, options, text, out)) return false;
  const auto rest = [source](size_t at, bool& reference, bool& title) {
    reference = source.find("]:", at) != std::string_view::npos;
    title = MayHoldTitle(source.substr(at));
  };
  if (FirstPartFromHead(*text.state, source, source.size(), lines, parsedFirst, rest, out)) return true;
  if (!BeginWhole(text, out)) return false;
  LayOutBlocks(*text.state, lines, nullptr, out);
  return true;
}

void LookAtMarkdown(MarkdownLook& look, std::string_view block) {
  if (block.empty()) return;
  look.marks += MarkCount(block);
  LookForReference(look, block, look.size, look.size > 0 ? look.before : '\n');
  look.before = block.back();
  size_t from = 0;
  for (size_t end; (end = block.find('\n', from)) != std::string_view::npos; from = end + 1) {
    std::string_view line = block.substr(from, end - from);
    if (!look.line.empty()) line = look.line.append(line);  // begun in an earlier block
    LookAtLine(look, line, look.lineAt);
    look.line.clear();
    look.lineAt = look.size + end + 1;
  }
  // The line left unended, kept to be finished; one too long is past the
  // bounds, and no more of it is kept.
  const std::string_view unended = block.substr(from);
  if (look.line.size() + unended.size() > kMostMarkdownLine) {
    look.pastBounds = true;
  } else {
    look.line.append(unended);
  }
  look.size += block.size();
}

bool MarkdownLookWithin(MarkdownLook& look, const FrontOptions& options) {
  if (!look.line.empty()) LookAtLine(look, look.line, look.lineAt);
  look.line.clear();
  return !look.pastBounds && look.size <= options.mostMarkdownBytes && look.marks <= kMostMarkdownMarks;
}

bool StartMarkdownHead(std::string_view head, const MarkdownLook& look, const FrontOptions& options, size_t lines,
                       MarkdownText& text, Translation& out, size_t parsedFirst) {
  text.state.reset(new MarkdownState{.L = Layout{.options = options, .out = &out, .sourceLines = SourceLines{.text = head}},
                                     .source = head});
  const auto rest = [&look](size_t at, bool& reference, bool& title) {
    reference = look.lastReference != MarkdownLook::kNone && look.lastReference >= at;
    title = look.lastTitleLine != MarkdownLook::kNone && look.lastTitleLine >= at;
  };
  if (FirstPartFromHead(*text.state, head, look.size, lines, parsedFirst, rest, out)) {
    text.state->headOnly = true;
    return true;
  }
  text.state.reset();
  return false;
}

void MarkdownWholeText(MarkdownText& text, std::string_view source) {
  if (!text.state) return;
  text.state->source = source;
  text.state->L.sourceLines = SourceLines{.text = source};
  text.state->headOnly = false;
}

bool LayOutMarkdown(MarkdownText& text, size_t lines, Translation& out, Translation* again) {
  if (!text.state || text.state->ended || text.state->headOnly) return false;
  MarkdownState& state = *text.state;
  if (state.partial) {
    // The first part again, from the whole text's parse, to go on from.
    const size_t blocks = state.blocksDone;
    Translation first;
    Translation& into = again ? *again : first;
    if (!BeginWhole(text, into)) {
      out.diagnostics.insert(out.diagnostics.end(), into.diagnostics.begin(), into.diagnostics.end());
      return false;
    }
    cmark_node* stop = cmark_node_first_child(state.document.get());
    for (size_t n = 0; n < blocks && stop; ++n) stop = cmark_node_next(stop);
    LayOutBlocks(state, SIZE_MAX, stop, into);
    state.partial = false;
  }
  LayOutBlocks(state, lines, nullptr, out);
  if (state.next) return true;
  state.ended = true;
  Layout& L = state.L;
  if (L.inlineHtml > 0) {
    Note(out, false, L.firstInlineHtml, Cat("HTML tags in the text are left out (", L.inlineHtml, " of them)"));
  }
  return false;
}

uint64_t MarkdownSourceLines(const MarkdownText& text) {
  if (!text.state) return 0;
  const std::string_view source = text.state->source;
  return static_cast<uint64_t>(CountLineEnds(source)) +
         (source.empty() || source.back() == '\n' ? 0 : 1);
}

uint64_t MarkdownLinesDone(const MarkdownText& text) {
  if (!text.state || !text.state->next) return MarkdownSourceLines(text);
  return static_cast<uint64_t>(std::max(cmark_node_get_start_line(text.state->next) - 1, 0));
}

void TranslateMarkdown(std::string_view source, const FrontOptions& options, Translation& out) {
  MarkdownText text;
  if (StartMarkdown(source, options, text, out)) LayOutMarkdown(text, SIZE_MAX, out);
}

bool NamedMarkdown(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".md" || extension == ".markdown";
}

}  // namespace quire
