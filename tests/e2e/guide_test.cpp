// SPDX-License-Identifier: GPL-2.0-or-later
// Holds the user guide (docs/guide/ja.md and en.md) to the program. The guide's reference tables
// are marked by a comment line before each, "<!-- check: KIND [SECTION] -->":
//   keys SECTION  the first column names the keys of that section of the project or settings file
//   placeholders  the first column names placeholders
//   messages      the first column gives log lines and messages, "…" standing for a value
//   names         naming examples: formats, NameUpperCase, photo, number, and the three names
// What the tables name is compared with what the sources read, replace and say; the naming
// examples are run through the code that makes the names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "builder/output_names.h"
#include "builder/pages.h"
#include "builder/project_settings.h"
#include "platform/code_page.h"
#include "platform/ini_file.h"
#include "platform/line_list.h"
#include "testing/files.h"
#include "testing/project_file.h"
#include "testing/temp_dir.h"
#include "testing/text_lines.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using testing::ReadWholeFile;
using testing::SplitLines;

const fs::path kSource(VELLUMIX_SOURCE_DIR);
const char* const kLanguages[] = {"ja", "en"};
const std::string kEllipsis = "…";

// ---------------------------------------------------------------------------------------------
// The guide's marked tables.

using Row = std::vector<std::string>;  // the cells, trimmed

Row SplitRow(const std::string& line) {
  Row cells;
  size_t start = 1;  // after the leading "|"
  while (start < line.size()) {
    size_t bar = line.find('|', start);
    if (bar == std::string::npos) bar = line.size();
    std::string cell = line.substr(start, bar - start);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

struct MarkedTable {
  std::string kind;       // "keys InOut", "placeholders", ...
  std::vector<Row> rows;  // without the header and the separator
};

std::vector<MarkedTable> MarkedTables(const std::string& markdown) {
  static const std::regex kMark(R"re(^<!-- check: (.+) -->$)re");
  std::vector<MarkedTable> tables;
  const std::vector<std::string> lines = SplitLines(markdown);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch mark;
    if (!std::regex_match(lines[i], mark, kMark)) continue;
    MarkedTable table{mark[1].str(), {}};
    size_t k = i + 1;
    while (k < lines.size() && lines[k].empty()) ++k;
    for (size_t row = 0; k < lines.size() && lines[k].starts_with("|"); ++k, ++row) {
      if (row >= 2) table.rows.push_back(SplitRow(lines[k]));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// The code spans of a cell; "`X1` … `X10`" stands for X1 to X10.
std::vector<std::string> CodeSpans(const std::string& cell) {
  static const std::regex kSpan("`([^`]+)`");
  static const std::regex kNumbered(R"re(^(.*?)(\d+)(\D*)$)re");
  std::vector<std::string> spans;
  std::string between;
  size_t last_end = 0;
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kSpan);
       it != std::sregex_iterator(); ++it) {
    const std::string span = (*it)[1].str();
    between = cell.substr(last_end, static_cast<size_t>(it->position()) - last_end);
    last_end = static_cast<size_t>(it->position() + it->length());
    std::smatch to, from;
    if (!spans.empty() && between.find(kEllipsis) != std::string::npos &&
        std::regex_match(span, to, kNumbered) && std::regex_match(spans.back(), from, kNumbered) &&
        from[1] == to[1] && from[3] == to[3]) {
      // `from` points into spans.back(), which the first push_back may move: copy first.
      const std::string prefix = from[1].str();
      const std::string suffix = from[3].str();
      const int first = std::stoi(from[2].str()) + 1;
      const int last = std::stoi(to[2].str());
      for (int n = first; n <= last; ++n) {
        std::string name = prefix;
        name += std::to_string(n);
        name += suffix;
        spans.push_back(std::move(name));
      }
      continue;
    }
    spans.push_back(span);
  }
  return spans;
}

// Everything the guide in `lang` names in its tables of `kind` (a prefix such as "keys "):
// for keys "Section/Key", otherwise the first column's code spans.
std::set<std::string> Named(const std::string& lang, const std::string& kind) {
  std::set<std::string> names;
  const std::string markdown = ReadWholeFile(kSource / "docs/guide" / (lang + ".md"));
  for (const MarkedTable& table : MarkedTables(markdown)) {
    if (!table.kind.starts_with(kind)) continue;
    const std::string section = table.kind.substr(kind.size());
    for (const Row& row : table.rows) {
      for (const std::string& span : CodeSpans(row.at(0))) {
        std::string name = section;
        if (!name.empty()) name += '/';
        name += span;
        names.insert(std::move(name));
      }
    }
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// The sources.

struct SourceFile {
  std::string path;  // relative to src/
  std::string text;  // comments removed
};

// Drops "//" comments, minding string and character literals.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitLines(text)) {
    char quote = 0;
    size_t cut = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote != 0) {
        if (c == '\\') {
          ++i;  // an escaped character
        } else if (c == quote) {
          quote = 0;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        cut = i;
        break;
      }
    }
    out += line.substr(0, cut) + "\n";
  }
  return out;
}

// The program's own sources: every .cpp under src/ but the tests and the test helpers.
const std::vector<SourceFile>& ProgramSources() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> result;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
      const std::string relative = entry.path().lexically_relative(kSource / "src").string();
      if (!entry.is_regular_file() || entry.path().extension() != ".cpp" ||
          relative.ends_with("_test.cpp") || relative.starts_with("testing/") ||
          relative == "shell/gui_test_main.cpp") {
        continue;
      }
      result.push_back({relative, WithoutComments(ReadWholeFile(entry.path()))});
    }
    return result;
  }();
  return files;
}

