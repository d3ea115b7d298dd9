// The push-file source as its users see it: registered, created by class id, connected in a
// graph, played once and in a loop, switched between files.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "filters/filesource/TsFileProp.h"
#include "platform/proppage/property_page.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "interfaces/ts_file_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/dshow/core/uuids.h"
#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;
using dshow_testing::RecordingRenderer;

namespace {

// The static local runs the lambda once per process. HOME has to point at the test folder before
// the module loads, which is why RegisterModule calls this first; FileNameRules expects the
// source's default file in this folder.
const fs::path& Home() {
  static const fs::path home = [] {
    fs::path path = MakeProcessHome("filesource");
    setenv("HOME", path.c_str(), 1);
    return path;
  }();
  return home;
}

// Registers the module once per process, as the registration tool does.
void RegisterModule() {
  // A static local again, so the module is loaded and registered on the first call and later calls
  // only check the stored result. The library is not closed here, because the classes created from
  // it need its code.
  static const HRESULT registered = [] {
    Home();
    void* module = dlopen(KBXFILESRC_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) return E_FAIL;
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    return registerServer ? registerServer() : E_FAIL;
  }();
  ASSERT_EQ(registered, S_OK);
}

// One transport packet whose payload bytes carry `tag`, so delivered packets can be told apart.
std::vector<BYTE> Packet(BYTE tag) {
  // Bytes 1 and 2 give PID 0x100, and 0x10 in byte 3 means payload only with continuity counter 0.
  // Byte 4 is the first that keeps the tag, and Trace reads it there.
  std::vector<BYTE> packet(188, tag);
  packet[0] = 0x47;
  packet[1] = 0x01;
  packet[2] = 0x00;
  packet[3] = 0x10;
  return packet;
}

// A packet with another 0x47 at `at`.
std::vector<BYTE> PacketWithSyncAt(BYTE tag, size_t at) {
  // `at` must be below 188. An offset past the header leaves the real sync byte in place and adds
  // a false one in the payload.
  std::vector<BYTE> packet = Packet(tag);
  packet[at] = 0x47;
  return packet;
}

// 188-byte packets as 192-byte units (4-byte prefix) or 204-byte ones (16 trailing bytes).
std::vector<BYTE> Repack(const std::vector<BYTE>& packets, size_t size) {
  // Only whole 188-byte packets are taken; leftover bytes are dropped. Two packets, 376 bytes,
  // become 384 bytes with size 192 and 408 with size 204.
  std::vector<BYTE> out;
  for (size_t i = 0; i + 188 <= packets.size(); i += 188) {
    if (size == 192) out.insert(out.end(), {0x40, 0x00, 0x47, 0x47});  // time codes may hold 0x47
    out.insert(out.end(), packets.begin() + static_cast<std::ptrdiff_t>(i),
               packets.begin() + static_cast<std::ptrdiff_t>(i + 188));
    // Filling the trailer with 0x47 puts 16 false sync bytes right before each following packet,
    // so taking the nearest sync byte is not enough to stay on the grid.
    if (size == 204) out.insert(out.end(), 16, static_cast<BYTE>(0x47));
  }
  return out;
}

// Tags run from 1 to count. Keep count below 71, since tag 71 is 0x47 and would fill a whole
// payload with sync bytes; the callers use 5 and 40.
std::vector<BYTE> Many(int count) {
  std::vector<BYTE> out;
  for (int i = 1; i <= count; ++i) {
    std::vector<BYTE> p = Packet(static_cast<BYTE>(i));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The trace expected for one pass over Many(count): Numbered(2) gives "1/188", "2/188" and then
// "0", the empty sample that closes the pass.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(std::to_string(i) + "/188");
  out.push_back("0");
  return out;
}

// The temporary stream closes at the end of its statement, so the bytes are in the file before the
// path is returned. An existing file of that name is replaced, which lets cases share one name.
fs::path WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
  fs::path path = Home() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Passing the length keeps a NUL inside the text, which NameEndsAtItsFirstNul depends on. The
// caller frees the result with SysFreeString.
BSTR Bstr(const std::u16string& text) { return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())); }

// The string stays the caller's and is freed here whether or not the name was accepted. The result
// is passed on unchecked because several tests expect a refusal.
HRESULT SetFile(ITsFileSourceControl* control, const fs::path& path) {
  BSTR name = Bstr(Utf8ToUtf16(path.string()));
  HRESULT hr = control->SetFileName(name);
  SysFreeString(name);
  return hr;
}

