/*
 * Reads a multiplex file and the card catalogue as plain text with regular expressions. Probe
 * collects ffprobe's output and picks out one program and its streams, while
 * VirtualDvbSMultiplexes goes through the catalogue line by line. Where nothing matches, the
 * caller gets the defaults of Probed or an empty map.
 */
#include "player/pages/scan/import/tests/multiplex_reading.h"

#include <cstdio>
#include <fstream>
#include <regex>

namespace import_rules_test {

Probed Probe(const std::string& file) {
  const std::string command = std::string(FFPROBE) + " -v error -show_entries program=program_id,pcr_pid:program_tags=service_name"
                              ":program_stream=id,codec_type -of compact '" + file + "'";
  Probed out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"(program_id=(\d+)\|pcr_pid=(\d+)\|tag:service_name=([^|]*))"))) {
    out.sid = std::stoi(m[1]);
    out.pcr = std::stoi(m[2]);
    out.name = m[3];
  }
  // The ids are hexadecimal, so id=0x1f4 gives 500; a later stream of the same kind replaces an
  // earlier one.
  const std::regex stream(R"(codec_type=(video|audio)\|id=0x([0-9a-f]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stream);
       it != std::sregex_iterator(); ++it) {
    ((*it)[1] == "video" ? out.video : out.audio) = std::stoi((*it)[2].str(), nullptr, 16);
  }
  return out;
}

std::map<std::pair<int, int>, std::pair<std::string, int>> VirtualDvbSMultiplexes(const std::string& samples) {
  std::ifstream catalogue(samples + "/virtual_tuners.xml");
  std::string line;
  std::map<std::pair<int, int>, std::pair<std::string, int>> muxes;
  bool card = false;
  const std::regex mux(R"re(Frequency="(\d+)" SymbolRate="(\d+)" Polarisation="([HV])" Port="\d+" File="([^"]+)")re");
  while (std::getline(catalogue, line)) {
    // Each line that opens a card sets the flag anew, so multiplexes listed under another card are
    // passed over.
    if (line.find("<Card ") != std::string::npos) card = line.find("\"Corvexa Virtual DVB-S\"") != std::string::npos;
    std::smatch m;
    if (card && std::regex_search(line, m, mux))
      muxes[{std::stoi(m[1]), m[3] == "H" ? 1 : 2}] = {samples + "/" + m[4].str(), std::stoi(m[2])};
  }
  return muxes;
}

}  // namespace import_rules_test
