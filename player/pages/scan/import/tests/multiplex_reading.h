// What the virtual DVB-S card's multiplexes carry, read from outside our code: ffprobe's reading
// of a multiplex and the catalogue's lines for the card. Compiled on its own, since the regular
// expressions that read both cost more to compile than the tests that use them.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace import_rules_test {

// ffprobe's reading of a multiplex: program id, PCR PID, service name and the PIDs of its
// picture and sound.
struct Probed {
  int sid = -1, pcr = -1, video = 0, audio = 0;
  std::string name;
};
Probed Probe(const std::string& file);

// The catalogue's switch multiplexes of the virtual DVB-S card: (frequency, polarisation 1 H or
// 2 V) to the multiplex's file and symbol rate.
std::map<std::pair<int, int>, std::pair<std::string, int>> VirtualDvbSMultiplexes(const std::string& samples);

}  // namespace import_rules_test