// source -> recording renderer, in a graph.
class SourceGraph {
 public:
  SourceGraph() {
    // Registration comes first, since CoCreateInstance below finds the source through its
    // registered class id.
    RegisterModule();
    HRESULT hr = S_OK;
    graph_ = ComPtr<CFilterGraph>(new CFilterGraph(nullptr, &hr));
    // The checks here are EXPECT because a gtest ASSERT returns from the function it stands in,
    // which a constructor does not allow.
    EXPECT_EQ(CoCreateInstance(CLSID_TsFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&source_)),
              S_OK);
    EXPECT_EQ(source_->QueryInterface(IID_ITsFileSourceControl, reinterpret_cast<void**>(&control_)), S_OK);
    renderer_ = ComPtr<RecordingRenderer>(new RecordingRenderer(nullptr, &hr));
    EXPECT_EQ(graph_->AddFilter(source_.Get(), u"Source"), S_OK);
    EXPECT_EQ(graph_->AddFilter(renderer_.Get(), u"Renderer"), S_OK);
    // The pin is looked up by its id "Out"; the registration record calls the same pin "Output".
    EXPECT_EQ(source_->FindPin(u"Out", &out_), S_OK);
  }
  // Stopping comes before the members are released, so the filters are no longer streaming when
  // their last references here go. A test that fails early is covered too.
  ~SourceGraph() { graph_->Stop(); }

  // Kept out of the constructor so that a test can choose the file first, or use the source
  // without connecting it at all.
  void Connect() { ASSERT_EQ(graph_->ConnectDirect(out_.Get(), renderer_->GetPin(0), nullptr), S_OK); }

  // Lengths of the samples and "F" for each flush, in the order they came.
  std::vector<std::string> Trace() {
    std::vector<std::string> trace;
    for (const auto& event : renderer_->Events()) {
      if (event.kind == RecordingRenderer::Event::kFlush) {
        trace.push_back("F");
      } else {
        // A sample with data becomes tag/length: byte 4 is the first after the 4-byte packet
        // header, so Packet(3) reads "3/188". An empty sample has no byte 4 and is written as "0".
        trace.push_back(event.bytes.empty() ? "0" : std::to_string(event.bytes[4]) + "/" +
                                                        std::to_string(event.bytes.size()));
      }
    }
    return trace;
  }

  // Members are released in reverse order, so the pin, the renderer and the source's interfaces go
  // before the graph reference.
  ComPtr<CFilterGraph> graph_;
  ComPtr<IBaseFilter> source_;
  ComPtr<ITsFileSourceControl> control_;
  ComPtr<RecordingRenderer> renderer_;
  ComPtr<IPin> out_;
};

using Trace = std::vector<std::string>;

}  // namespace

// Checks what registration wrote against the tables in module.cpp: both classes have a name and a
// threading model, but only the filter has a setup record and so a mapper entry.
TEST(TsFileSourceRegistration, WritesTheFilterPageAndMapperRecord) {
  RegisterModule();
  const std::u16string filterKey = u"CLSID\\{906BCDA1-2490-4A91-96BA-950ED4616D2A}";
  const std::u16string pageKey = u"CLSID\\{1238D23A-E2B8-4D49-B63D-BE6A844B28DA}";
  EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, filterKey, u""), u"Corvexa Push File Source");
  EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, filterKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, pageKey, u""), u"File Props");
  EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, pageKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");

  const std::u16string instance =
      u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{906BCDA1-2490-4A91-96BA-950ED4616D2A}";
  EXPECT_EQ(RegistryReadString(HKEY_CLASSES_ROOT, instance, u"FriendlyName"), u"Corvexa Push File Source");
  // Numbers are little-endian, so merit 0x200000 is stored as 00 00 20 00. In a GUID the first
  // three fields are reversed one by one and the last eight bytes keep their order.
  const std::vector<BYTE> expected = {
      0x02, 0x00, 0x00, 0x00,  // record version
      0x00, 0x00, 0x20, 0x00,  // merit 0x200000
      0x01, 0x00, 0x00, 0x00,  // one pin
      0x08, 0x00, 0x00, 0x00,  // output; not rendered, not zero, not many
      0x00, 0x00, 0x00, 0x00,  // instances
      0x01, 0x00, 0x00, 0x00,  // one media type
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no category
      // MEDIATYPE_Stream {E436EB83-524F-11CE-9F53-0020AF0BA770}
      0x83, 0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70,
      // MEDIASUBTYPE_MPEG2_TRANSPORT {E06D8023-DB46-11CF-B4D1-00805F6CBBEA}
      0x23, 0x80, 0x6D, 0xE0, 0x46, 0xDB, 0xCF, 0x11, 0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA,
  };
  // The whole value is compared, so a record longer or shorter than these 72 bytes fails as well.
  EXPECT_EQ(RegistryReadValue(HKEY_CLASSES_ROOT, instance, u"FilterData"), expected);
}

