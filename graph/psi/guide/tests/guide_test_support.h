// A host for the guide over a real section collector, and builders of the EIT, MGT, VCT,
// ATSC EIT, ETT, STT and RRT sections the guide reads.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/tests/test_support.h"
#include "outside/psiparser/psi_parser_collector.h"

struct FakeGuideHost : IDtvGuideHost {
  FakeGuideHost();
  LONG NetworkType() override { return networkType; }
  IUnknown* PSIParserFilter() override;
  bool SignalPresent() override { return signal; }
  LONG GraphState() override { return graphState; }
  std::vector<DVBTProgramInfoWEx> DVBTPrograms() override { return dvbt; }
  std::vector<DVBSProgramInfoWEx> DVBSPrograms() override { return dvbs; }
  std::vector<ATSCProgramInfoWEx2> ATSCPrograms() override { return atsc; }
  DVBTProgramInfoWEx CurrentDVBTProgram() override { return currentDvbt; }
  DVBSProgramInfoWEx CurrentDVBSProgram() override { return currentDvbs; }
  ATSCProgramInfoWEx2 CurrentATSCProgram() override { return currentAtsc; }
  bool PSIParseTimerRunning() override { return false; }
  void RebuildProgramLists() override { ++rebuilds; }
  LONG SubProgramStreamCount() override { return static_cast<LONG>(subPrograms.size()); }
  bool SubProgramNumber(LONG index, LONG* number) override;
  UINT StartRRTTimer(UINT periodMs) override;
  std::u16string RRTStoragePath() override { return rrtPath; }
  void PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Sections as they arrive on their PID.
  void Push(WORD pid, const Bytes& section);
  void Push(WORD pid, const std::vector<Bytes>& sections);

  LONG networkType = 2;
  bool signal = true;
  bool withFilter = true;
  LONG graphState = 2;
  std::vector<DVBTProgramInfoWEx> dvbt;
  std::vector<DVBSProgramInfoWEx> dvbs;
  std::vector<ATSCProgramInfoWEx2> atsc;
  DVBTProgramInfoWEx currentDvbt{};
  DVBSProgramInfoWEx currentDvbs{};
  ATSCProgramInfoWEx2 currentAtsc{};
  std::vector<LONG> subPrograms;
  int rebuilds = 0;
  std::u16string rrtPath;
  std::vector<UINT> timers;
  struct Post {
    HWND window;
    UINT message;
  };
  std::vector<Post> posts;
  ComPtr<CPSIParserCollector> collector;
};

DVBTProgramInfoWEx DvbtProgram(LONG sid);
ATSCProgramInfoWEx2 AtscProgram(LONG programNumber);

// DVB EIT.
Bytes ShortEventDescriptor(std::string_view lang, std::string_view name, std::string_view text);
struct ExtendedItem {
  std::string description, item;
};
Bytes ExtendedEventDescriptor(BYTE number, BYTE last, std::string_view lang, const std::vector<ExtendedItem>& items,
                              std::string_view text);
// start: 10 hex digits of MJD and BCD time; duration: 6 BCD digits.
Bytes DvbEvent(WORD eventId, std::string_view start, std::string_view duration, const Bytes& descriptors);
Bytes DvbEit(BYTE tableId, WORD serviceId, BYTE version, BYTE number, BYTE last, BYTE segmentLast, BYTE lastTable,
             const std::vector<Bytes>& events);

// ATSC PSIP (texts one mode-0 segment, "eng").
struct MgtEntry {
  WORD type, pid;
};
Bytes AtscMgt(const std::vector<MgtEntry>& tables);
struct VctEntry {
  WORD programNumber, sourceId;
};
Bytes AtscVct(const std::vector<VctEntry>& channels);
struct AtscEventInput {
  WORD id;
  DWORD startGps;
  DWORD length;
  std::string title;
  Bytes descriptors;
};
Bytes AtscEit(WORD sourceId, const std::vector<AtscEventInput>& events, BYTE number = 0, BYTE last = 0);
Bytes AtscEtt(WORD sourceId, WORD eventId, std::string_view text);
Bytes AtscStt(DWORD gpsSeconds);
// Content advisory: regions of (region, [(dimension, value)], description).
struct AdvisoryRegion {
  BYTE region;
  std::vector<std::pair<BYTE, BYTE>> pairs;
  std::string description;
};
Bytes ContentAdvisoryDescriptor(const std::vector<AdvisoryRegion>& regions);
struct RrtDimensionInput {
  std::string name;
  bool graduated;
  std::vector<std::pair<std::string, std::string>> values;
};
Bytes AtscRrt(BYTE region, BYTE version, std::string_view name, const std::vector<RrtDimensionInput>& dimensions);

// Sections from the virtual tuner's PSIP writer (tools/atsc_psip.py), made once per test
// program in one Python run: "atsc guide" (MGT, VCT, EIT-0, two ETTs) and the RRTs
// "rrt 5 v3", "rrt 5 v4", "rrt 1 v0", "rrt 1 v1".
const std::vector<Bytes>& WriterSections(const std::string& name);

std::u16string Wide(const WCHAR* field, size_t units);
template <size_t N>
std::u16string Wide(const WCHAR (&field)[N]) {
  return Wide(field, N);
}
