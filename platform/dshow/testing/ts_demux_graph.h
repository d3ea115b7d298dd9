// Test helpers for graphs fed with a real transport stream: ffmpeg makes the stream, and a
// demultiplexer sends each PID's packets to a null renderer of its own, so what arrives per PID
// can be checked against the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/utf.h"

namespace dshow_testing {

inline bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A `seconds` long MPEG-2 test picture with an MP2 tone; `videoOptions` go after the video codec.
inline bool MakeTransportStream(const std::filesystem::path& ts, int seconds, const std::string& videoOptions = "") {
  const std::string length = std::to_string(seconds);
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=duration=" + length +
                              ":size=320x240:rate=25 -f lavfi -i sine=duration=" + length +
                              " -c:v mpeg2video " + (videoOptions.empty() ? "" : videoOptions + " ") +
                              "-c:a mp2 -f mpegts '" + ts.string() + "'";
  return std::system(command.c_str()) == 0;
}

inline std::vector<BYTE> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline LONG PidOf(const BYTE* packet) { return ((packet[1] & 0x1F) << 8) | packet[2]; }

// Bytes of whole 188-byte packets per PID.
inline std::map<LONG, ULONGLONG> BytesPerPid(const std::vector<BYTE>& bytes) {
  std::map<LONG, ULONGLONG> perPid;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) perPid[PidOf(&bytes[at])] += 188;
  return perPid;
}

// Adds a demultiplexer fed from `upstream` and, for each of `pids`, an output pin mapped to that
// PID's packets and connected to a null renderer. Call under ASSERT_NO_FATAL_FAILURE.
inline void AddDemuxWithRendererPerPid(CFilterGraph* graph, IPin* upstream, const std::vector<LONG>& pids,
                                       std::map<LONG, ComPtr<CNullRenderer>>* renderers) {
  HRESULT hr = S_OK;
  ComPtr<CMpeg2Demultiplexer> demux(new CMpeg2Demultiplexer(nullptr, &hr));
  ASSERT_EQ(graph->AddFilter(demux.Get(), u"Demux"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(upstream, demux->GetPin(0), nullptr), S_OK);
  for (LONG pid : pids) {
    CMediaType mt(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    std::u16string name = u"pid " + Utf8ToUtf16(std::to_string(pid));
    ComPtr<IPin> pin;
    ASSERT_EQ(demux->CreateOutputPin(&mt, name.data(), &pin), S_OK);
    ComPtr<IMPEG2PIDMap> map;
    ASSERT_EQ(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
    ULONG value = static_cast<ULONG>(pid);
    ASSERT_EQ(map->MapPID(1, &value, MEDIA_TRANSPORT_PACKET), S_OK);
    auto renderer = ComPtr<CNullRenderer>(new CNullRenderer(nullptr, &hr));
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(renderer.Get(), name.c_str())));
    ASSERT_EQ(graph->ConnectDirect(pin.Get(), renderer->GetPin(0), nullptr), S_OK);
    (*renderers)[pid] = renderer;
  }
}

}  // namespace dshow_testing
