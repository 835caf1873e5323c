// The Markdown parser's own cost on a text: the seconds it takes, the
// nodes it keeps and the process's peak memory, with the count of the
// marks the binder bounds (markdown.cpp, MarkCount) beside the bytes, so
// that real texts and the worst kinds can be set side by side per byte
// (markdown_bench.sh).
//   markdown_parse FILE
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "front.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: markdown_parse FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* document = cmark_parser_finish(parser);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t nodes = 0;
  cmark_iter* iter = cmark_iter_new(document);
  for (cmark_event_type e; (e = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) nodes += e == CMARK_EVENT_ENTER;
  cmark_iter_free(iter);
  struct rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  std::printf("%zu bytes, %zu marks, %zu nodes, %.3f s, %ld KB peak (%ld KB before parsing)\n", text.size(),
              quire::MarkCount(text), nodes, seconds, after.ru_maxrss, before.ru_maxrss);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return 0;
}
