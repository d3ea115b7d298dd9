// Settings read into memory as sections of key-value texts, from an INI-style file or from a
// registry key with all its subkeys; changes to an INI source are written back on Close.
// INI files are narrow text in the system code page (UTF-8 here), so every character can be
// written back; lines end in CR LF (a lone LF is read too) and may be of any length. A section
// header's name runs to its first "]"; the rest of the line is ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/registry.h"

namespace KORVAN::UTIL {

class InfoReader {
 public:
  // Source kinds.
  static constexpr int kNone = 0;
  static constexpr int kIniFile = 1;
  static constexpr int kRegistryTree = 2;
  static constexpr int kReserved = 3;

  using Keys = std::map<std::u16string, std::u16string>;
  using Sections = std::map<std::u16string, Keys>;

  InfoReader() = default;
  virtual ~InfoReader();
  InfoReader(const InfoReader&) = delete;
  InfoReader& operator=(const InfoReader&) = delete;

  // The same kind again returns 1 and changes nothing; another kind empties the sections and
  // loads the source. Registry paths are "HKEY_CURRENT_USER\…" or "HKEY_LOCAL_MACHINE\…".
  int Open(int kind, std::u16string_view path);

  std::vector<std::u16string> GetSections() const;
  std::vector<std::u16string> GetKeys(std::u16string_view section) const;
  // "$APPPATH$" (its first occurrence) stands for the program's folder: replaced in a stored
  // value when `expand` is set, in the default always.
  std::u16string GetString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                           bool expand) const;
  int GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) const;

  // 0, and nothing changes, for what could not be written back as one line and read back the
  // same: a line break anywhere, "]" in the section name, "=" in the key, an empty key or one
  // starting with "[" or "#".
  int SetString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  int SetInt(std::u16string_view section, std::u16string_view key, int value);
  int RemoveSection(std::u16string_view section);

  // Writes a changed INI source back (to a file beside it, renamed over it). 1 when there were
  // changes and they are stored; 0 when there was nothing to do or the write failed (the old
  // file is then whole and the changes stay pending).
  int Close();

 private:
  int LoadIni();
  int LoadRegistryPath();
  int LoadRegistry(HKEY root, const std::u16string& rootName, const std::u16string& keyPath);
  bool WriteIni() const;

  bool changed_ = false;
  Sections sections_;
  std::u16string path_;
  int kind_ = kNone;
};

}  // namespace KORVAN::UTIL