TEST(TsFileSource, PlaysEachPassAsWholePacketsThenOneEmptySample) {
  // In the lost sync case five packets take 940 bytes and 100 stray 0x47 bytes follow, so packet 6
  // starts at 1040 instead of on the old grid. The reader has to pass over the false sync bytes
  // and still lose no packet.
  struct Case {
    const char* name;
    std::vector<BYTE> file;
    Trace expected;
  } cases[] = {
      {"two packets", Join({Packet(1), Packet(2)}), {"1/188", "2/188", "0"}},
      {"one packet and a partial one", Join({Packet(1), std::vector<BYTE>(12, 0x47)}), {"1/188", "0"}},
      {"one packet and a partial one off the sync byte", Join({Packet(1), std::vector<BYTE>(12, 0x00)}),
       {"1/188", "0"}},
      {"packets and a partial one of almost a packet", Join({Packet(1), Packet(2), std::vector<BYTE>(187, 0x00)}),
       {"1/188", "2/188", "0"}},
      {"empty file", {}, {"0"}},
      {"garbage before sync", Join({{0x00, 0x12, 0x47, 0x99}, Packet(3), Packet(4)}), {"3/188", "4/188", "0"}},
      {"lost sync in the middle",
       Join({Many(5), std::vector<BYTE>(100, 0x47), Packet(6), Packet(7)}),
       {"1/188", "2/188", "3/188", "4/188", "5/188", "6/188", "7/188", "0"}},
      // The last 188 bytes of the file start with 0x47 too (byte 12 of the packet): the packet
      // on the grid goes out, not bytes 12 to 199.
      {"one packet with a sync byte where the file's last 188 bytes start",
       Join({PacketWithSyncAt(1, 12), std::vector<BYTE>(12, 0x00)}), {"1/188", "0"}},
      {"192-byte packets (a 4-byte prefix each)", Repack(Join({Packet(1), Packet(2), Packet(3)}), 192),
       {"1/188", "2/188", "3/188", "0"}},
      {"204-byte packets (16 trailing bytes each)", Repack(Join({Packet(1), Packet(2), Packet(3)}), 204),
       {"1/188", "2/188", "3/188", "0"}},
      {"many 192-byte packets", Repack(Many(40), 192), Numbered(40)},
      {"many 204-byte packets and a partial one", Join({Repack(Many(40), 204), std::vector<BYTE>(100, 0x47)}),
       Numbered(40)},
  };
  for (const auto& c : cases) {
    // A new graph for each case gives an empty recording, and the previous one is gone before
    // case.ts is written again.
    SourceGraph g;
    // The empty file is accepted here as well; its pass consists of the closing empty sample
    // alone.
    ASSERT_EQ(SetFile(g.control_.Get(), WriteFile("case.ts", c.file)), S_OK) << c.name;
    g.Connect();
    ASSERT_EQ(g.graph_->Run(), S_OK) << c.name;
    ASSERT_TRUE(g.renderer_->WaitForEnd()) << c.name;
    EXPECT_EQ(g.Trace(), c.expected) << c.name;
  }
}

TEST(TsFileSource, LoopFlushesOncePerPassThenStartsAgain) {
  SourceGraph g;
  ASSERT_EQ(SetFile(g.control_.Get(), WriteFile("loop.ts", Join({Packet(1), Packet(2)}))), S_OK);
  ASSERT_EQ(g.control_->SetLoop(VARIANT_TRUE), S_OK);
  g.Connect();
  ASSERT_EQ(g.graph_->Run(), S_OK);
  // Each pass delivers two packets and an empty sample, so nine samples are three passes.
  ASSERT_TRUE(g.renderer_->WaitForSamples(9));
  g.graph_->Stop();
  Trace trace = g.Trace();
  // The loop goes on until Stop, so more may have been recorded than was waited for. Nine samples
  // and the two flushes between the passes make the eleven entries compared.
  trace.resize(11);
  EXPECT_EQ(trace, (Trace{"1/188", "2/188", "0", "F", "1/188", "2/188", "0", "F", "1/188", "2/188", "0"}));
}