std::vector<std::string> StringLiterals(const std::string& code) {
  static const std::regex kLiteral(R"re("((?:[^"\\\n]|\\.)*)")re");
  std::vector<std::string> literals;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kLiteral);
       it != std::sregex_iterator(); ++it) {
    literals.push_back((*it)[1].str());
  }
  return literals;
}

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The keys the program reads, as "Section/Key": every Read…(section, "Key") call with the
// section a named constant or a literal, every call of a helper whose key parameter is read so,
// and the text keys, found by asking ReadTexts which of Text1 … Text20 it reads.
std::set<std::string> KeysInCode() {
  static const std::regex kConstant(R"re(constexpr std::string_view (k\w+) = "(\w+)";)re");
  static const std::regex kRead(R"re(\bRead(?:String|Integer|Bool)\((k\w+|"\w+"), "(\w+)",)re");
  static const std::regex kHelper(
      R"re((\w+)\(const IniFile& \w+, std::string_view key[^{]*\{[^}]*?Read\w+\((k\w+), key\b)re");
  std::set<std::string> keys;
  for (const SourceFile& file : ProgramSources()) {
    std::map<std::string, std::string> constants;
    for (auto it = std::sregex_iterator(file.text.begin(), file.text.end(), kConstant);
         it != std::sregex_iterator(); ++it) {
      constants[(*it)[1].str()] = (*it)[2].str();
    }
    const auto section_of = [&](const std::string& argument) {
      if (argument.starts_with("\"")) return argument.substr(1, argument.size() - 2);
      EXPECT_TRUE(constants.count(argument)) << file.path << ": " << argument;
      return constants[argument];
    };
    for (auto it = std::sregex_iterator(file.text.begin(), file.text.end(), kRead);
         it != std::sregex_iterator(); ++it) {
      keys.insert(section_of((*it)[1].str()) + "/" + (*it)[2].str());
    }
    for (auto it = std::sregex_iterator(file.text.begin(), file.text.end(), kHelper);
         it != std::sregex_iterator(); ++it) {
      const std::string section = section_of((*it)[2].str());
      const std::regex call("\\b" + (*it)[1].str() + R"re(\(\w+, "(\w+)")re");
      for (auto c = std::sregex_iterator(file.text.begin(), file.text.end(), call);
           c != std::sregex_iterator(); ++c) {
        keys.insert(section + "/" + (*c)[1].str());
      }
    }
  }
  testing::TempDir dir;
  testing::ProjectFile texts;
  for (int n = 1; n <= 20; ++n) {
    const std::string key = "Text" + std::to_string(n);
    texts.Set("Others", key, key);
  }
  for (const std::string& value : ReadTexts(IniFile(texts.WriteTo(dir, "texts.prj")))) {
    keys.insert("Others/" + value);
  }
  return keys;
}

// The placeholders the program replaces: every "$NAME$" literal, and the user texts' "$TEXTn$",
// which are built from their number, one for each text ReadTexts gives.
std::set<std::string> PlaceholdersInCode() {
  static const std::regex kPlaceholder(R"re(^\$[A-Z][A-Z0-9_]*\$$)re");
  std::set<std::string> placeholders;
  bool numbered_texts = false;
  for (const SourceFile& file : ProgramSources()) {
    for (const std::string& literal : StringLiterals(file.text)) {
      if (std::regex_match(literal, kPlaceholder)) placeholders.insert(literal);
      if (literal == "$TEXT") numbered_texts = true;
    }
  }
  EXPECT_TRUE(numbered_texts) << "the user texts' placeholders are no longer built as before";
  testing::TempDir dir;
  const size_t texts = ReadTexts(IniFile(dir.Path("none.prj"))).size();
  for (size_t n = 1; n <= texts; ++n) placeholders.insert("$TEXT" + std::to_string(n) + "$");
  return placeholders;
}

// A message or log text reduced to what any of its pieces must hold: blanks and colons at either
// end dropped, "%s" and "%d" written as "…".
std::string Core(std::string text) {
  for (const char* format : {"%s", "%d"}) {
    for (size_t at = text.find(format); at != std::string::npos; at = text.find(format)) {
      text.replace(at, 2, kEllipsis);
    }
  }
  const size_t begin = text.find_first_not_of(" :");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" :") + 1 - begin);
}

