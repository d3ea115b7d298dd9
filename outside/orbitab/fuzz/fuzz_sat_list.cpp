// libFuzzer target of the satellite-list reader: the first byte picks the file's name (a table
// name with its position, a satellite file, a service list, a name with no position), the rest is
// the file. Every input is read whole or refused; a satellite's position stays 0-3599.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "outside/orbitab/sat_list.h"
#include "platform/testing/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"Astra-19.2E", "Thor 1.0W.xml", "List.sdx", "Plain.ini"};
  if (size == 0) return 0;
  const std::filesystem::path path = FuzzFolder("fuzz-orbitab") / kNames[data[0] % 4];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  if (auto list = orbitab::ReadSatList(path)) {
    for (const orbitab::Satellite& satellite : list->satellites) {
      if (satellite.position < 0 || satellite.position > 3599) std::abort();
    }
  }
  // The name readers on the same bytes as text.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string name;
  int position = 0;
  if (orbitab::SatelliteOfTableName(text, name, position) && (position < 0 || position > 3599)) std::abort();
  const int tenths = orbitab::PositionOfText(text);
  if (tenths < -1 || tenths > 3599) std::abort();
  orbitab::FecCodeOfText(text);
  return 0;
}