TEST(TsFileSource, LoopingOverAFileWithoutAPacketEndsWithAnError) {
  // An empty file is taken (it may be written to later), but a looping pass that finds no
  // packet would otherwise repeat at full speed for ever.
  SourceGraph g;
  ASSERT_EQ(SetFile(g.control_.Get(), WriteFile("empty.ts", {})), S_OK);
  ASSERT_EQ(g.control_->SetLoop(VARIANT_TRUE), S_OK);
  g.Connect();
  ASSERT_EQ(g.graph_->Run(), S_OK);
  LONG code = 0;
  // The 5000 ms limit turns a loop that never ends into a failed test. S_OK says only that the
  // graph finished; the code tells an abort from a normal end.
  EXPECT_EQ(S_OK, g.graph_->WaitForCompletion(5000, &code));
  EXPECT_EQ(EC_ERRORABORT, code);
  ASSERT_TRUE(g.renderer_->WaitForEnd());
  g.graph_->Stop();
  // One empty sample and no "F": the stream ends before a second pass is begun.
  EXPECT_EQ(g.Trace(), (Trace{"0"}));
}

TEST(TsFileSource, AFileWithoutAPacketGridIsRefusedAndTheCurrentOneStays) {
  SourceGraph g;
  const fs::path kept = WriteFile("kept-grid.ts", Join({Packet(4), Packet(5)}));
  ASSERT_EQ(SetFile(g.control_.Get(), kept), S_OK);
  std::vector<BYTE> random(20000);
  // The fixed seed gives the same bytes on every run, so the refusal cannot come and go by chance.
  // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
  unsigned state = 12345;
  for (auto& b : random) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
    b = static_cast<BYTE>(state >> 16);
  }
  // A single packet after junk is refused because nothing confirms its sync byte, while
  // PlaysEachPassAsWholePacketsThenOneEmptySample has junk before two packets accepted. The 100
  // bytes of 0x47 are all sync bytes but too few for one packet.
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"random bytes", random},
      {"less than a packet", std::vector<BYTE>(100, 0x47)},
      {"one packet after junk", Join({{0x00, 0x01}, Packet(1)})},
      {"text", std::vector<BYTE>(400, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<HRESULT>(0x8004022F), SetFile(g.control_.Get(), WriteFile("refused.ts", c.bytes))) << c.name;
  }
  // Both the reported name and the packets played are checked, since either could change without
  // the other.
  BSTR name = nullptr;
  ASSERT_EQ(g.control_->GetFileName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16(kept.string()));
  SysFreeString(name);
  g.Connect();
  ASSERT_EQ(g.graph_->Run(), S_OK);
  ASSERT_TRUE(g.renderer_->WaitForEnd());
  EXPECT_EQ(g.Trace(), (Trace{"4/188", "5/188", "0"}));
}

TEST(TsFileSource, LoopFlagIsOnOnlyForTrue) {
  SourceGraph g;
  // The start value 7 is neither true nor false, so the check below shows that GetLoop really
  // writes its answer.
  VARIANT_BOOL loop = 7;
  EXPECT_EQ(g.control_->GetLoop(&loop), S_OK);
  EXPECT_EQ(loop, VARIANT_FALSE);
  g.control_->SetLoop(VARIANT_TRUE);
  g.control_->GetLoop(&loop);
  EXPECT_EQ(loop, VARIANT_TRUE);
  // VARIANT_TRUE is -1, so 1 is not true. The flag is on at this point, which shows that 1
  // switches it off and is not merely ignored.
  g.control_->SetLoop(1);
  g.control_->GetLoop(&loop);
  EXPECT_EQ(loop, VARIANT_FALSE);
  EXPECT_EQ(g.control_->GetLoop(nullptr), E_POINTER);
}