std::vector<std::string> SplitAtEllipsis(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(kEllipsis);; at = text.find(kEllipsis, start)) {
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + kEllipsis.size();
  }
  return pieces;
}

// ---------------------------------------------------------------------------------------------

TEST(GuideTest, BothLanguagesMarkTheSameTables) {
  std::vector<std::vector<std::string>> kinds;
  for (const char* lang : kLanguages) {
    std::vector<std::string> lang_kinds;
    for (const MarkedTable& table :
         MarkedTables(ReadWholeFile(kSource / "docs/guide" / (std::string(lang) + ".md")))) {
      EXPECT_FALSE(table.rows.empty()) << lang << ": no table after " << table.kind;
      lang_kinds.push_back(table.kind);
    }
    kinds.push_back(lang_kinds);
  }
  EXPECT_EQ(kinds[0], kinds[1]);
  EXPECT_THAT(kinds[0], ::testing::IsSupersetOf({"placeholders", "messages", "names", "keys InOut",
                                                 "keys Thumbnail", "keys Others", "keys Template",
                                                 "keys Option", "keys General"}));
}

TEST(GuideTest, KeyTablesNameEveryKeyTheProgramReadsAndNoOther) {
  const std::set<std::string> code = KeysInCode();
  ASSERT_TRUE(code.count("InOut/SubDirName") && code.count("Thumbnail/Smooth") &&
              code.count("Others/Text10") && code.count("Template/BlankPage") &&
              code.count("Option/Incremental") && code.count("General/WinState"))
      << "the keys are no longer read as before";
  // Text1 … Text10, and DateFormat.
  EXPECT_TRUE(code.count("Others/DateFormat"));
  EXPECT_EQ(11u, std::count_if(code.begin(), code.end(),
                               [](const std::string& key) { return key.starts_with("Others/"); }));
  for (const char* lang : kLanguages) {
    EXPECT_EQ(code, Named(lang, "keys ")) << lang;
  }
}

TEST(GuideTest, PlaceholderTablesNameEveryPlaceholderOfTheProgramAndNoOther) {
  const std::set<std::string> code = PlaceholdersInCode();
  ASSERT_TRUE(code.count("$SUB_DIR$") && code.count("$SER_NO$") && code.count("$TEXT10$"));
  for (const char* lang : kLanguages) {
    EXPECT_EQ(code, Named(lang, "placeholders")) << lang;
  }
}

