// SPDX-License-Identifier: GPL-2.0-or-later
// The input is a project (or settings) file. Every key the program reads is read the way the
// program reads it, then one key is written and read back, under UTF-8 and, when the file holds
// bytes that CP932 reads differently, under CP932 too.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/project_settings.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/ini_file.h"

namespace vellumix::fuzz {
namespace {

constexpr size_t kMaxValueBytes = 2047;

struct Key {
  std::string_view section;
  std::string_view key;
};

// Every key of the project file and of the settings file. The keys the builder reads through
// project_settings are read there too; these are read directly as well, so that a change in
// those readers does not leave a key unread here.
constexpr Key kKeys[] = {
    {"InOut", "NameUpperCase"},  {"InOut", "ImgSrcDir"},      {"InOut", "OutputDir"},
    {"InOut", "SubDirName"},     {"InOut", "ImgDirName"},     {"InOut", "IndexName"},
    {"InOut", "HtmlExt"},        {"InOut", "ImgNameFormat"},  {"InOut", "ThmNameFormat"},
    {"Thumbnail", "Width"},      {"Thumbnail", "Height"},     {"Thumbnail", "Percent"},
    {"Thumbnail", "Quality"},    {"Thumbnail", "Column"},     {"Thumbnail", "FillSpace"},
    {"Thumbnail", "SpaceColor"}, {"Thumbnail", "BlankCell"},  {"Others", "Text1"},
    {"Others", "Text2"},         {"Others", "Text3"},         {"Others", "Text4"},
    {"Others", "Text5"},         {"Others", "Text6"},         {"Others", "Text7"},
    {"Others", "Text8"},         {"Others", "Text9"},         {"Others", "Text10"},
    {"Template", "IndexPage"},   {"Template", "ImagePage"},   {"Template", "MenuPage"},
    {"Template", "BlankPage"},   {"Option", "OpenLastPrj"},   {"Option", "OpenResult"},
    {"Option", "Editor"},        {"Option", "CompleteSound"}, {"General", "LastProject"},
    {"General", "WinWidth"},     {"General", "WinHeight"},    {"General", "WinLeft"},
    {"General", "WinTop"},       {"General", "WinState"},
};

// The keys the program writes: the settings file on closing, a folder choice into the project.
constexpr Key kWrittenKeys[] = {
    {"General", "WinState"},  {"General", "LastProject"}, {"Option", "Editor"},
    {"Option", "OpenResult"}, {"InOut", "ImgSrcDir"},     {"InOut", "OutputDir"},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What ReadString gives back for a value written by WriteString, by the two contracts: cut at
// the first line break or NUL, blanks dropped, one pair of enclosing quotes dropped, 2047 bytes.
std::string ExpectedReadBack(std::string_view value) {
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueBytes));
}

void CheckValue(const std::string& value) {
  FUZZ_CHECK(value.size() <= kMaxValueBytes);
  FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
}

// A section and a key named by the file itself: the text after its first "[" up to the next "]",
// and the text before its first "=". Reads with such names reach the matching rules with bytes a
// fixed list never has.
Key NamesFromFile(std::string_view text) {
  Key names;
  const size_t open = text.find('[');
  if (open != std::string_view::npos) {
    const size_t close = text.find(']', open);
    names.section = text.substr(open + 1, close == std::string_view::npos ? 0 : close - open - 1);
  }
  const size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    const size_t line = text.find_last_of("\r\n", equals);
    names.key = text.substr(line == std::string_view::npos ? 0 : line + 1,
                            equals - (line == std::string_view::npos ? 0 : line + 1));
  }
  return names;
}

std::vector<std::string> ReadAll(const IniFile& ini) {
  std::vector<std::string> values;
  for (const Key& k : kKeys) values.push_back(ini.ReadString(k.section, k.key, "\x01"));
  return values;
}

// The project as a run reads it, through the builder's own readers.
void ReadAsARun(const IniFile& ini, CodePage cp) {
  const FolderSettings folders = ReadFolderSettings(ini);
  try {
    const NameSettings names = ReadNameSettings(ini, folders.NameUpperCase, cp);
    FUZZ_CHECK(!names.HtmlExt.empty() && names.HtmlExt[0] == '.');
  } catch (const Abort&) {
    // An empty folder name is one of the run's listed aborts.
  }
  if (const std::optional<ThumbnailSettings> t = ReadThumbnailSettings(ini)) {
    FUZZ_CHECK(t->Percent <= 100);
    FUZZ_CHECK(t->Quality >= 1 && t->Quality <= 100);
    FUZZ_CHECK(t->Column >= 1);
  }
  FUZZ_CHECK(ReadTexts(ini).size() == 10);
}

// One key in each of the ways a key is read, which must agree with each other.
void ReadEveryWay(const IniFile& ini, const Key& k) {
  const std::string value = ini.ReadString(k.section, k.key, "");
  CheckValue(value);
  const bool exists = ini.SectionExists(k.section);
  if (!exists) FUZZ_CHECK(ini.ReadString(k.section, k.key, "\x01") == "\x01");
  const int number = ini.ReadInteger(k.section, k.key, 7);
  if (value.empty()) FUZZ_CHECK(number == 7);
  FUZZ_CHECK(ini.ReadBool(k.section, k.key, true) == (number != 0));
}

// Writes one of the program's keys with a value taken from the file's last line, then checks
// that the key reads back as written and that no other key changed.
void WriteRoundTrip(IniFile& ini, std::string_view text, const std::vector<std::string>& before) {
  const size_t tail = text.find_last_of('\n');
  const std::string_view value = tail == std::string_view::npos ? text : text.substr(tail + 1);
  const Key& k = kWrittenKeys[text.size() % std::size(kWrittenKeys)];

  ini.WriteString(k.section, k.key, value);
  FUZZ_CHECK(ini.ReadString(k.section, k.key, "\x01") == ExpectedReadBack(value));
  FUZZ_CHECK(ini.SectionExists(k.section));

  const std::vector<std::string> after = ReadAll(ini);
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (kKeys[i].section == k.section && kKeys[i].key == k.key) continue;
    FUZZ_CHECK(before[i] == after[i]);
  }

  ini.WriteBool(k.section, k.key, true);
  FUZZ_CHECK(ini.ReadBool(k.section, k.key, false));
  ini.WriteInteger(k.section, k.key, -123);
  FUZZ_CHECK(ini.ReadInteger(k.section, k.key, 0) == -123);
}

// IniFile reads the whole file again for every key, as the program relies on, so each read costs
// a parse: the reads are chosen to cover every key once and every kind of read on a few keys.
void RunOnce(std::string_view text, CodePage cp) {
  UseCodePage(cp);
  const std::string path = WriteScratchFile("project.prj", text);
  IniFile ini(path);
  ReadAsARun(ini, cp);
  const std::vector<std::string> before = ReadAll(ini);  // the settings file's keys too
  for (const std::string& value : before) {
    if (value != "\x01") CheckValue(value);
  }
  ReadEveryWay(ini, kKeys[text.size() % std::size(kKeys)]);
  ReadEveryWay(ini, NamesFromFile(text));
  WriteRoundTrip(ini, text, before);
}

}  // namespace
}  // namespace vellumix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::RunOnce(text, CodePage::kUtf8);
  if (fuzz::HasCp932LeadByte(text)) fuzz::RunOnce(text, CodePage::kCp932);
  return 0;
}