TEST(TsFileSource, FileNameRules) {
  SourceGraph g;
  BSTR name = nullptr;
  ASSERT_EQ(g.control_->GetFileName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16((Home() / "transport.ts").string())) << "default file";
  SysFreeString(name);

  const fs::path first = WriteFile("first.ts", Packet(1));
  ASSERT_EQ(SetFile(g.control_.Get(), first), S_OK);
  EXPECT_EQ(SetFile(g.control_.Get(), Home() / "missing.ts"), E_FAIL);
  // 260 characters is exactly kMaxName, the shortest length refused for its size; 259 would still
  // pass that check.
  const std::u16string tooLong(260, u'a');
  BSTR longName = Bstr(tooLong);
  EXPECT_EQ(g.control_->SetFileName(longName), E_INVALIDARG);
  SysFreeString(longName);
  EXPECT_EQ(g.control_->SetFileName(nullptr), E_POINTER);

  // After four refusals in a row with three different codes, the name and then the playback must
  // still be those of first.ts.
  g.control_->GetFileName(&name);
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16(first.string())) << "refused names keep the current file";
  SysFreeString(name);

  g.Connect();
  g.graph_->Run();
  ASSERT_TRUE(g.renderer_->WaitForEnd());
  EXPECT_EQ(g.Trace(), (Trace{"1/188", "0"}));
}

TEST(TsFileSource, MissingDefaultFileFailsOnlyTheSamples) {
  for (bool folder : {false, true}) {
    // A folder of that name is no file either.
    if (folder) fs::create_directory(Home() / "transport.ts");
    {
      // The inner scope ends the graph, and with it the source, before the folder is removed
      // below.
      SourceGraph g;
      g.Connect();
      EXPECT_EQ(g.graph_->Run(), S_OK);
      EXPECT_TRUE(g.renderer_->WaitForEnd()) << "the stream ends with an error instead of data";
      // Not even the empty sample arrives, unlike with an existing empty file, which gives "0".
      EXPECT_TRUE(g.Trace().empty()) << (folder ? "folder" : "missing");
    }
    // Removing a path that does not exist is no error, so this also serves the first round, where
    // nothing was created.
    fs::remove(Home() / "transport.ts");
  }
}

TEST(TsFileSource, FolderIsRefusedAndTheCurrentFileKeepsPlaying) {
  SourceGraph g;
  const fs::path file = WriteFile("kept.ts", Packet(3));
  ASSERT_EQ(SetFile(g.control_.Get(), file), S_OK);
  const fs::path folder = Home() / "folder.ts";
  fs::create_directories(folder);
  // A folder counts as a file that does not open, hence E_FAIL and not the code for a missing
  // packet grid.
  EXPECT_EQ(SetFile(g.control_.Get(), folder), E_FAIL);
  BSTR name = nullptr;
  ASSERT_EQ(g.control_->GetFileName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), Utf8ToUtf16(file.string()));
  SysFreeString(name);
  g.Connect();
  ASSERT_EQ(g.graph_->Run(), S_OK);
  ASSERT_TRUE(g.renderer_->WaitForEnd());
  EXPECT_EQ(g.Trace(), (Trace{"3/188", "0"}));
}

TEST(TsFileSource, SwitchingFileWhileRunningFlushesAndStartsTheNewFile) {
  SourceGraph g;
  ASSERT_EQ(SetFile(g.control_.Get(), WriteFile("a.ts", Join({Packet(1), Packet(2)}))), S_OK);
  g.control_->SetLoop(VARIANT_TRUE);
  g.Connect();
  g.graph_->Run();
  // A pass over a.ts has three samples, so the fourth belongs to the second pass and the switch
  // falls into a loop that is already running.
  ASSERT_TRUE(g.renderer_->WaitForSamples(4));
  ASSERT_EQ(SetFile(g.control_.Get(), WriteFile("b.ts", Join({Packet(9)}))), S_OK);
  // The event count includes flushes, so it is at least the number of samples so far and the wait
  // asks for four more or longer. That gives the streaming thread time to make the switch, which
  // it does between two samples.
  const size_t before = g.renderer_->Events().size();
  ASSERT_TRUE(g.renderer_->WaitForSamples(before + 4));
  g.graph_->Stop();
  Trace trace = g.Trace();
  // The switch's flush is the last one before the new file's first packet (the old file's
  // loop flushes too); after it only packets of the new file arrive.
  auto firstNew = std::find(trace.begin(), trace.end(), "9/188");
  ASSERT_NE(firstNew, trace.end());
  // Searches backwards from the new file's first packet. The base() of the reverse iterator found
  // is the entry after the flush: with 1, F, 9 it points at the 9, so the loop below checks only
  // what followed the flush.
  auto flush = std::find(std::make_reverse_iterator(firstNew), trace.rend(), "F");
  ASSERT_NE(flush, trace.rend());
  for (auto it = flush.base(); it != trace.end(); ++it) EXPECT_TRUE(*it == "9/188" || *it == "0" || *it == "F") << *it;
}

