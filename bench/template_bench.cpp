// SPDX-License-Identifier: GPL-2.0-or-later
// Times the template operations whose cost grows with a template's length, on templates of
// 100,000 and 200,000 lines: the conditional blocks of an image page (a long IF_LAST block, as the
// first, a middle and the last page of an album see it), the thumbnail section of an index page
// (a long section, and a section without its closing marker), and the placeholder replacements
// of a page. Linear work takes twice as long on a template twice as long; the last column says
// how much longer the longest template took than the shortest. Times are processor time, so
// other work on the machine does not count.
//
//   template_bench [LINES...]      (default: 100000 200000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "builder/pages.h"
#include "builder/thumbnail_table.h"
#include "platform/code_page.h"
#include "platform/line_list.h"
#include "platform/memory_reuse.h"
#include "template/conditional_blocks.h"
#include "template/template_loader.h"
#include "userfunc/userfunc.h"

namespace vellumix {
namespace {

std::vector<std::string> Filler(size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    lines.push_back("<p>line " + std::to_string(i) + " of $TOTAL_P$, page $CUR_P$</p>");
  }
  return lines;
}

// An image page template whose IF_LAST block holds `count` lines.
LineList ImageTemplate(size_t count) {
  std::vector<std::string> lines = {"<html>", "<!--IF_LAST-->"};
  for (std::string& line : Filler(count)) lines.push_back(std::move(line));
  lines.insert(lines.end(),
               {"<!--ELSE-->", "<a href=\"$NEXT_PAGE$\">next</a>", "<!--ENDIF-->", "</html>"});
  return LineList(std::move(lines));
}

// An index template whose thumbnail section holds `count` lines, closed or not.
LineList IndexTemplate(size_t count, bool closed) {
  std::vector<std::string> lines = {"<table>", std::string(kThumbnailMarker), "<td>$INDEX$</td>"};
  for (std::string& line : Filler(count)) lines.push_back(std::move(line));
  if (closed) lines.emplace_back(kThumbnailMarker);
  lines.emplace_back("</table>");
  return LineList(std::move(lines));
}

// Processor time of this process, user and system: unlike the wall clock it does not count the
// time other programs on a busy machine hold the processor.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The shortest of a few timings of `operation`, each on a fresh copy of `page` (the copy is not
// timed): the shortest is the one least disturbed by caches and the rest of the machine. A slow
// operation is timed once.
double Time(const LineList& page, const std::function<void(LineList&)>& operation) {
  constexpr int kMaxRuns = 9;
  constexpr double kBudgetSeconds = 2.0;
  double best = 0;
  double spent = 0;
  for (int run = 0; run < kMaxRuns && spent < kBudgetSeconds; ++run) {
    LineList copy = page;
    const double start = CpuSeconds();
    operation(copy);
    const double took = CpuSeconds() - start;
    best = run == 0 ? took : std::min(best, took);
    spent += took;
  }
  return best;
}

struct Operation {
  const char* name;
  std::function<LineList(size_t)> make;
  std::function<void(LineList&)> run;
};

int Main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<size_t>(std::atol(argv[i])));
  if (sizes.empty()) sizes = {100000, 200000};

  const CodePage cp = CodePage::kUtf8;
  const Operation operations[] = {
      {"conditional blocks, first page", ImageTemplate,
       [](LineList& page) { ApplyConditionalBlocks(page, true, false); }},
      {"conditional blocks, middle page", ImageTemplate,
       [](LineList& page) { ApplyConditionalBlocks(page, false, false); }},
      {"conditional blocks, last page", ImageTemplate,
       [](LineList& page) { ApplyConditionalBlocks(page, false, true); }},
      {"image page start (blocks + 3 placeholders)", ImageTemplate,
       [&](LineList& page) {
         const LineList image_template = page;
         StartImagePage(image_template, 1, 3, "b.jpg", {}, page, cp);
       }},
      {"thumbnail section: cut cell template", [](size_t n) { return IndexTemplate(n, true); },
       [](LineList& page) { CutCellTemplate(page); }},
      {"thumbnail section: put rows", [](size_t n) { return IndexTemplate(n, true); },
       [](LineList& page) { PutRowsIntoTemplate(page, "<tr>\r\n<td>1</td>\r\n</tr>\r\n"); }},
      {"thumbnail section: no closing marker", [](size_t n) { return IndexTemplate(n, false); },
       [](LineList& page) { PutRowsIntoTemplate(page, "<tr>\r\n<td>1</td>\r\n</tr>\r\n"); }},
      {"ReplaceInLines, one placeholder", [](size_t n) { return IndexTemplate(n, true); },
       [&](LineList& page) { ReplaceInLines(page, "$TOTAL_P$", "3", cp); }},
  };

  std::printf("%-44s", "operation");
  for (size_t n : sizes) std::printf(" %10zu lines", n);
  std::printf("   growth\n");
  for (const Operation& op : operations) {
    std::printf("%-44s", op.name);
    std::fflush(stdout);
    std::vector<double> seconds;
    for (size_t n : sizes) {
      seconds.push_back(Time(op.make(n), op.run));
      std::printf(" %13.2f ms", seconds.back() * 1000);
      std::fflush(stdout);
    }
    if (seconds.size() >= 2 && seconds.front() > 0) {
      std::printf("   x%.1f", seconds.back() / seconds.front());
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace vellumix

int main(int argc, char** argv) {
  vellumix::SetUpMemoryReuse();
  return vellumix::Main(argc, argv);
}
