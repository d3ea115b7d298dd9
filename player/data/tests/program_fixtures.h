// Test fixtures: program records built from Debian's dtv-scan-tables, a canonical dump of
// every stored field, temporary folders and small process helpers.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "player/data/program_info.h"
#include "platform/testing/file_bytes.h"

namespace program_test {

inline const std::filesystem::path kScanTables = "/usr/share/dvb";

// One "[CHANNEL]" block of a dvbv5 scan table: KEY -> value, plus the block's name.
struct ScanChannel {
  std::string name;
  std::map<std::string, std::string> values;
  std::string get(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  }
  long long number(const std::string& key) const;
};

std::vector<ScanChannel> ReadScanTable(const std::filesystem::path& file);
// Every table file of one folder ("dvb-t", "dvb-c", "dvb-s", "atsc"), sorted by name.
std::vector<std::filesystem::path> ScanTableFiles(const std::string& folder);

// BDA codes for the dvbv5 texts.
LONG ModulationCode(const std::string& text);
LONG PolarisationCode(const std::string& text);

// Record builders. Frequencies in kHz, symbol rates in kS/s, DVB-T bandwidth in MHz. Each
// channel gives `servicesPerChannel` services; uids continue from `nextUid`.
using Records = std::vector<KORVAN::PROGRAM::BaseProgramInfo>;
void AddDvbtPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out);
void AddDvbcPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out);
void AddDvbsPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out);
void AddAtscPrograms(const std::filesystem::path& file, int servicesPerChannel, int& nextUid, Records& out);
void AddAnalogPrograms(int count, int& nextUid, Records& out);

// A mixed list of every input type of at least `minimum` programs.
Records MixedPrograms(int minimum);

// Every field the list file keeps, one "name=value" line each, in a fixed order.
std::string DumpStoredFields(const KORVAN::PROGRAM::BaseProgramInfo& record);

// A fresh folder under the system temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::u16string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The deciphered text of a stored list.
std::string DecipheredText(const std::filesystem::path& file);
// Runs a shell command; its exit status and standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

}  // namespace program_test