TEST(TsFileSource, OffersOneTransportStreamTypeAndOnePage) {
  SourceGraph g;
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(g.out_->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  ULONG fetched = 0;
  ASSERT_EQ(types->Next(1, &type, &fetched), S_OK);
  EXPECT_EQ(type->majortype, MEDIATYPE_Stream);
  EXPECT_EQ(type->subtype, MEDIASUBTYPE_MPEG2_TRANSPORT);
  EXPECT_EQ(type->cbFormat, 0u);
  DeleteMediaType(type);
  // S_FALSE means fewer types than asked for were returned, so the first one was the only one.
  EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);

  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(g.source_->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID uuids{};
  ASSERT_EQ(pages->GetPages(&uuids), S_OK);
  ASSERT_EQ(uuids.cElems, 1u);
  EXPECT_EQ(uuids.pElems[0], CLSID_TsFileProp);
  // The array of page ids was allocated for the caller, who has to free it.
  CoTaskMemFree(uuids.pElems);
}

// The page in its property frame, driven by clicks and typing.
class TsFilePropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer is a plain function with a context pointer, so the lambda captures nothing and
    // gets the fixture through `self`. It runs the drive function stored by ShowPage.
    SetPropertyFrameObserver([](HWND frame, void* self) { static_cast<TsFilePropTest*>(self)->drive_(frame); }, this);
  }
  // Clears the observer before the fixture is destroyed, as it holds a raw pointer to it.
  void TearDown() override { SetPropertyFrameObserver(nullptr, nullptr); }
  void ShowPage(SourceGraph& g, std::function<void(HWND)> drive) {
    drive_ = std::move(drive);
    IUnknown* objects[] = {g.source_.Get()};
    // The frame is modal: this call returns only once the frame is closed. So each drive function
    // must end with a click on OK or Cancel, and it may use the test's local variables by
    // reference.
    ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Source", 1, objects, 1, &CLSID_TsFileProp, 0, 0, nullptr), S_OK);
  }
  static void Pump(HWND frame) {
    MSG msg;
    // Sent input only waits in the queue until it is dispatched here. The loop ends when the queue
    // is empty, and IsDialogMessageW goes first so that dialog keys work as they do for a user.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(frame, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  static HWND Control(HWND frame, INT id) {
    // GetDlgItem looks only at direct children, and the page's controls sit one level down in the
    // page's own window. So each child of the frame is asked first, then the frame itself.
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (HWND c = GetDlgItem(h, id)) return c;
    }
    return GetDlgItem(frame, id);
  }
  static void Click(HWND frame, HWND target) {
    RECT r;
    GetWindowRect(target, &r);
    // GetWindowRect gives screen coordinates, and the click goes to the middle: a control from 100
    // to 180 is hit at 140.
    SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(frame);
  }
  // Selects the whole name (Ctrl+A) and types another over it.
  static void TypeName(HWND frame, const std::string& name) {
    // The click gives the edit control the keyboard focus; the keys sent below go wherever the
    // focus is.
    Click(frame, Control(frame, CTsFileProp::kFileNameEdit));
    INPUT control[2]{};
    control[0].type = control[1].type = INPUT_KEYBOARD;
    control[0].ki.wVk = control[1].ki.wVk = VK_CONTROL;
    control[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &control[0], sizeof(INPUT));
    SendKeyStroke('A');
    Pump(frame);  // key state is read when the key is translated
    // Ctrl has to be up again before the text is sent, or its letters would arrive as Ctrl
    // combinations instead of replacing the selection.
    SendInput(1, &control[1], sizeof(INPUT));
    SendText(Utf8ToUtf16(name).c_str());
    Pump(frame);
  }
  static std::u16string Playing(SourceGraph& g) {
    BSTR name = nullptr;
    g.control_->GetFileName(&name);
    // Built with the stored length, so a NUL inside the name would show up in a comparison instead
    // of cutting the text short.
    std::u16string text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
  }
  std::function<void(HWND)> drive_;
};

