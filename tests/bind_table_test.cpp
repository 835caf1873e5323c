// The binder on a table of fixtures, one for every directive, every warning
// and every error it gives, in both kinds, wrapped and viewed: what it says
// (each message with its line and column) and what it makes (the hash of
// its source as dumped, the image's where no word codes are chosen, the
// kind and why) must stay as recorded in golden/bind_table.txt.
// The binder's inner workings (how it parses and keeps lines) may change;
// none of this may. QUIRE_UPDATE_GOLDEN=1 (make golden) records it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bind.h"
#include "manuscript/manuscript.h"

namespace quire {
namespace {

// One fixture: source and title go to BindSource with options, and what heads the fixture's part
// of the record and names it in a failure. The cases fill the members by position, so a new member
// belongs at the end, and a case that sets figuresOfChoice has to spell out the title before it,
// as {"...", Prose(4100), classic, "fixture", true} does.
struct TableCase {
  std::string what;
  std::string source;
  BindOptions options{};
  std::string title = "fixture";
  // Where the text block's size decides (a compressed classic text past
  // its limit), the figures and places follow the word choice, which may
  // get better: they are recorded as N.
  bool figuresOfChoice = false;
};

std::string Repeat(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Lines of ordinary prose, numbered, n of them.
std::string Prose(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += "line " + std::to_string(i) + " of the text the binder keeps, with {b}bold{/b} words\n";
  }
  return text;
}

std::vector<TableCase> Cases() {
  // The cases name the kind so that the classic refusals and the Unicode limits are each reached
  // on purpose. Those with plain {} options, called fitting, leave the choice to the binder and so
  // record which kind it took and why.
  const BindOptions classic{.kind = KindChoice::kClassic};
  const BindOptions unicode{.kind = KindChoice::kUnicode};
  const BindOptions strict{.strict = true, .kind = KindChoice::kClassic};
  const BindOptions viewing{.viewing = true, .kind = KindChoice::kClassic};
  // A fixed name, date and version keep the binder's own info lines, and so the recorded hashes,
  // the same on any day and in any release.
  const BindOptions info{.defaultInfo = {true, "source.txt", "2026-12-24", "9.9"}};
  std::string sections, infos, headers;
  // 57 sections are one over the limit of 56. Each holds a line of text, since an empty section is
  // an error of its own and would mix into the messages.
  for (int k = 0; k < 57; ++k) sections += "@section s" + std::to_string(k) + "\nx\n";
  for (int i = 0; i < 12; ++i) infos += "@info i" + std::to_string(i) + "\n";
  const std::string every =
      "@title A title\n@margin 4\n@scheme 7\n@menu-colours 2\n@menu-header Head one\n@menu-header Head two\n"
      "@info First info\n@info Second info\n@output print\n@history off\n@section One\ntext of one\n"
      "@@at sign\n@param is text\n@section Two\n\ttabbed {i}italic{/i} {u}under{/u} \\{b} {\\}\n";
  // The order here is the order of the golden file, so a case put in between shifts the rest and
  // the file must be recorded again. Literals such as "\xAD" "c" are split because a hex escape
  // takes in as many hex digits as follow it, and c is one.
  std::vector<TableCase> cases = {
      {"every directive", every, classic},
      {"every directive, Unicode", every, unicode},
      {"every directive, fitting", every, {}},
      {"empty source", "", classic},
      {"only directives", "@title T\n", unicode},
      {"CR LF and a byte-order mark", "\xEF\xBB\xBF@title T\r\none\r\ntwo\r\n", classic},
      {"lone CR is no line end here", "one\rtwo\n", classic},
      {"no line end at the end", "one\ntwo", unicode},
      {"default title from a long name", "x\n", classic, std::string(40, 'n')},
      {"default title, Unicode, wide", "x\n", unicode, Repeat("\xE4\xB8\xAD", 20)},
      {"default info lines", "x\ny\n", info},
      {"default info lines, Unicode", "x~\n", {.defaultInfo = info.defaultInfo, .kind = KindChoice::kUnicode}},
      {"empty info lines keep the box empty", "@info\n@info\nx\n", info},
      {"mistyped directive", "x\n@tilte Oops\n@sectoin s\n", classic},
      {"directive given again", "@scheme 1\n@scheme 2\n@title a\n@title b\nx\n", classic},
      {"open styles", "a {i}b {b}c{/b} {u}d\n", classic},
      {"form feeds", "a\n\f\nb\fc\n", classic},
      {"stand-ins", "a \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 dash\xE2\x80\x99s\n", classic},
      {"strict refuses stand-ins", "a \xE2\x80\x9Cquoted\xE2\x80\x9D b\n", strict},
      {"Greek look-alikes", "\xCE\xB2 and \xCE\xBC and \xCE\xBC\n", classic},
      {"tilde stands in", "a~b ~c\n", classic},
      {"tilde refused", "a~b\n", {.tilde = 0, .kind = KindChoice::kClassic}},
      {"tilde put as another", "a~b\n", {.tilde = U'-', .kind = KindChoice::kClassic}},
      {"character the PC set lacks", "ok\nab\xE4\xB8\xAD" "c\n", classic},
      {"a run of them", "x \xD0\x9F\xD0\xB0\xD0\xB2\xD0\xB5\xD0\xBB y \xD0\x96\n", classic},
      {"a control character", "a\x01" "b\n", classic},
      {"a control character, Unicode", "a\x01" "b\x7F\n", unicode},
      {"a style code's character", "a\xE2\x99\xA5\n", classic},
      {"invalid UTF-8", "ab\xFF\n", classic},
      {"invalid UTF-8, Unicode", "ab\xFF\xC3\n", unicode},
      {"line past 255", std::string(256, 'x') + "\n", classic},
      {"line past 255, wrap suggested", std::string(256, 'x') + "\n", {.suggestWrap = true, .kind = KindChoice::kClassic}},
      {"line past 255 by a tab and marks", "{b}\t" + std::string(250, 'x') + "\n", classic},
      {"line past 255, viewing", "{b}" + std::string(600, 'v') + "\n", viewing},
      {"line past 255, Unicode", std::string(300, 'x') + "\n", unicode},
      {"line past 255, fitting", std::string(300, 'x') + "\n", {}},
      {"line over 4,096 columns, Unicode", "{b}" + Repeat("\xE4\xB8\xAD", 2100) + "{/b} end\n", unicode},
      {"line over 65,535 bytes, Unicode", Repeat("\xF0\x9F\x98\x80", 17000) + "\n", unicode},
      {"title too long", "@title " + std::string(31, 't') + "\n", classic},
      {"title too wide, Unicode", "@title " + Repeat("\xE4\xB8\xAD", 16) + "\nx\n", unicode},
      {"section name too long", "@section " + std::string(42, 'n') + "\nx\n", classic},
      {"info line too long", "@info " + std::string(59, 'i') + "\n", classic},
      {"menu header too long", "@menu-header " + std::string(41, 'h') + "\n", classic},
      {"label with a control character, Unicode", "@title a\x01z\nx\n", unicode},
      {"too many sections", sections, classic},
      {"too many sections, Unicode", sections, unicode},
      {"too many info lines", infos, classic},
      {"too many menu header lines", "@menu-header a\n@menu-header b\n@menu-header c\n@menu-header d\n", classic},
      {"bad numbers", "@margin 81\n@scheme x\n@menu-colours 0\n@margin -1\n@scheme 1x\nx\n", classic},
      {"bad output and history", "@output all\n@history no\n@output\nx\n", classic},
      {"empty section", "@section a\n@section b\nx\n", classic},
      {"section at the end", "x\n@section a\n", classic},
      {"section names cover the title",
       "@title " + std::string(30, 't') + "\n@section " + std::string(40, 's') + "\nx\n", classic},
      {"too many errors", Repeat("\xE4\xB8\xAD\n", 80), classic},
      {"whole limits first", "\xE4\xB8\xAD\n" + sections, classic},
      {"too many lines", Repeat("x\n", kMaxLines + 1), classic},
      {"too many lines, viewing", Repeat("v\n", kMaxLines + 5), viewing},
      {"too many lines, fitting", Repeat("x\n", kMaxLines + 1), {}},
      {"text block past its limit", Prose(1200), {.compress = false, .kind = KindChoice::kClassic}},
      {"text block past its limit, compressed", Prose(4100), classic, "fixture", true},
      {"text block past its least size", Prose(9000), classic},
      {"text block past its limit, compressed, viewing", Prose(4100), viewing, "fixture", true},
      {"text block past its limit, viewing", Prose(9000), viewing, "fixture", true},
      {"tabs, marks and form feeds, Unicode", "\ta{b}b\f{/b}\tc \\{i} {\\}\n\f\n", unicode},
      {"a text of many lines, Unicode", Prose(3000), unicode},
      {"a text of many lines, fitting", Prose(3000), {}},
      {"not compressed", Prose(20), {.compress = false, .kind = KindChoice::kClassic}},
      {"wrapped to the page", "@margin 10\n" + Repeat("word {b}bold{/b} ", 30) + "\n@@" + std::string(90, 'a') + "\n",
       {.wrapWidth = kWrapToPage, .kind = KindChoice::kClassic}},
      {"wrapped to a width, errors keep their places", "aaa bbb ccc \xE4\xB8\xAD ddd {i}eee fff\n",
       {.wrapWidth = 8, .kind = KindChoice::kClassic}},
      {"wrapped, Unicode", Repeat("\xE4\xB8\xAD\xE6\x96\x87 ", 40) + "\n", {.wrapWidth = 30, .kind = KindChoice::kUnicode}},
      {"viewing shows what it cannot as '?'", "a\x01 b\xE4\xB8\xAD c~\n", viewing},
  };
  return cases;
}

// A 64-bit FNV-1a hash of the bytes.
std::string Hash(const std::vector<uint8_t>& bytes) {
  // The product is meant to wrap modulo 2 to the 64th, which unsigned arithmetic guarantees. No
  // bytes at all leave the start value, so an empty input hashes to cbf29ce484222325.
  uint64_t h = 14695981039346656037ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  // Takes the highest four bits first and keeps leading zeros, so a hash is 16 digits wide
  // whatever its value.
  for (int shift = 60; shift >= 0; shift -= 4) s += kDigits[(h >> shift) & 0xF];
  return s;
}

std::string Outcome(const TableCase& c) {
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  BindStats stats;
  // The result picks the body of the entry, but the diagnostics are printed either way, because a
  // source that binds may still carry warnings.
  const bool ok = BindSource(c.source, c.title, m, diagnostics, c.options, &stats);
  std::ostringstream out;
  out << "== " << c.what << "\n";
  if (ok) {
    // A classic text block with word codes depends on the fragments chosen,
    // which may get better; what it decodes to may not change.
    const bool chosen = stats.kind == ManuscriptKind::Classic && stats.compressed;
    // What the dump itself warns about goes into a list of its own, apart from the binder's
    // diagnostics printed further down.
    std::vector<Diagnostic> dumped;
    const std::string dump = DumpSource(m, dumped);
    out << (stats.kind == ManuscriptKind::Unicode ? "unicode" : "classic") << " (" << stats.why << "), "
        << stats.lines << " lines";
    // The masking below replaces decimal digits alone. The letters a to f of a hash would come
    // through it and change with the word choice, so such a case leaves the hash out altogether.
    if (!c.figuresOfChoice) out << ", dump " << Hash({dump.begin(), dump.end()});
    if (!chosen) out << ", text " << stats.textBytes << " bytes, image " << Hash(JoinPieces(m));
    out << "\n";
    for (const std::string& change : stats.changes) out << "change: " << change << "\n";
    if (stats.linesLeftOut > 0) out << "left out: " << stats.linesLeftOut << " from " << stats.firstLeftOutLine << "\n";
  } else {
    out << "refused\n";
  }
  for (const Diagnostic& d : diagnostics) out << FormatDiagnostic("source", d) << "\n";
  if (!c.figuresOfChoice) return out.str();
  const std::string all = out.str();
  // The heading, "== " and the fixture's name, is copied as it is, so digits in a name are not
  // masked. It ends in a line end, so the search finds one, and masked is not empty when back() is
  // first asked for.
  const size_t body = all.find('\n') + 1;
  std::string masked = all.substr(0, body);
  for (size_t i = body; i < all.size(); ++i) {
    const bool digit = all[i] >= '0' && all[i] <= '9';
    if (!digit) {
      masked += all[i];
    } else if (masked.back() != 'N') {
      // A whole run of digits becomes a single N, since the digits after the first find an N
      // already there: "64,513" turns into "N,N".
      masked += 'N';
    }
  }
  return masked;
}

TEST(BindTable, SaysAndMakesWhatWasRecorded) {
  std::string all;
  for (const TableCase& c : Cases()) all += Outcome(c);
  const std::string path = std::string(QUIRE_GOLDEN_DIR) + "/bind_table.txt";
  const char* update = std::getenv("QUIRE_UPDATE_GOLDEN");
  // Only the value 1 records; unset, empty or any other value compares. The recording run writes
  // the file and ends without checking anything, so the changes show up in the file's diff and not
  // as a failure.
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << all;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no " << path << " (make golden writes it)";
  std::ostringstream golden;
  golden << in.rdbuf();
  // Case by case, so that a failure names the fixture.
  std::istringstream want(golden.str()), got(all);
  std::string w, g, what;
  int line = 0;
  while (true) {
    // Both sides are read before the test for the end, so they move on in step. When one runs out
    // first, its line counts as "(nothing)", and a missing or added entry at the end fails too.
    const bool hasW = static_cast<bool>(std::getline(want, w));
    const bool hasG = static_cast<bool>(std::getline(got, g));
    if (!hasW && !hasG) break;
    ++line;
    // Remembers the last heading seen in the new output, which is the fixture the current line
    // belongs to.
    if (hasG && g.rfind("== ", 0) == 0) what = g;
    // Stops at the first difference: after one added or lost line, each line that follows would be
    // compared with the wrong partner.
    ASSERT_EQ(hasW ? w : "(nothing)", hasG ? g : "(nothing)")
        << "line " << line << " of " << path << ", " << what
        << "\nThe binder says or makes something else here. Where that is meant (a better word choice"
           " changes the classic text block's figures), make golden records it again: review its diff.";
  }
}

}  // namespace
}  // namespace quire
