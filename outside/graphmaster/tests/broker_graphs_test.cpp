// The broker's graph objects: the analog object over a traced stand-in of the graph library's
// analog object (registered under the library's class id), the refusal without the library, and
// the playback object's reading of a recording's program (files made by ffmpeg).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/graph_interfaces.h"
#include "outside/graphmaster/broker_graphs.h"
#include "outside/graphmaster/graph_master.h"
#include "outside/graphmaster/playback_graph.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TRACED_SLOT(name, params) \
  HRESULT name params override {  \
    calls.push_back(#name);       \
    return S_OK;                  \
  }
// Gives every slot a body that logs its own name. The slots that also keep their arguments are
// overridden one class further down, since a class cannot define the same method twice; each such
// override has to log its name itself or the call would be absent from the list.
class AnalogLibraryDefaults : public ComObject<ISubAnalogGraph4> {
 public:
  // In order of arrival. The analog test compares the whole list, so an extra, missing or
  // reordered call fails it.
  std::vector<std::string> calls;
  CORVEXA_ISUBANALOGGRAPH_SLOTS(TRACED_SLOT)
};
#undef TRACED_SLOT
#pragma GCC diagnostic pop

// What the graph library's analog object was handed.
class FakeAnalogLibrary : public AnalogLibraryDefaults {
 public:
  // Plain pointers without a reference, kept for comparing identity; the test holds the filters
  // until its end.
  IUnknown *capture = nullptr, *crossbar = nullptr, *tvAudio = nullptr, *tuner = nullptr;
  std::string name, path;
  std::vector<LONG> values;
  std::vector<BYTE> block;
  // TV audio comes before the tuner here, the reverse of the broker's array. The strings are
  // copied, so the comparison does not depend on the caller's buffers.
  HRESULT InitializeEx2(IUnknown* c, IUnknown* x, IUnknown* a, IUnknown* t, const char* n, const char* p) override {
    calls.push_back("InitializeEx2");
    capture = c, crossbar = x, tvAudio = a, tuner = t, name = n, path = p;
    return S_OK;
  }
  HRESULT PreviewMode(LONG source, LONG chain, LONG ntsc, LONG directSound) override {
    calls.push_back("PreviewMode");
    values = {source, chain, ntsc, directSound};
    return S_OK;
  }
  // The numbers on both sides of the block are joined into one list: five before it and one after.
  HRESULT RecordMode(LONG a, LONG b, LONG c, LONG d, LONG e, RecordFormatParams params, LONG f) override {
    calls.push_back("RecordMode");
    values = {a, b, c, d, e, f};
    Keep(params);
    return E_NOTIMPL;  // as the library answers until its record mode is built
  }
  HRESULT TimeshiftModeA(LONG a, LONG b, LONG c, LONG d, RecordFormatParamsA params, LONG e, LONG f, LONG g,
                         LONG h) override {
    calls.push_back("TimeshiftModeA");
    values = {a, b, c, d, e, f, g, h};
    Keep(params);
    return S_OK;
  }

 private:
  // A template because the two record blocks differ in type and size. The bytes are copied out, as
  // the parameter ends with the call.
  template <class T>
  void Keep(const T& params) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&params);
    block.assign(bytes, bytes + sizeof params);
  }
};

class LibraryFactory : public ComObject<IClassFactory> {
 public:
  // One object for the factory's whole life, so the test can inspect the very instance the broker
  // was given.
  ComPtr<FakeAnalogLibrary> analog = MakeComObject<FakeAnalogLibrary>();
  // The broker must ask for IID_ISubAnalogGraph2; any other interface yields null and
  // E_NOINTERFACE. The pointer returned is the ISubAnalogGraph4 one, which relies on that
  // interface extending the one asked for.
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    if (iid == IID_ISubAnalogGraph2) return analog->QueryInterface(IID_ISubAnalogGraph4, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Gives 3, 10, 17 and so on, wrapping at 256 (index 37 gives 262, stored as 6). As 7 is odd, no
// value recurs within 256 bytes, so a shifted or shortened copy shows up.
void Pattern(BYTE* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 3);
}
template <size_t N>
void Pattern(BYTE (&bytes)[N]) {
  Pattern(bytes, N);
}

class BrokerGraphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("broker-graphs-test");
    bda_testing::WriteCatalogue("");  // no digital cards
    // Must be read before the fake is installed, or TearDown would put the fake back.
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
    RegisterGraphMasterClasses();
  }
  void TearDown() override {
    // Without this the registration would outlive the test, and the test that expects no library
    // could find one. A zero cookie means none was installed.
    if (cookie_) CoRevokeClassObject(cookie_);
    // tree_ dies with the fixture, so the global must stop pointing at it.
    InstallDeviceTree(previous_);
  }
  void InstallLibrary() {
    factory_ = MakeComObject<LibraryFactory>();
    ASSERT_GE(CoRegisterClassObject(CLSID_Q410Graph, factory_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_), 0);
  }

  std::filesystem::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  ComPtr<LibraryFactory> factory_;
  DWORD cookie_ = 0;
};