// Every piece of a listed text between its "…" is in one of the program's literals, and every
// message and log literal of a build is listed: the Japanese ones, and those the log is given.
TEST(GuideTest, MessageTablesListTheProgramsMessages) {
  std::vector<std::string> literals;
  std::set<std::string> of_a_build;
  for (const SourceFile& file : ProgramSources()) {
    const bool core = !file.path.starts_with("shell/");
    for (const std::string& line : SplitLines(file.text)) {
      const bool logged = line.find("AddLine(") != std::string::npos ||
                          line.find("AppendToLastLine(") != std::string::npos;
      for (const std::string& literal : StringLiterals(line)) {
        literals.push_back(literal);
        if (core && (logged || !IsAscii(literal)) && !Core(literal).empty()) {
          of_a_build.insert(literal);
        }
      }
    }
  }
  ASSERT_TRUE(of_a_build.count("終了しました") && of_a_build.count("Project File = "));

  std::set<std::string> listed_by_language[2];
  for (int l = 0; l < 2; ++l) {
    const std::set<std::string> listed = Named(kLanguages[l], "messages");
    listed_by_language[l] = listed;
    std::vector<std::string> unknown;
    for (const std::string& text : listed) {
      for (const std::string& piece : SplitAtEllipsis(text)) {
        const std::string core = Core(piece);
        if (core.empty()) continue;
        const bool found = std::any_of(literals.begin(), literals.end(), [&](const auto& literal) {
          return literal.find(core) != std::string::npos;
        });
        if (found) continue;
        std::string entry = text;
        entry.append(" (\"").append(core).append("\")");
        unknown.push_back(std::move(entry));
      }
    }
    EXPECT_THAT(unknown, IsEmpty()) << kLanguages[l] << ": listed, but not in the program";
    std::vector<std::string> unlisted;
    for (const std::string& literal : of_a_build) {
      const std::string core = Core(literal);
      const bool found = std::any_of(listed.begin(), listed.end(), [&](const std::string& text) {
        return text.find(core) != std::string::npos;
      });
      if (!found) unlisted.push_back(literal);
    }
    EXPECT_THAT(unlisted, IsEmpty()) << kLanguages[l] << ": said by a build, but not listed";
  }
  EXPECT_EQ(listed_by_language[0], listed_by_language[1]);
}

// The naming examples, read through the project reader and named by the code a build names with.
TEST(GuideTest, NamingExamplesAreWhatTheProgramMakes) {
  std::vector<Row> examples[2];
  for (int l = 0; l < 2; ++l) {
    const std::string lang = kLanguages[l];
    for (const MarkedTable& table :
         MarkedTables(ReadWholeFile(kSource / "docs/guide" / (lang + ".md")))) {
      if (table.kind != "names") continue;
      for (const Row& cells : table.rows) {
        ASSERT_EQ(8u, cells.size()) << lang;
        Row example;
        for (const std::string& cell : cells) {
          const std::vector<std::string> spans = CodeSpans(cell);
          example.push_back(spans.empty() ? "" : spans[0]);
          if (spans.empty() && std::isdigit(static_cast<unsigned char>(cell[0]))) {
            example.back() = cell;
          }
        }
        examples[l].push_back(example);
      }
    }
    ASSERT_GE(examples[l].size(), 5u) << lang;
  }
  EXPECT_EQ(examples[0], examples[1]);

  for (const Row& e : examples[1]) {
    const std::string& img_format = e[0];
    const std::string& thm_format = e[1];
    const bool upper = e[2] == "1";
    const size_t number = std::stoul(e[4]);
    std::string trace = img_format;
    trace.append(" ").append(thm_format).append(" ").append(e[3]).append(" #").append(e[4]);
    SCOPED_TRACE(trace);
    testing::TempDir dir;
    const std::string project = testing::ProjectFile()
                                    .Set("InOut", "ImgNameFormat", img_format)
                                    .Set("InOut", "ThmNameFormat", thm_format)
                                    .Set("InOut", "HtmlExt", "htm")
                                    .WriteTo(dir, "p.prj");
    const NameSettings names = ReadNameSettings(IniFile(project), upper, CodePage::kUtf8);
    LineList sources;
    for (size_t i = 1; i < number; ++i) sources.Add("photos/other" + std::to_string(i) + ".jpg");
    sources.Add("photos/" + e[3]);
    LineList images, thumbs;
    ComputeOutputNames(sources, names.ImgNameFormat, names.ThmNameFormat, names.NameUpperCase,
                       images, thumbs, CodePage::kUtf8);
    EXPECT_EQ(e[5], images[number - 1]);
    EXPECT_EQ(e[6], thumbs[number - 1]);
    EXPECT_EQ(e[7], PageName(images[number - 1], names.HtmlExt, CodePage::kUtf8));
  }
}

}  // namespace
}  // namespace vellumix
