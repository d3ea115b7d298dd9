// What Orbitab reads from a satellite file: satellites in file order, each with its records (a
// service of an .sdx list, or a bare transponder of a table or a satellite file), and the
// problems met on the way (damaged sections are skipped, never guessed at).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orbitab {

struct Record {
  int32_t kind = 0;
  int32_t serviceKind = 0;
  int32_t frequencyKHz = 0;
  int32_t polarisation = 0;
  int32_t symbolRate = 0;  // kS/s
  int32_t fec = 0;
  int32_t videoPid = 0, audioPid = 0, pcrPid = 0;
  int32_t serviceId = 0, networkId = 0, transportStreamId = 0;
  int32_t scrambled = 0;
  std::string name;  // UTF-8
  std::u16string wideName;
};

struct Satellite {
  std::string name;  // UTF-8
  std::u16string wideName;
  int position = 0;  // tenths of a degree east, 0-3599
  std::vector<Record> records;
};

struct SatList {
  std::vector<Satellite> satellites;
  std::vector<std::string> problems;  // one line per skipped section or value
};

// Null when the file cannot be read or is none of the formats; only a regular file of at most
// 64 MB is read (a FIFO is never opened). A satellite file whose position is no number of
// degrees (nan, inf) gives no satellite, only its problem. Problems are also written to the
// debugger output.
std::unique_ptr<SatList> ReadSatList(const std::filesystem::path& path);

// The satellite a dtv-scan-tables file name stands for ("Astra-19.2E", ".ini" or not): false
// when the name carries no orbital position.
bool SatelliteOfTableName(const std::string& fileName, std::string& name, int& position);
// "19.2E", "1W", "0.8 W" as tenths east (0-3599); -1 for anything else.
int PositionOfText(const std::string& text);
// The player's FEC code of a table's INNER_FEC text (kOrbitabFecAuto for AUTO and NONE), 0 for
// an unknown text.
int FecCodeOfText(const std::string& text);

std::u16string Utf16Of(const std::string& utf8);
std::string Utf8Of(const std::u16string& utf16);

}  // namespace orbitab

CORVEXA_EXPORT_END