TEST_F(BrokerGraphsTest, AnalogObjectUnpacksTheBlockInOurOrderAndPassesTheRestThrough) {
  InstallLibrary();
  ComPtr<IGraphMaster> broker;
  ASSERT_GE(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                             reinterpret_cast<void**>(&broker)), 0);
  const auto& devices = static_cast<CGraphMaster*>(broker.Get())->Devices();
  ASSERT_EQ(devices.size(), 1u);
  const BrokerDevice& card = devices[0];
  IBaseFilter* f[5] = {};
  char path[128], display[128];
  // The index counts from one: 1 is the card at devices[0].
  ASSERT_EQ(broker->GetVideoDeviceFiltersEx(1, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128, display, 128, 0, 0), S_OK);

  ComPtr<IGraphMasterAnalogGraph> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterAnalogGraph,
                             reinterpret_cast<void**>(&graph)), S_OK);
  FakeAnalogLibrary& library = *factory_->analog;
  // Only the filter array is passed, yet the library also receives the card's name and path, so
  // the broker's object has to supply those itself.
  ASSERT_EQ(graph->InitializeEx2(f), S_OK);
  // Ours: capture, crossbar, TV tuner, TV audio; the library's: capture, crossbar, TV audio, tuner.
  EXPECT_EQ(library.capture, f[0]);
  EXPECT_EQ(library.crossbar, f[1]);
  EXPECT_EQ(library.tuner, f[2]);
  EXPECT_EQ(library.tvAudio, f[3]);
  EXPECT_EQ(library.name, card.name);
  EXPECT_EQ(library.path, card.devicePath);
  // Refused before the library is reached: the call list at the end holds a single InitializeEx2.
  EXPECT_EQ(graph->InitializeEx(nullptr), E_POINTER);

  ASSERT_EQ(graph->PreviewMode(1, 2, 1, 0), S_OK);
  EXPECT_EQ(library.values, (std::vector<LONG>{1, 2, 1, 0}));

  // The record block reaches the library byte for byte, and its refusal comes back.
  ComPtr<IGraphMasterAnalogGraphEx> ex;
  ASSERT_EQ(graph->QueryInterface(IID_IGraphMasterAnalogGraphEx, reinterpret_cast<void**>(&ex)), S_OK);
  RecordFormatParams block;
  Pattern(block.Bytes(), sizeof block);
  EXPECT_EQ(ex->RecordModeEx(3, 1, 1, 0, 1900, block, 0), E_NOTIMPL);
  EXPECT_EQ(library.values, (std::vector<LONG>{3, 1, 1, 0, 1900, 0}));
  EXPECT_EQ(library.block, std::vector<BYTE>(block.Bytes(), block.Bytes() + sizeof block));
  GraphNarrowRecordBlock narrow;
  Pattern(narrow.bytes);
  // The four settings differ in magnitude, so a swapped pair would show. They arrive as the last
  // four numbers, after the block.
  ASSERT_EQ(graph->TimeshiftMode(3, 1, 0, 1, narrow, GraphTimeShiftSettings{{1, 20, 300, 4000}}), S_OK);
  EXPECT_EQ(library.values, (std::vector<LONG>{3, 1, 0, 1, 1, 20, 300, 4000}));
  EXPECT_EQ(library.block, std::vector<BYTE>(narrow.bytes, narrow.bytes + sizeof narrow.bytes));

  // The library's interfaces through GetInterface; no preview call of the later version.
  void* out = &out;
  EXPECT_EQ(graph->GetInterface(IID_IBaseGraph, &out), E_NOINTERFACE);
  // The pointer started out non-null, so null here proves that the refusal cleared it.
  EXPECT_EQ(out, nullptr);
  ComPtr<ISubAnalogGraph4> face;
  EXPECT_EQ(graph->GetInterface(IID_ISubAnalogGraph4, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(graph->GetInterface(IID_IBaseGraph, nullptr), E_POINTER);
  ComPtr<IUnknown> preview;
  EXPECT_EQ(graph->QueryInterface(IID_IGraphMasterAnalogPreview, reinterpret_cast<void**>(&preview)), E_NOINTERFACE);
  ASSERT_EQ(graph->CloseVideo(), S_OK);
  ASSERT_EQ(graph->UnInitialize(), S_OK);
  // RecordMode is listed although it failed, while the refused null call and the GetInterface
  // queries leave no entry.
  EXPECT_EQ(library.calls, (std::vector<std::string>{"InitializeEx2", "PreviewMode", "RecordMode", "TimeshiftModeA",
                                                     "CloseVideo", "UnInitialize"}));
  // The references from GetVideoDeviceFiltersEx belong to the test; a slot the card does not fill
  // stays null.
  for (IBaseFilter* filter : f)
    if (filter) filter->Release();
}

TEST_F(BrokerGraphsTest, WithoutTheGraphLibraryNoGraphObjectIsHandedOut) {
  for (const GUID& iid : {IID_IGraphMasterAnalogGraph, IID_IGraphMasterDigitalGraph}) {
    void* out = &out;
    // InstallLibrary was not called, so the class behind the graph is unregistered. Any failure
    // code will do.
    EXPECT_LT(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, iid, &out), 0);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(BrokerGraphsTest, PlaybackObjectFindsTheRecordingsProgram) {
  // Transport streams by their PMT; program streams (as the record modes write them) by the PES
  // stream ids, AC-3 in private stream 1.
  struct Case {
    const char* codecs;
    const char* format;
    BYTE videoType, audioType;
    bool programStream;
  } cases[] = {{"-c:v mpeg2video -c:a mp2", "mpegts", 0x02, 0x03, false},
               {"-c:v libx264 -preset ultrafast -c:a aac", "mpegts", 0x1B, 0x0F, false},
               {"-c:v mpeg2video -c:a mp2", "vob", 0x02, 0x03, true},
               {"-c:v mpeg2video -c:a ac3", "vob", 0x02, 0x81, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codecs) + " " + c.format);
    const std::string file = (home_ / "recording.ts").string();
    const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:duration=1 "
                                            "-f lavfi -i sine=duration=1 ") + c.codecs + " -f " + c.format + " " + file;
    // Needs ffmpeg on the path. Each case overwrites the same file, which -y allows without a
    // prompt.
    ASSERT_EQ(std::system(command.c_str()), 0);
    RecordingStreams streams;
    ASSERT_TRUE(FindRecordingStreams(std::u16string(file.begin(), file.end()), &streams));
    EXPECT_EQ(streams.programStream, c.programStream);
    EXPECT_EQ(streams.videoType, c.videoType);
    EXPECT_EQ(streams.audioType, c.audioType);
    if (c.programStream) {
      // A program stream has no PIDs, so these fields carry PES stream ids: 0xE0 for the first
      // video stream, 0xC0 for the first MPEG audio stream, 0xBD for private stream 1.
      EXPECT_EQ(streams.videoPid, 0xE0u);
      EXPECT_EQ(streams.audioPid, c.audioType == 0x81 ? 0xBDu : 0xC0u);
    }
    EXPECT_NE(streams.videoPid, 0u);
    EXPECT_NE(streams.audioPid, streams.videoPid);
  }
  // Not a transport stream, and no file at all: nothing to play, and the object says so.
  const std::string junk = (home_ / "junk.ts").string();
  // Long enough for 26 transport packets of 188 bytes, but 'x' is 0x78, so there is neither a 0x47
  // sync byte nor a 00 00 01 start code to find.
  std::ofstream(junk) << std::string(5000, 'x');
  RecordingStreams streams;
  EXPECT_FALSE(FindRecordingStreams(std::u16string(junk.begin(), junk.end()), &streams));
  ComPtr<IGraphMasterPlaybackGraph> playback;
  // Unlike the analog and digital objects, this one is created without the graph library.
  ASSERT_EQ(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterPlaybackGraph,
                             reinterpret_cast<void**>(&playback)), S_OK);
  EXPECT_LT(playback->PlaybackInitialize(nullptr, junk.c_str()), 0);
  EXPECT_LT(playback->PlaybackInitialize(nullptr, (home_ / "missing.ts").c_str()), 0);
  EXPECT_EQ(playback->PlaybackInitialize(nullptr, nullptr), E_POINTER);
}

}  // namespace