TEST_F(TsFilePropTest, TypedNameAppliedPlaysInTheRunningGraph) {
  SourceGraph g;
  const fs::path first = WriteFile("page-first.ts", Join({Packet(1), Packet(2)}));
  const fs::path second = WriteFile("page-second.ts", Join({Packet(9), Packet(9)}));
  ASSERT_EQ(SetFile(g.control_.Get(), first), S_OK);
  ASSERT_EQ(g.control_->SetLoop(VARIANT_TRUE), S_OK);
  g.Connect();
  ASSERT_EQ(g.graph_->Run(), S_OK);
  ASSERT_TRUE(g.renderer_->WaitForSamples(4));
  bool applyEnabled = false;
  ShowPage(g, [&](HWND frame) {
    EXPECT_EQ(WindowText(Control(frame, CTsFileProp::kFileNameEdit)), Utf8ToUtf16(first.string()));
    // IsDlgButtonChecked needs the window that directly holds the check box, which is the page and
    // not the frame, hence GetParent.
    EXPECT_EQ(IsDlgButtonChecked(GetParent(Control(frame, CTsFileProp::kRepeatCheck)), CTsFileProp::kRepeatCheck),
              BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton))) << "showing the name is no change";
    TypeName(frame, second.string());
    // Read before the click on Apply, while the typed name is still a pending change.
    applyEnabled = IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton));
    Click(frame, GetDlgItem(frame, kFrameApplyButton));
    Click(frame, GetDlgItem(frame, IDOK));
  });
  EXPECT_TRUE(applyEnabled);
  EXPECT_EQ(Playing(g), Utf8ToUtf16(second.string()));
  const size_t before = g.renderer_->Events().size();
  // A pass over the second file is two packets and an empty sample, so six more samples leave room
  // for about two passes after the page has closed.
  ASSERT_TRUE(g.renderer_->WaitForSamples(before + 6));
  g.graph_->Stop();
  Trace trace = g.Trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "9/188"), trace.end()) << "the new file plays";
}

TEST_F(TsFilePropTest, RepeatActsAtOnceAndCancelPutsItBack) {
  // The graph is neither connected nor run: the page talks to the source alone.
  SourceGraph g;
  VARIANT_BOOL duringPage = VARIANT_FALSE;
  ShowPage(g, [&](HWND frame) {
    Click(frame, Control(frame, CTsFileProp::kRepeatCheck));
    g.control_->GetLoop(&duringPage);
    Click(frame, GetDlgItem(frame, IDCANCEL));
  });
  EXPECT_EQ(duringPage, VARIANT_TRUE) << "takes effect at once";
  // Starts as true so that the check below passes only if GetLoop reports false.
  VARIANT_BOOL after = VARIANT_TRUE;
  g.control_->GetLoop(&after);
  EXPECT_EQ(after, VARIANT_FALSE) << "closing without Apply undoes it";
}

