// Test helper: writes a test's own virtual-card catalogue into its configuration folder, pointing
// at the sample multiplexes made once per build tree (or at files the test made itself).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/registry.h"

namespace bda_testing {

// The folder the sample-multiplex fixture fills (set by the build), or empty.
inline std::filesystem::path SampleMuxFolder() {
#ifdef CORVEXA_SAMPLE_MUXES
  return CORVEXA_SAMPLE_MUXES;
#else
  const char* folder = std::getenv("CORVEXA_SAMPLE_MUXES");
  return folder ? folder : "";
#endif
}

inline std::string SampleMux(const std::string& name) { return (SampleMuxFolder() / name).string(); }

inline bool HaveSampleMuxes() { return std::filesystem::exists(SampleMuxFolder() / "virtual_tuners.xml"); }

// Writes <configuration folder>/virtual_tuners.xml with `cards` (Card elements) inside; returns
// its path.
inline std::string WriteCatalogue(const std::string& cards, bool paced = false) {
  std::filesystem::path path = std::filesystem::path(RegistryStoreFolder()) / "virtual_tuners.xml";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VirtualTuners Paced=\"" << (paced ? 1 : 0) << "\">\n"
      << cards << "</VirtualTuners>\n";
  return path.string();
}

// Copies the sample catalogue (its files stay where they are) with pacing as asked.
inline std::string UseSampleCatalogue(bool paced = false) {
  std::ifstream in(SampleMuxFolder() / "virtual_tuners.xml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = "<VirtualTuners Paced=\"1\">";
  if (auto at = text.find(head); at != std::string::npos)
    text.replace(at, head.size(), std::string("<VirtualTuners Paced=\"") + (paced ? "1" : "0") + "\">");
  // Relative file names resolve against the sample folder.
  for (size_t at = text.find("File=\""); at != std::string::npos; at = text.find("File=\"", at + 6)) {
    if (text[at + 6] != '/') text.insert(at + 6, SampleMuxFolder().string() + "/");
  }
  std::filesystem::path path = std::filesystem::path(RegistryStoreFolder()) / "virtual_tuners.xml";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
  return path.string();
}

}  // namespace bda_testing