TEST_F(TsFilePropTest, RefusedNamesShowThePlayingNameAgain) {
  // A name of exactly 255 bytes that exists, and the same name one character longer: the
  // longer one must not open the shorter one's file.
  std::string prefix = (Home() / "").string();
  // The 3 counts ".ts", and é takes two bytes, so the second loop adds at most one "a". A 40-byte
  // prefix leaves 212 bytes, 106 times é; a 41-byte one leaves 211, 105 times é and one "a".
  std::string stem;
  while (prefix.size() + stem.size() + 3 + 2 <= 255) stem += "\xC3\xA9";  // é
  while (prefix.size() + stem.size() + 3 < 255) stem += "a";
  const fs::path exact = WriteFile(stem + ".ts", Packet(3));
  ASSERT_EQ(exact.string().size(), 255u);
  // The second typed name is the existing 255-byte path plus one more character. Cut to 255 bytes
  // it would open that file, so the check tells a refusal from a silent cut.
  struct Case {
    const char* what;
    std::string typed;
  } cases[] = {
      {"a file that does not exist", (Home() / "missing.ts").string()},
      {"a name longer than the page holds", exact.string() + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SourceGraph g;
    const fs::path playing = WriteFile("playing.ts", Packet(1));
    ASSERT_EQ(SetFile(g.control_.Get(), playing), S_OK);
    std::u16string shownAfter;
    ShowPage(g, [&](HWND frame) {
      TypeName(frame, c.typed);
      Click(frame, GetDlgItem(frame, kFrameApplyButton));
      // Read after Apply and before Cancel, while the edit control still exists.
      shownAfter = WindowText(Control(frame, CTsFileProp::kFileNameEdit));
      Click(frame, GetDlgItem(frame, IDCANCEL));
    });
    EXPECT_EQ(shownAfter, Utf8ToUtf16(playing.string())) << c.what;
    EXPECT_EQ(Playing(g), Utf8ToUtf16(playing.string())) << c.what;
  }
}

TEST(TsFileSource, NameEndsAtItsFirstNul) {
  SourceGraph g;
  const fs::path file = WriteFile("nul.ts", Packet(4));
  const std::u16string text = Utf8ToUtf16(file.string()) + u'\0' + u"junk";
  BSTR name = Bstr(text);
  EXPECT_EQ(g.control_->SetFileName(name), S_OK);
  SysFreeString(name);
  ASSERT_EQ(g.control_->GetFileName(&name), S_OK);
  // Comparing with SysStringLen shows that the stored name itself ends at the NUL; a plain pointer
  // comparison would stop there in any case and hide the tail.
  EXPECT_EQ(std::u16string(name, SysStringLen(name)), Utf8ToUtf16(file.string()));
  SysFreeString(name);
}

TEST(TsFileSource, TransportStreamThroughTheDemultiplexerArrivesWhole) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path ts = Home() / "ffmpeg.ts";
  ASSERT_TRUE(dshow_testing::MakeTransportStream(ts, 2));
  // The expected byte counts are taken from the file itself, so the test does not depend on what
  // ffmpeg puts into it.
  std::map<LONG, ULONGLONG> perPid = dshow_testing::BytesPerPid(dshow_testing::ReadFileBytes(ts));

  SourceGraph g;
  ASSERT_EQ(SetFile(g.control_.Get(), ts), S_OK);
  std::vector<LONG> pids;
  for (auto [pid, bytes] : perPid) pids.push_back(pid);
  std::map<LONG, ComPtr<CNullRenderer>> renderers;
  // An ASSERT inside the helper leaves only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddDemuxWithRendererPerPid(g.graph_.Get(), g.out_.Get(), pids, &renderers));
  ASSERT_EQ(g.graph_->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(g.graph_->WaitForCompletion(30000, &code), S_OK);
  g.graph_->Stop();
  // Each PID has its own renderer, so a lost or doubled packet shows up in the total of the stream
  // it belongs to.
  for (auto& [pid, renderer] : renderers) EXPECT_EQ(renderer->ByteCount(), perPid[pid]) << "pid " << pid;
}

TEST(TsFileSource, M2tsFileFromFfmpegArrivesWholeAs188BytePackets) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path m2ts = Home() / "ffmpeg.m2ts";
  ASSERT_TRUE(dshow_testing::MakeTransportStream(m2ts, 2, "-mpegts_m2ts_mode 1"));
  // What the file holds once each 192-byte unit's 4-byte prefix is dropped.
  std::vector<BYTE> units = dshow_testing::ReadFileBytes(m2ts), packets;
  // Makes sure the file is made of whole units; the loop below reads a full 192 bytes at each
  // step.
  ASSERT_EQ(0u, units.size() % 192);
  // The second unit starts at 192, so bytes 196 to 383 are copied, which is one 188-byte packet.
  for (size_t at = 0; at < units.size(); at += 192)
    packets.insert(packets.end(), units.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   units.begin() + static_cast<std::ptrdiff_t>(at + 192));
  // Counted on the stripped packets, because the source sends 188-byte packets on and the prefixes
  // never reach the demultiplexer.
  std::map<LONG, ULONGLONG> perPid = dshow_testing::BytesPerPid(packets);

  SourceGraph g;
  ASSERT_EQ(SetFile(g.control_.Get(), m2ts), S_OK);
  std::vector<LONG> pids;
  for (auto [pid, bytes] : perPid) pids.push_back(pid);
  std::map<LONG, ComPtr<CNullRenderer>> renderers;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddDemuxWithRendererPerPid(g.graph_.Get(), g.out_.Get(), pids, &renderers));
  ASSERT_EQ(g.graph_->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(g.graph_->WaitForCompletion(30000, &code), S_OK);
  g.graph_->Stop();
  for (auto& [pid, renderer] : renderers) EXPECT_EQ(renderer->ByteCount(), perPid[pid]) << "pid " << pid;
}

// LeakSanitizer calls this function by its exact name, hence extern "C". Leaks whose stack passes
// through libfontconfig.so are left out of its report; others still count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
