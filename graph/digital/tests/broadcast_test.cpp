// The digital object on streams with the traits of real broadcasts, as a viewer meets them: time
// stamps far from zero with a PCR wrap a few seconds in, AC-3 as 0x81 and as 0x06 with its
// descriptor, E-AC-3, AAC that the PMT calls MPEG audio, three programmes. ffmpeg makes each
// stream; the object scans it on a virtual card, tunes the first programme through its setter while
// the graph runs, builds the preview and plays it on the real decoders and renderers (unpaced: the
// renderers' clock sets the pace).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_object_rig.h"
#include "graph/psi/program_records.h"
#include "interfaces/digital_feature_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/tuned_device.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/testing/captured_sound.h"
#include "platform/dshow/testing/disk_speakers.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/mpegts/crc32.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/test_rows.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "tools/digital_stand_ins.h"

namespace {

FakeDeviceTree emptyTree;
const bool treeInstalled = (InstallDeviceTree(&emptyTree), true);

// 95440 s: the 33-bit PCR and PTS wrap (95443.7 s) comes less than four seconds in.
constexpr const char* kWrapSoon = " -output_ts_offset 95440";
constexpr const char* kPictureAndTone =
    " -f lavfi -i smptebars=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 8"
    " -c:v mpeg2video -g 12 -b:v 1000k -ac 2 -b:a 192k -muxrate 3000000 -mpegts_start_pid 0x200";

enum class Standard { DvbT, Atsc };

struct Broadcast {
  const char* name;   // the stream file and the card
  Standard standard;
  const char* audio;  // ffmpeg's audio options
  BYTE relabel;       // the PMT's audio stream type rewritten to this (0: as ffmpeg wrote it)
};

constexpr Broadcast kBroadcasts[] = {
    {"ATSC AC-3 0x81", Standard::Atsc, " -c:a ac3", 0},
    {"DVB AC-3 0x81", Standard::DvbT, " -c:a ac3", 0},
    {"DVB AC-3 0x06", Standard::DvbT, " -c:a ac3 -mpegts_flags system_b", 0},
    {"DVB E-AC-3 0x06", Standard::DvbT, " -c:a eac3 -mpegts_flags system_b", 0},
    {"ATSC E-AC-3 0x87", Standard::Atsc, " -c:a eac3", 0},
    {"DVB MPEG audio", Standard::DvbT, " -c:a mp2", 0},
    {"DVB AAC", Standard::DvbT, " -c:a aac", 0},
    {"DVB AAC labelled MPEG audio", Standard::DvbT, " -c:a aac", 0x04},
};

constexpr const char* kThree = "Three programmes";
constexpr int kThreeIndex = 20;
// A tone loud on the left (0.25 of full scale) and soft on the right (0.0625), so that each side
// can be told apart on the speakers.
constexpr const char* kSides = "Sides apart";
constexpr int kSidesIndex = 21;
// Two languages in one MPEG audio stream coded dual-channel (two mono channels, not a stereo
// pair): the first a loud 440 Hz, the second a soft 1000 Hz.
constexpr const char* kDualMono = "Dual mono";
constexpr int kDualMonoIndex = 22;
constexpr double kFirstLanguageHz = 440, kSecondLanguageHz = 1000;

std::filesystem::path Home() {
  static std::filesystem::path home = MakeProcessHome("dtv-broadcasts");
  return home;
}

std::string FileName(const char* name) {
  std::string file(name);
  for (char& c : file)
    if (c == ' ') c = '_';
  return (Home() / (file + ".ts")).string();
}

// Rewrites the stream type of PID 0x201 in every PMT section of `file` and the section's CRC.
bool RelabelAudio(const std::string& file, BYTE type) {
  std::fstream ts(file, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(ts)), std::istreambuf_iterator<char>());
  int changed = 0;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    BYTE* p = &bytes[at];
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    if (pid != 0x1000 || !(p[1] & 0x40)) continue;
    size_t start = 4;
    if (p[3] & 0x20) start += 1 + p[4];
    BYTE* section = p + start + 1 + p[start];
    if (section[0] != 0x02) continue;
    const size_t length = 3 + (((section[1] & 0x0F) << 8) | section[2]);
    size_t info = 12 + (((section[10] & 0x0F) << 8) | section[11]);
    while (info + 5 <= length - 4) {
      const int es = ((section[info + 1] & 0x1F) << 8) | section[info + 2];
      if (es == 0x201) section[info] = type;
      info += 5 + (((section[info + 3] & 0x0F) << 8) | section[info + 4]);
    }
    const DWORD crc = Crc32Mpeg2(section, length - 4);
    for (int i = 0; i < 4; ++i) section[length - 4 + i] = static_cast<BYTE>(crc >> (24 - 8 * i));
    ++changed;
  }
  ts.seekp(0);
  ts.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return changed > 0 && ts.good();
}

std::string CardXml(const Broadcast& b, int index) {
  const std::string file = FileName(b.name);
  const std::string frequency = std::to_string(474000 + 8000 * index);
  if (b.standard == Standard::Atsc)
    return "<Card Name=\"" + std::string(b.name) + "\" CardId=\"502\" Standards=\"ATSC\" Inputs=\"Antenna\">"
           "<Mux Standard=\"ATSC\" Frequency=\"" + frequency + "\" File=\"" + file + "\"/></Card>\n";
  return "<Card Name=\"" + std::string(b.name) + "\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\">"
         "<Mux Standard=\"DVB-T\" Frequency=\"" + frequency + "\" Bandwidth=\"8\" File=\"" + file + "\"/></Card>\n";
}

struct Tuned {
  LONG frequency = 0;
  DVBTProgramInfoWEx dvbt{};
  ATSCProgramInfoWEx2 atsc{};
};

CRendererBase* Renderer(IBaseFilter* filter) {
  return filter ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(filter)) : nullptr;
}

// The presentation times (90 kHz) of the random-access pictures on `videoPid`, in file order.
std::vector<int64_t> KeyFrameTimes(const std::string& file, ULONG videoPid) {
  std::ifstream in(file, std::ios::binary);
  std::vector<int64_t> times;
  BYTE p[188];
  while (in.read(reinterpret_cast<char*>(p), sizeof(p))) {
    const ULONG pid = ((p[1] & 0x1Fu) << 8) | p[2];
    const bool unitStart = (p[1] & 0x40) != 0;
    if (pid != videoPid || !unitStart || !(p[3] & 0x20) || p[4] == 0 || !(p[5] & 0x40)) continue;
    const size_t pes = 5 + size_t{p[4]};
    // Start code, stream id, length, flags, header length, then the PTS's five bytes.
    if (pes + 14 > sizeof(p) || p[pes] != 0 || p[pes + 1] != 0 || p[pes + 2] != 1 || !(p[pes + 7] & 0x80)) continue;
    const BYTE* t = p + pes + 9;
    times.push_back((int64_t{(t[0] >> 1) & 7} << 30) | (int64_t{t[1]} << 22) | (int64_t{t[2] >> 1} << 15) |
                    (int64_t{t[3]} << 7) | (t[4] >> 1));
  }
  return times;
}

// `file` as a tuner meets it `k`/`n` of the way in (it plays on round to its start), written beside
// it.
std::string JoinedAt(const std::string& file, int k, int n) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t packets = bytes.size() / 188, cut = packets * static_cast<size_t>(k) / static_cast<size_t>(n) * 188;
  const std::string joined = file + ".joined" + std::to_string(k) + "of" + std::to_string(n) + ".ts";
  std::ofstream out(joined, std::ios::binary);
  out.write(bytes.data() + cut, static_cast<std::streamsize>(packets * 188 - cut));
  out.write(bytes.data(), static_cast<std::streamsize>(cut));
  return joined;
}

using dshow_testing::CapturedSound;

// The time of the first picture that passes, as the decoder stamped it.
class FirstPicture final : public ComObject<ISampleGrabberCB> {
 public:
  HRESULT SampleCB(double time, IMediaSample*) override {
    double none = -1;
    seconds.compare_exchange_strong(none, time);
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  std::atomic<double> seconds{-1};
};

// A sample grabber between the decoder and `renderer`; null when it cannot be put there.
ComPtr<ISampleGrabber> GrabBefore(IGraphBuilder* graph, CRendererBase* renderer) {
  IPin* in = renderer->GetPin(0);
  ComPtr<IPin> decoder;
  if (!in || FAILED(in->ConnectedTo(&decoder)) || !decoder) return nullptr;
  ComPtr<IBaseFilter> grabber;
  if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&grabber))) ||
      FAILED(graph->AddFilter(grabber.Get(), u"First picture")))
    return nullptr;
  ComPtr<IPin> grabIn, grabOut;
  ComPtr<IEnumPins> pins;
  grabber->EnumPins(&pins);
  for (ComPtr<IPin> pin; pins && pins->Next(1, &pin, nullptr) == S_OK; pin.Reset()) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    (direction == PINDIR_INPUT ? grabIn : grabOut) = pin;
  }
  ComPtr<ISampleGrabber> grab;
  if (!grabIn || !grabOut || FAILED(graph->Disconnect(decoder.Get())) || FAILED(graph->Disconnect(in)) ||
      FAILED(graph->ConnectDirect(decoder.Get(), grabIn.Get(), nullptr)) ||
      FAILED(graph->ConnectDirect(grabOut.Get(), in, nullptr)) || FAILED(grabber.QueryInterface(&grab)))
    return nullptr;
  return grab;
}

}  // namespace

class Broadcasts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Home();
    ASSERT_NO_FATAL_FAILURE(digital_rig::RegisterClasses(false));
  }

  void SetUp() override {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is missing";
  }

  // Makes the stream of `kBroadcasts[index]` (or of kThree at kThreeIndex) once per process, and
  // lists its card beside the ones made before: CTest runs shares of the tests as separate
  // processes, each making only the streams it plays.
  static void Make(int index) {
    static std::set<int> made;
    std::string& cards = Cards();
    if (made.count(index)) return;
    if (index == kThreeIndex) {
      ASSERT_NO_FATAL_FAILURE(MakeThree());
      cards += CardXml(Broadcast{kThree, Standard::DvbT, "", 0}, kThreeIndex);
    } else if (index == kSidesIndex) {
      const std::string command =
          std::string("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=352x288:rate=25 -f lavfi -i "
                      "'aevalsrc=0.25*sin(2*PI*440*t)|0.0625*sin(2*PI*440*t):s=48000:c=stereo' -t 8"
                      " -c:v mpeg2video -g 12 -b:v 1000k -c:a mp2 -b:a 256k -muxrate 3000000"
                      " -mpegts_start_pid 0x200 -f mpegts '") +
          FileName(kSides) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      cards += CardXml(Broadcast{kSides, Standard::DvbT, "", 0}, kSidesIndex);
    } else if (index == kDualMonoIndex) {
      const std::string command =
          std::string("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=352x288:rate=25 -f lavfi -i "
                      "'aevalsrc=0.25*sin(2*PI*440*t)|0.0625*sin(2*PI*1000*t):s=48000:c=stereo' -t 8"
                      " -c:v mpeg2video -g 12 -b:v 1000k -c:a libtwolame -mode dual_channel -b:a 256k"
                      " -muxrate 3000000 -mpegts_start_pid 0x200 -f mpegts '") +
          FileName(kDualMono) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      cards += CardXml(Broadcast{kDualMono, Standard::DvbT, "", 0}, kDualMonoIndex);
    } else {
      const Broadcast& b = kBroadcasts[index];
      const std::string command = std::string("ffmpeg -nostdin -v error -y") + kPictureAndTone + b.audio + kWrapSoon +
                                  " -f mpegts '" + FileName(b.name) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      if (b.relabel) {
        ASSERT_TRUE(RelabelAudio(FileName(b.name), b.relabel)) << b.name;
      }
      cards += CardXml(b, index);
    }
    made.insert(index);
    bda_testing::WriteCatalogue(cards);
  }

  // The cards of the streams made so far.
  static std::string& Cards() {
    static std::string cards;
    return cards;
  }

  // Three programmes, each a picture and a tone of its own.
  static void MakeThree() {
    const std::string three = FileName(kThree);
    const std::string command =
        std::string("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=352x288:rate=25") +
        " -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i color=blue:size=352x288:rate=25"
        " -f lavfi -i sine=f=440:r=48000 -f lavfi -i sine=f=660:r=48000 -f lavfi -i sine=f=880:r=48000 -t 12"
        " -map 0:v -map 3:a -map 1:v -map 4:a -map 2:v -map 5:a -c:v mpeg2video -g 12 -b:v 800k -c:a mp2 -b:a 128k"
        " -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 -streamid 3:0x201 -streamid 4:0x300"
        " -streamid 5:0x301 -program program_num=1:title=One:st=0:st=1"
        " -program program_num=2:title=Two:st=2:st=3 -program program_num=3:title=Three:st=4:st=5"
        " -muxrate 4000000" + std::string(kWrapSoon) + " -f mpegts '" + three + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  void TearDown() override { digital_rig::Close(&graph_); }

  // The object initialised on the catalogue's card `card`.
  void Initialize(const char* card) { ASSERT_NO_FATAL_FAILURE(digital_rig::Initialize(card, &graph_)); }

  // The object on `card`, its multiplex scanned and its first programme tuned as a host does (the
  // setter runs while the graph runs, so the mapping reads the PMT), the preview built.
  void Open(const char* card, Standard standard, int index) {
    ASSERT_NO_FATAL_FAILURE(Make(index));
    ASSERT_NO_FATAL_FAILURE(Initialize(card));
    const LONG frequency = 474000 + 8000 * index;
    Tuned tuned;
    if (standard == Standard::Atsc) {
      ATSCProgramInfoWEx2 scan{};
      scan.Frequency = frequency;
      scan.PhysicalChannel = -1;
      scan.Modulation = BDA_MOD_8VSB;
      ASSERT_EQ(graph_->SetATSCProgramWEx2(scan), S_OK) << card;
    } else {
      DVBTProgramInfoWEx scan{};
      scan.Frequency = frequency;
      scan.BandWidth = 8;
      scan.ONID = scan.TSID = scan.SID = 9;
      ASSERT_EQ(graph_->SetDVBTProgram(scan), S_OK) << card;
    }
    graph_->Run();
    ASSERT_TRUE(Eventually([&] {
      BOOL ok = FALSE;
      return SUCCEEDED(graph_->IsParsingProgramOK(&ok)) && ok;
    }, 30000)) << card;
    LONG count = 0;
    if (standard == Standard::Atsc) {
      graph_->GetATSCProgramInfoCountWEx2(&count);
      ASSERT_GT(count, 0) << card;
      ASSERT_EQ(graph_->GetATSCProgramInfoWEx2(0, &tuned.atsc), S_OK);
      ASSERT_EQ(graph_->SetATSCProgramWEx2(tuned.atsc), S_OK) << card;
    } else {
      graph_->GetDVBTProgramInfoCountWEx(&count);
      ASSERT_GT(count, 0) << card;
      ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(0, &tuned.dvbt), S_OK);
      ASSERT_EQ(graph_->SetDVBTProgram(tuned.dvbt), S_OK) << card;
    }
    graph_->Stop();
    ASSERT_EQ(graph_->PreviewMode(), S_OK) << card;
  }

  // The object on the catalogue's card `card`, running on its multiplex at `frequency` until the
  // program list is parsed.
  void ScanDvbtCard(const char* card, LONG frequency) {
    ASSERT_NO_FATAL_FAILURE(Initialize(card));
    ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, frequency)) << card;
  }

  CRendererBase* VideoRenderer() const { return Renderer(digital_rig::VideoRendererFilter(graph_)); }
  CRendererBase* AudioRenderer() const { return Renderer(graph_->ChainFilter(ChainRole::DSoundRenderer)); }

  CDTVCtrl* graph_ = nullptr;
};

TEST_F(Broadcasts, EveryAudioCodingPlaysThroughTheObject) {
  const std::span<const Broadcast> rows = TestRows(kBroadcasts);
  for (const Broadcast& b : rows) {
    SCOPED_TRACE(b.name);
    ASSERT_NO_FATAL_FAILURE(Open(b.name, b.standard, static_cast<int>(&b - kBroadcasts)));
    CRendererBase* video = VideoRenderer();
    CRendererBase* audio = AudioRenderer();
    ASSERT_TRUE(video && audio);
    ASSERT_EQ(graph_->Run(), S_OK);
    // Sound and pictures both: a stalled chain starves the other one through the splitter.
    EXPECT_TRUE(Eventually([&] { return audio->RenderedCount() >= 20 && video->RenderedCount() >= 20; }, 20000))
        << b.name << ": " << audio->RenderedCount() << " audio buffers, " << video->RenderedCount() << " pictures";
    TearDown();
  }
}

// Multi-view: a sub-program chain on the second programme beside the main one. The chain keeps
// a time line of its own and the main programme keeps playing (pictures and sound) while it runs.
TEST_F(Broadcasts, TheMainProgrammePlaysOnBesideASubProgramChain) {
  ASSERT_NO_FATAL_FAILURE(Open(kThree, Standard::DvbT, kThreeIndex));
  ComPtr<IDTVSubProgram2> multiView;
  ASSERT_EQ(graph_->QueryInterface(IID_IDTVSubProgram2, reinterpret_cast<void**>(&multiView)), S_OK);
  ASSERT_EQ(multiView->Init1TMP(1), S_OK);
  INT listed = 0;
  SubProgramInfoW* list = nullptr;
  ASSERT_EQ(multiView->Get1TMPServiceInfoW(&listed, &list), S_OK);
  ASSERT_EQ(listed, 3);
  const SubProgramInfoW second = list[1];
  CoTaskMemFree(list);
  ASSERT_EQ(multiView->Set1TMPServiceW(0, second), S_OK);
  multiView->Set1TMPMute(0, TRUE);
  std::vector<ComPtr<IBaseFilter>> chainRenderers = graph_->SubProgram(0)->Renderers();
  ASSERT_EQ(chainRenderers.size(), 2u);
  CRendererBase* chainVideo = Renderer(chainRenderers[0].Get());
  CRendererBase* main = VideoRenderer();
  CRendererBase* sound = AudioRenderer();
  ASSERT_TRUE(chainVideo && main && sound);
  ASSERT_EQ(graph_->Run(), S_OK);
  // 100 pictures of the chain are 4 s of its programme, through the time stamps' wrap: the main
  // programme shows as many pictures and plays more sound buffers (MP2: 41.7 a second) meanwhile.
  EXPECT_TRUE(Eventually([&] { return chainVideo->RenderedCount() >= 100; }, 30000))
      << chainVideo->RenderedCount() << " pictures of the chain";
  const ULONGLONG pictures = main->RenderedCount(), buffers = sound->RenderedCount();
  EXPECT_GE(pictures, 80u) << "main pictures beside 100 of the chain";
  EXPECT_GE(buffers, 80u) << "main sound buffers beside 100 pictures of the chain";
  std::printf("beside %llu chain pictures: main %llu pictures, %llu sound buffers\n",
              static_cast<unsigned long long>(chainVideo->RenderedCount()), static_cast<unsigned long long>(pictures),
              static_cast<unsigned long long>(buffers));
  graph_->Stop();
  multiView->Free1TMP();
}

// The viewer's audio channel choice on a stereo programme: left puts the left side on both
// speakers, right the right side, stereo each on its own. It never silences the sound (the Wave
// Effect's volume is not a channel choice).
TEST_F(Broadcasts, TheAudioChannelChoiceIsHeardOnTheSpeakers) {
  CapturedSound speakers;
  SetAudioOutput(&speakers);
  ASSERT_NO_FATAL_FAILURE(Open(kSides, Standard::DvbT, kSidesIndex));
  ComPtr<ILiveControl> live;
  ASSERT_EQ(graph_->QueryInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)), S_OK);
  ASSERT_TRUE(graph_->ChainFilter(ChainRole::WaveEffect)) << "the real Wave Effect is in the sound path";
  ASSERT_EQ(graph_->Run(), S_OK);
  // A 0.25 sine has an RMS of 0.177 of full scale, a 0.0625 one 0.044.
  constexpr double kLoud = 0.177, kSoft = 0.044;
  struct Choice {
    LONG channel;
    const char* name;
    double left, right;
  };
  constexpr Choice kChoices[] = {{-1, "left", kLoud, kLoud}, {1, "right", kSoft, kSoft}, {0, "stereo", kLoud, kSoft}};
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(live->SetAudioChannel(c.channel), S_OK);
    LONG channel = 99;
    EXPECT_EQ(live->GetAudioChannel(&channel), S_OK);
    EXPECT_EQ(channel, c.channel);
    // What was queued before the choice may still arrive: listen to a fresh stretch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    speakers.Clear();
    ASSERT_TRUE(Eventually([&] { return speakers.Frames() > 9600; }, 20000));
    EXPECT_NEAR(speakers.Level(0), c.left, c.left / 4);
    EXPECT_NEAR(speakers.Level(1), c.right, c.right / 4);
  }
  TearDown();
  SetAudioOutput(nullptr);
}

// A dual-mono programme's languages as the viewer chooses them, heard through SDL's disk driver:
// left gives the first language on both speakers, right the second, stereo each on its own side,
// each at ffmpeg's level for that language.
TEST_F(Broadcasts, ADualMonoProgrammesLanguagesAreHeardAsChosen) {
  dshow_testing::DiskSpeakers speakers("dual-mono");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  ASSERT_NO_FATAL_FAILURE(Open(kDualMono, Standard::DvbT, kDualMonoIndex));
  const double theirs[2] = {dshow_testing::DiskSpeakers::FfmpegMeanDb(FileName(kDualMono), 0),
                            dshow_testing::DiskSpeakers::FfmpegMeanDb(FileName(kDualMono), 1)};
  ASSERT_FALSE(std::isnan(theirs[0]) || std::isnan(theirs[1]));
  ComPtr<ILiveControl> live;
  ASSERT_EQ(graph_->QueryInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(speakers.WaitForSound()) << "the programme is not heard";
  const double languages[2] = {kFirstLanguageHz, kSecondLanguageHz};
  struct Choice {
    LONG channel;
    const char* name;
    int language[2];  // on the left speaker, on the right
  };
  constexpr Choice kChoices[] = {{-1, "left", {0, 0}}, {1, "right", {1, 1}}, {0, "stereo", {0, 1}}};
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(live->SetAudioChannel(c.channel), S_OK);
    // What was queued before the choice is still heard for a moment (a second under load).
    speakers.Record(1.0);
    const std::vector<int16_t> heard = speakers.Record(1.5);
    ASSERT_GE(dshow_testing::DiskSpeakers::Frames(heard), 48000u * 3 / 2 * 9 / 10);
    for (int speaker = 0; speaker < 2; ++speaker) {
      SCOPED_TRACE(speaker == 0 ? "left speaker" : "right speaker");
      const int language = c.language[speaker];
      const double ours = dshow_testing::DiskSpeakers::Amplitude(heard, speaker, languages[language]);
      const double other = dshow_testing::DiskSpeakers::Amplitude(heard, speaker, languages[1 - language]);
      EXPECT_GT(ours, 10 * other) << languages[language] << " Hz at " << ours << ", " << languages[1 - language]
                                  << " Hz at " << other;
      const double level = dshow_testing::DiskSpeakers::MeanDb(heard, speaker);
      const double hz = dshow_testing::DiskSpeakers::Frequency(heard, speaker);
      std::printf("%s, %s speaker: %.3f Hz; %.0f Hz at %.4f (the other %.4f), %.2f dB; ffmpeg %.2f dB\n", c.name,
                  speaker == 0 ? "left" : "right", hz, languages[language], ours, other, level, theirs[language]);
      EXPECT_NEAR(hz, languages[language], languages[language] * 2e-4) << "played at another rate";
      EXPECT_NEAR(level, theirs[language], 1.0);
    }
  }
  TearDown();
}

// The Wave Effect in the programme's sound path acts on what the speakers give (SDL's disk
// driver): its volume by its share, its mute to silence and back, and the equaliser the viewer sets
// on the programme cutting the band it names (the soft 1000 Hz side) and hardly the other.
TEST_F(Broadcasts, TheWaveEffectsVolumeMuteAndEqualiserAreHeard) {
  using dshow_testing::DiskSpeakers;
  DiskSpeakers speakers("wave-effect");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  ASSERT_NO_FATAL_FAILURE(Open(kDualMono, Standard::DvbT, kDualMonoIndex));
  ComPtr<IWaveEffect> effect;
  ASSERT_TRUE(graph_->ChainFilter(ChainRole::WaveEffect)) << "the real Wave Effect is in the sound path";
  ASSERT_EQ(graph_->ChainFilter(ChainRole::WaveEffect)->QueryInterface(IID_IWaveEffect, reinterpret_cast<void**>(&effect)),
            S_OK);
  ComPtr<IAudioEffectCtrl> effects;
  ASSERT_EQ(graph_->QueryInterface(IID_IAudioEffectCtrl, reinterpret_cast<void**>(&effects)), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(speakers.WaitForSound()) << "the programme is not heard";
  // Each side's level over a fresh stretch, after what was queued before a change has played (a
  // second under load).
  const auto levels = [&] {
    speakers.Record(1.0);
    const std::vector<int16_t> heard = speakers.Record(1.5);
    EXPECT_GE(DiskSpeakers::Frames(heard), 48000u * 3 / 2 * 9 / 10);
    return std::array<double, 2>{DiskSpeakers::MeanDb(heard, 0), DiskSpeakers::MeanDb(heard, 1)};
  };
  const std::array<double, 2> full = levels();
  ASSERT_GT(full[1], -40.0) << "the programme is not heard";
  ASSERT_EQ(effect->SetVolume(50), S_OK);
  const std::array<double, 2> half = levels();
  ASSERT_EQ(effect->SetMute(VARIANT_TRUE), S_OK);
  const std::array<double, 2> muted = levels();
  ASSERT_EQ(effect->SetMute(VARIANT_FALSE), S_OK);
  const std::array<double, 2> unmuted = levels();
  ASSERT_EQ(effect->SetVolume(100), S_OK);
  float gains[10] = {};
  gains[5] = -12;  // the band of 1000 Hz
  ASSERT_EQ(effects->SetEq(1, gains), S_OK);
  const std::array<double, 2> equalised = levels();
  ASSERT_EQ(effects->SetEq(0, gains), S_OK);
  std::printf("left/right dB: full %.2f/%.2f, volume 50 %.2f/%.2f, muted %.2f/%.2f, unmuted %.2f/%.2f, "
              "1000 Hz band -12 dB %.2f/%.2f\n", full[0], full[1], half[0], half[1], muted[0], muted[1], unmuted[0],
              unmuted[1], equalised[0], equalised[1]);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side == 0 ? "left, 440 Hz" : "right, 1000 Hz");
    EXPECT_NEAR(half[side] - full[side], -6.02, 1.0) << "volume 50";
    EXPECT_LT(muted[side], -80.0) << "muted";
    EXPECT_NEAR(unmuted[side] - full[side], -6.02, 1.0) << "unmuted at volume 50";
  }
  EXPECT_NEAR(equalised[1] - full[1], -12.0, 1.0) << "the 1000 Hz band cut by 12 dB";
  EXPECT_GT(equalised[0] - full[0], -4.0) << "440 Hz, an octave off the band, is hardly cut";
  TearDown();
}

// Multi-view's audio window, heard through SDL's disk driver: with a sub-program tile muted, as the
// player mutes every tile but the audio window, only the main programme's 440 Hz is heard, at
// ffmpeg's level for it; with the audio window moved to the tile (the main programme muted, the
// tile not), only the tile's programme, 660 Hz.
TEST_F(Broadcasts, MultiViewIsHeardFromItsAudioWindowOnly) {
  using dshow_testing::DiskSpeakers;
  DiskSpeakers speakers("multi-view");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  ASSERT_NO_FATAL_FAILURE(Open(kThree, Standard::DvbT, kThreeIndex));
  ComPtr<IDTVSubProgram2> multiView;
  ASSERT_EQ(graph_->QueryInterface(IID_IDTVSubProgram2, reinterpret_cast<void**>(&multiView)), S_OK);
  ComPtr<ILiveControl> live;
  ASSERT_EQ(graph_->QueryInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)), S_OK);
  ASSERT_EQ(multiView->Init1TMP(1), S_OK);
  INT listed = 0;
  SubProgramInfoW* list = nullptr;
  ASSERT_EQ(multiView->Get1TMPServiceInfoW(&listed, &list), S_OK);
  ASSERT_EQ(listed, 3);
  const SubProgramInfoW second = list[1];
  CoTaskMemFree(list);
  ASSERT_EQ(multiView->Set1TMPServiceW(0, second), S_OK);
  ASSERT_EQ(multiView->Set1TMPMute(0, TRUE), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(speakers.WaitForSound()) << "nothing is heard";
  struct Window {
    const char* name;
    BOOL mainMuted, tileMuted;
    double heard, silent;  // Hz
    const char* programme;  // ffmpeg's map of what is heard
  };
  constexpr Window kWindows[] = {{"the main programme", FALSE, TRUE, 440, 660, "0:p:1:a:0"},
                                 {"the tile", TRUE, FALSE, 660, 440, "0:p:2:a:0"}};
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(live->SetMute(w.mainMuted), S_OK);
    ASSERT_EQ(multiView->Set1TMPMute(0, w.tileMuted), S_OK);
    speakers.Record(1.0);  // what was queued before is still heard for a moment
    const std::vector<int16_t> heard = speakers.Record(1.5);
    ASSERT_GE(DiskSpeakers::Frames(heard), 48000u * 3 / 2 * 9 / 10);
    const double theirs = DiskSpeakers::FfmpegMeanDb(FileName(kThree), 0, w.programme);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "left" : "right");
      const double ours = DiskSpeakers::Amplitude(heard, side, w.heard);
      const double other = DiskSpeakers::Amplitude(heard, side, w.silent);
      const double level = DiskSpeakers::MeanDb(heard, side);
      std::printf("%s, %s: %.0f Hz at %.4f, %.0f Hz at %.4f, %.2f dB; ffmpeg %.2f dB\n", w.name,
                  side == 0 ? "left" : "right", w.heard, ours, w.silent, other, level, theirs);
      EXPECT_GT(ours, 30 * other) << w.silent << " Hz is heard beside " << w.heard << " Hz";
      EXPECT_NEAR(level, theirs, 1.0);
    }
  }
  TearDown();
}

// Closing a mode keeps the picture's format (352 x 288 square pixels, 25 frames a second here),
// so the next mode's video output says what the stream carries, not 720 x 480 4:3 29.97.
TEST_F(Broadcasts, CloseVideoKeepsThePictureFormatForTheNextMode) {
  ASSERT_NO_FATAL_FAILURE(Open("DVB MPEG audio", Standard::DvbT, 5));
  ASSERT_STREQ(kBroadcasts[5].name, "DVB MPEG audio");
  CRendererBase* video = VideoRenderer();
  ASSERT_TRUE(video);
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return video->RenderedCount() >= 5; }, 20000));
  ASSERT_EQ(graph_->CloseVideo(), S_OK);
  EXPECT_EQ(graph_->m_nVideoWidth, 352);
  EXPECT_EQ(graph_->m_nVideoHeight, 288);
  EXPECT_EQ(graph_->m_nAspectX * 288, graph_->m_nAspectY * 352) << graph_->m_nAspectX << ":" << graph_->m_nAspectY;
  // 11:9 is nearer 4:3 than square (high nibble 2); 25 frames a second (low nibble 3).
  EXPECT_EQ(graph_->m_byAspectFrameRate, 0x23);
  CMediaType type;
  ASSERT_EQ(graph_->MakeDemuxOutputType(DemuxOutput::Video, &type), S_OK);
  MPEG2VIDEOINFO info{};
  std::memcpy(&info, type.Format(), sizeof(info.hdr));
  EXPECT_EQ(info.hdr.bmiHeader.biWidth, 352);
  EXPECT_EQ(info.hdr.bmiHeader.biHeight, 288);
}

// An AC-3 programme's "Audio" output keeps its type across modes: closing the preview lets go of
// its decoder, and the next preview builds the sound chain on it again.
TEST_F(Broadcasts, AnAc3ProgrammePreviewsAgainAfterCloseVideo) {
  ASSERT_STREQ(kBroadcasts[0].name, "ATSC AC-3 0x81");
  ASSERT_NO_FATAL_FAILURE(Open(kBroadcasts[0].name, kBroadcasts[0].standard, 0));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CRendererBase* audio = AudioRenderer();
    ASSERT_TRUE(audio);
    ASSERT_EQ(graph_->Run(), S_OK);
    EXPECT_TRUE(Eventually([&] { return audio->RenderedCount() >= 10; }, 20000)) << audio->RenderedCount();
    graph_->Stop();
    ASSERT_EQ(graph_->CloseVideo(), S_OK);
    if (round == 0) {
      ASSERT_EQ(graph_->PreviewMode(), S_OK);
    }
  }
}

// A channel change as the player makes it (the preview built and running, then the programme set
// on it) to a carrier the tuner meets at some point of its broadcast, on the paced tuner: the
// first picture is the first I-frame the tuner sends after the tune, wherever in its GOP the
// broadcast is met, including right at the tune (where the tuner's first packets carry it).
TEST_F(Broadcasts, ARetuneShowsTheFirstIFrameTheTunerSendsAtEveryPhase) {
  constexpr int kPhaseIndex = 5;  // "DVB MPEG audio"
  constexpr int kPhases = 5;
  constexpr LONG kScanned = 474000 + 8000 * 30, kNothingOnAir = 858000;
  ASSERT_NO_FATAL_FAILURE(Make(kPhaseIndex));
  const std::string file = FileName(kBroadcasts[kPhaseIndex].name);
  std::vector<std::string> joined;
  std::string muxes = "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(kScanned) +
                      "\" Bandwidth=\"8\" File=\"" + file + "\"/>";
  for (int k = 0; k < kPhases; ++k) {
    joined.push_back(JoinedAt(file, k, kPhases));
    muxes += "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(kScanned + 8000 * (k + 1)) +
             "\" Bandwidth=\"8\" File=\"" + joined.back() + "\"/>";
  }
  bda_testing::WriteCatalogue(
      Cards() + "<Card Name=\"Phases\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\">" + muxes + "</Card>\n",
      true);
  struct Unpaced {
    ~Unpaced() { bda_testing::WriteCatalogue(Cards()); }
  } restore;

  ASSERT_NO_FATAL_FAILURE(ScanDvbtCard("Phases", kScanned));
  DVBTProgramInfoWEx program{};
  ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(0, &program), S_OK);
  graph_->Stop();
  ASSERT_EQ(graph_->PreviewMode(), S_OK);
  CRendererBase* video = VideoRenderer();
  ASSERT_TRUE(video);
  ComPtr<ISampleGrabber> grab = GrabBefore(graph_->GraphBuilder(), video);
  ASSERT_TRUE(grab);

  for (int k = 0; k < kPhases; ++k) {
    SCOPED_TRACE("joined " + std::to_string(k) + "/" + std::to_string(kPhases) + " of the way in");
    const std::vector<int64_t> keys = KeyFrameTimes(joined[static_cast<size_t>(k)], static_cast<ULONG>(program.VideoPID));
    ASSERT_GE(keys.size(), 2u);
    // From a carrier with nothing on it, so no picture of the last one comes first.
    DVBTProgramInfoWEx parked{};
    parked.Frequency = kNothingOnAir;
    parked.BandWidth = 8;
    parked.ONID = parked.TSID = parked.SID = 9;
    ASSERT_EQ(graph_->SetDVBTProgram(parked), S_OK);
    auto first = MakeComObject<FirstPicture>();
    ASSERT_EQ(grab->SetCallback(first.Get(), 0), S_OK);
    ASSERT_EQ(graph_->Run(), S_OK);
    DVBTProgramInfoWEx target = program;
    target.Frequency = kScanned + 8000 * (k + 1);
    ASSERT_EQ(graph_->SetDVBTProgram(target), S_OK);
    ASSERT_TRUE(Eventually([&] { return first->seconds.load() >= 0; }, 20000)) << "no picture";
    graph_->Stop();
    grab->SetCallback(nullptr, 0);
    // The decoder stamps the picture with its PTS: which I-frame of the file it is.
    constexpr int64_t kWrap = int64_t{1} << 33;
    const int64_t shown = std::llround(first->seconds.load() * 90000) % kWrap;
    size_t which = keys.size();
    for (size_t i = 0; i < keys.size() && which == keys.size(); ++i) {
      const int64_t apart = (shown - keys[i] + kWrap) % kWrap;
      if (apart < 900 || apart > kWrap - 900) which = i;  // within 10 ms
    }
    EXPECT_EQ(which, 0u) << "first picture at " << shown << ", the file's first I-frame at " << keys[0];
  }
}

namespace {

// Every picture's time that passes, as the decoder stamped it, in seconds.
class PictureTimes final : public ComObject<ISampleGrabberCB> {
 public:
  HRESULT SampleCB(double time, IMediaSample*) override {
    std::lock_guard guard(lock);
    times.push_back(time);
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  size_t Count() {
    std::lock_guard guard(lock);
    return times.size();
  }
  // How many pictures passed with a time in [from, to).
  size_t Between(double from, double to) {
    std::lock_guard guard(lock);
    size_t n = 0;
    for (double t : times) n += t >= from && t < to;
    return n;
  }
  std::mutex lock;
  std::vector<double> times;
};

}  // namespace

// Zapping within a multiplex whose services each run their own clock (PCR and time stamps hours
// apart, as real multiplexes carry them): the new service's pictures show at once, not after the
// renderers have waited out the hours between the two clocks. tools/make_far_clock_mux.py makes
// the same kind of multiplex for the virtual tuner.
TEST_F(Broadcasts, AServiceOnAClockHoursAwayShowsAtOnce) {
  constexpr int kIndex = 22;
  const LONG frequency = 474000 + 8000 * kIndex;
  struct Row {
    const char* name;
    int first, second;  // each service's time-stamp offset in seconds
  };
  // Ahead and behind by hours, both inside half the 26.5-hour stamp line.
  constexpr Row kRows[] = {{"five hours ahead", 600, 600 + 5 * 3600}, {"three hours behind", 3 * 3600 + 600, 600}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string file = (Home() / (std::string("far_clocks_") + std::to_string(row.second) + ".ts")).string();
    ASSERT_EQ(std::system(("python3 '" CORVEXA_SOURCE_DIR "/tools/make_far_clock_mux.py' --seconds 10 --offsets " +
                           std::to_string(row.first) + "," + std::to_string(row.second) + " --out '" + file + "'")
                              .c_str()),
              0);
    bda_testing::WriteCatalogue(Cards() + "<Card Name=\"Far clocks\" CardId=\"901\" Standards=\"DVB-T\" "
                                          "Inputs=\"Antenna\"><Mux Standard=\"DVB-T\" Frequency=\"" +
                                std::to_string(frequency) + "\" Bandwidth=\"8\" File=\"" + file + "\"/></Card>\n",
                                true);
    ASSERT_NO_FATAL_FAILURE(ScanDvbtCard("Far clocks", frequency));
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    ASSERT_EQ(count, 2);
    DVBTProgramInfoWEx services[2]{};
    for (LONG i = 0; i < 2; ++i) ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(i, &services[i]), S_OK);
    if (services[0].SID != 1) std::swap(services[0], services[1]);
    ASSERT_EQ(services[0].SID, 1);
    ASSERT_EQ(services[1].SID, 2);
    ASSERT_EQ(graph_->SetDVBTProgram(services[0]), S_OK);
    graph_->Stop();
    // Live TV as the player shows it: through the time-shift buffer.
    const std::u16string ring = Utf8ToUtf16((Home() / "far_clocks_ring.ts").string());
    ASSERT_EQ(graph_->TimeshiftMode(0, 0, 0, 0, ring.c_str()), S_OK);
    CRendererBase* video = VideoRenderer();
    ASSERT_TRUE(video);
    ComPtr<ISampleGrabber> grab = GrabBefore(graph_->GraphBuilder(), video);
    ASSERT_TRUE(grab);
    auto seen = MakeComObject<PictureTimes>();
    ASSERT_EQ(grab->SetCallback(seen.Get(), 0), S_OK);
    ASSERT_EQ(graph_->Run(), S_OK);
    // The tuner's loop moves the times on by minutes at most: within an hour of its offset a
    // picture is that service's.
    const double first = row.first;
    ASSERT_TRUE(Eventually([&] { return seen->Between(first - 3600, first + 3600) >= 10; }, 20000))
        << "first service: " << seen->times.size() << " pictures, the first at "
        << (seen->times.empty() ? -1.0 : seen->times.front());
    // The service change as the player makes it: the same carrier, the other service's PIDs.
    // The service changes as the player makes them: the same carrier, the other service's PIDs;
    // then back. Two seconds of pictures (50 frames, the few of the old service still on their
    // way among them) reach the renderer and most are shown; a chain waiting for the far clock
    // holds them back, one that takes them all for late drops them.
    for (int step = 1; step <= 2; ++step) {
      SCOPED_TRACE(step == 1 ? "to the second service" : "back to the first");
      const ULONGLONG shownBefore = video->RenderedCount();
      const size_t before = seen->Count();
      ASSERT_EQ(graph_->SetDVBTProgram(services[step % 2]), S_OK);
      EXPECT_TRUE(Eventually([&] { return seen->Count() >= before + 50; }, 20000))
          << seen->Count() - before << " pictures after the change";
      EXPECT_GE(video->RenderedCount() - shownBefore, 30u) << video->DroppedCount() << " dropped";
    }
    graph_->Stop();
    grab->SetCallback(nullptr, 0);
    TearDown();
  }
  bda_testing::WriteCatalogue(Cards());
}

namespace {

// A colour as the renderer shows it.
struct Rgb {
  int r, g, b;
};

// The renderer's current picture: its size and what share of a grid of points across it is
// within a bound of `want` (all of them on a clean picture of that colour).
struct Shown {
  LONG width = 0, height = 0;
  double match = 0;
  bool black = false;  // every point black
};

Shown ShownPicture(IBaseFilter* renderer, Rgb want) {
  Shown shown;
  ComPtr<IBasicVideo> basic;
  LONG size = 0;
  if (!renderer || FAILED(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) ||
      FAILED(basic->GetCurrentImage(&size, nullptr)) || size <= static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
    return shown;
  std::vector<LONG> image(static_cast<size_t>(size + 3) / 4);
  if (FAILED(basic->GetCurrentImage(&size, image.data()))) return shown;
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  shown.width = header.biWidth;
  shown.height = std::abs(header.biHeight);
  const BYTE* pixels = reinterpret_cast<const BYTE*>(image.data()) + sizeof header;
  int matched = 0, dark = 0, points = 0;
  for (int gy = 1; gy < 16; ++gy)
    for (int gx = 1; gx < 16; ++gx, ++points) {
      const BYTE* p = pixels + (static_cast<size_t>(shown.height * gy / 16) * shown.width + shown.width * gx / 16) * 4;
      matched += std::abs(p[2] - want.r) < 40 && std::abs(p[1] - want.g) < 40 && std::abs(p[0] - want.b) < 40;
      dark += p[0] < 24 && p[1] < 24 && p[2] < 24;
    }
  shown.match = static_cast<double>(matched) / points;
  shown.black = dark == points;
  return shown;
}

// Every picture that passes: the share of a grid of points across it that shows `watched`.
class PictureColours final : public ComObject<ISampleGrabberCB> {
 public:
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double, BYTE* data, LONG length) override {
    // I420, tightly packed.
    const LONG w = width.load(), h = height.load();
    if (w <= 0 || h <= 0 || length != w * h * 3 / 2) return S_OK;
    const BYTE* uPlane = data + w * h;
    const BYTE* vPlane = uPlane + (w / 2) * (h / 2);
    auto clamp = [](double c) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, c)))); };
    int matched = 0, points = 0;
    for (int gy = 1; gy < 16; ++gy)
      for (int gx = 1; gx < 16; ++gx, ++points) {
        const LONG x = w * gx / 16, y = h * gy / 16;
        const double luma = 1.164 * (data[y * w + x] - 16);
        const int u = uPlane[(y / 2) * (w / 2) + x / 2] - 128, v = vPlane[(y / 2) * (w / 2) + x / 2] - 128;
        const Rgb rgb{clamp(luma + 1.793 * v), clamp(luma - 0.213 * u - 0.533 * v), clamp(luma + 2.112 * u)};
        const Rgb want{watchedR.load(), watchedG.load(), watchedB.load()};
        matched += std::abs(rgb.r - want.r) < 40 && std::abs(rgb.g - want.g) < 40 && std::abs(rgb.b - want.b) < 40;
      }
    std::lock_guard guard(lock);
    shares.push_back(static_cast<double>(matched) / points);
    return S_OK;
  }
  void Watch(Rgb colour) { watchedR = colour.r, watchedG = colour.g, watchedB = colour.b; }
  std::vector<double> Since(size_t from) {
    std::lock_guard guard(lock);
    return {shares.begin() + static_cast<std::ptrdiff_t>(std::min(from, shares.size())), shares.end()};
  }
  size_t Count() {
    std::lock_guard guard(lock);
    return shares.size();
  }
  std::atomic<LONG> width{0}, height{0};
  std::atomic<int> watchedR{0}, watchedG{0}, watchedB{0};
  std::mutex lock;
  std::vector<double> shares;
};

}  // namespace

// Zaps as the player makes them on live TV (through the time-shift buffer), between a multiplex of
// MPEG-2 SD services and one of H.264 HD services, within each, and within a multiplex whose
// services differ in coding, size and sound (H.264 HD with AAC beside MPEG-2 SD with MPEG audio,
// where leaving AAC once took the time-shift multiplexer out): every zap ends on the new
// service's own clean picture, at its own size, and the picture goes on moving; a service whose
// video never comes shows black, not the service before. Each service is one colour, so a test
// tells from the picture which service it is (and a picture read at the wrong size or decoded on
// another service's references shows another colour).
TEST_F(Broadcasts, EveryZapEndsOnTheNewServicesOwnPicture) {
  constexpr int kIndex = 23;
  const LONG sdFrequency = 474000 + 8000 * kIndex, hdFrequency = sdFrequency + 8000, mixedFrequency = hdFrequency + 8000;
  constexpr Rgb kSdOne{0x30, 0x50, 0xC0}, kSdTwo{0xE0, 0x80, 0x20}, kHdOne{0x30, 0xC0, 0x50};
  constexpr Rgb kMixedHd{0xC0, 0xC0, 0x30}, kMixedSd{0x30, 0xC0, 0xC0};
  const std::string sd = (Home() / "zap_sd.ts").string(), hd = (Home() / "zap_hd.ts").string();
  const std::string mixedMux = (Home() / "zap_mixed.ts").string();
  // As broadcasts send them: B-pictures (decode stamps apart from presentation ones) and two seconds
  // between I-frames, each service's PCR on its video PID.
  const std::string maker =
      "python3 '" CORVEXA_SOURCE_DIR "/tools/make_far_clock_mux.py' --seconds 10 --gop 50 --bframes 2";
  ASSERT_EQ(std::system((maker + " --size 720x576 --offsets 600,18600 --tsid 1"
                                 " --pictures color=c=0x3050C0,color=c=0xE08020 --flicker 2 --out '" + sd + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((maker + " --codec h264 --size 1280x720 --offsets 7200,30000 --tsid 2 --dead-video 2"
                                 " --pictures color=c=0x30C050,color=c=0xC03090 --out '" + hd + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((maker +
                         " --codec h264,mpeg2video --size 1280x720,720x576 --audio aac,mp2 --offsets 3600,600 --tsid 3"
                                 " --pictures color=c=0xC0C030,color=c=0x30C0C0 --out '" + mixedMux + "'")
                            .c_str()),
            0);
  bda_testing::WriteCatalogue(Cards() + "<Card Name=\"Zaps\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\">"
                                        "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(sdFrequency) +
                                "\" Bandwidth=\"8\" File=\"" + sd + "\"/><Mux Standard=\"DVB-T\" Frequency=\"" +
                                std::to_string(hdFrequency) + "\" Bandwidth=\"8\" File=\"" + hd +
                                "\"/><Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(mixedFrequency) +
                                "\" Bandwidth=\"8\" File=\"" + mixedMux + "\"/></Card>\n",
                              true);
  struct Restore {
    ~Restore() { bda_testing::WriteCatalogue(Cards()); }
  } restore;

  // Both multiplexes scanned: their services by service id.
  ASSERT_NO_FATAL_FAILURE(ScanDvbtCard("Zaps", sdFrequency));
  auto services = [&](DVBTProgramInfoWEx* one, DVBTProgramInfoWEx* two) {
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    ASSERT_EQ(count, 2);
    for (LONG i = 0; i < 2; ++i) {
      DVBTProgramInfoWEx info{};
      ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(i, &info), S_OK);
      *(info.SID == 1 ? one : two) = info;
    }
  };
  DVBTProgramInfoWEx sdOne{}, sdTwo{}, hdOne{}, hdDead{}, mixedHd{}, mixedSd{};
  ASSERT_NO_FATAL_FAILURE(services(&sdOne, &sdTwo));
  ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, hdFrequency));
  ASSERT_NO_FATAL_FAILURE(services(&hdOne, &hdDead));
  ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, mixedFrequency));
  ASSERT_NO_FATAL_FAILURE(services(&mixedHd, &mixedSd));
  ASSERT_EQ(sdOne.Frequency, sdFrequency);
  ASSERT_EQ(hdOne.Frequency, hdFrequency);

  ASSERT_EQ(graph_->SetDVBTProgram(sdOne), S_OK);
  graph_->Stop();
  const std::u16string ring = Utf8ToUtf16((Home() / "zap_ring.ts").string());
  ASSERT_EQ(graph_->TimeshiftMode(0, 0, 0, 0, ring.c_str()), S_OK);
  IBaseFilter* renderer = digital_rig::VideoRendererFilter(graph_);
  ASSERT_TRUE(renderer);
  CRendererBase* video = Renderer(renderer);
  ComPtr<ISampleGrabber> grab = GrabBefore(graph_->GraphBuilder(), video);
  ASSERT_TRUE(grab);
  ASSERT_EQ(grab->SetBufferSamples(FALSE), S_OK);
  auto colours = MakeComObject<PictureColours>();
  colours->width = 720, colours->height = 576;
  ASSERT_EQ(grab->SetCallback(colours.Get(), 1), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);

  // The service's own picture fills the window at its size, and goes on coming.
  // `share`: of the points, those off the service's own colour (its flickering box) left aside.
  auto showsCleanly = [&](const char* what, Rgb want, LONG width, LONG height, double share = 1.0) {
    SCOPED_TRACE(what);
    Shown last;
    EXPECT_TRUE(Eventually([&] {
      last = ShownPicture(renderer, want);
      return last.width == width && last.height == height && last.match >= share;
    }, 20000)) << last.width << "x" << last.height << ", " << last.match * 100 << "% of the points its colour";
    const ULONGLONG shown = video->RenderedCount();
    EXPECT_TRUE(Eventually([&] { return video->RenderedCount() >= shown + 25; }, 20000))
        << "the picture stands still: " << video->RenderedCount() - shown << " shown since";
    last = ShownPicture(renderer, want);
    EXPECT_GE(last.match, share) << "after a second of pictures";
  };
  auto zap = [&](const DVBTProgramInfoWEx& to, LONG width, LONG height) {
    colours->width = width, colours->height = height;
    return graph_->SetDVBTProgram(to);
  };

  showsCleanly("the first service", kSdOne, 720, 576);
  ASSERT_EQ(zap(hdOne, 1280, 720), S_OK);
  showsCleanly("MPEG-2 SD to H.264 HD on another multiplex", kHdOne, 1280, 720);
  ASSERT_EQ(zap(sdOne, 720, 576), S_OK);
  showsCleanly("H.264 HD to MPEG-2 SD on another multiplex", kSdOne, 720, 576);

  // Within one multiplex: the second service has a box flickering white in its middle, fresh
  // blocks in each of its P-pictures. Decoded against the first service's references they show
  // over its colour: a picture partly the first service's colour is such a mix (the first
  // service's own pictures are all of it, the second's none).
  colours->Watch(kSdOne);
  const size_t before = colours->Count();
  ASSERT_EQ(zap(sdTwo, 720, 576), S_OK);
  showsCleanly("within the MPEG-2 multiplex", kSdTwo, 720, 576, 0.85);
  size_t mixed = 0, pictures = 0;
  for (double share : colours->Since(before)) {
    ++pictures;
    mixed += share > 0.3 && share < 0.97;
  }
  EXPECT_EQ(mixed, 0u) << "of " << pictures << " pictures after the zap";

  // Within a multiplex whose services differ in coding and size, both ways, and from it to another.
  ASSERT_EQ(zap(mixedHd, 1280, 720), S_OK);
  showsCleanly("MPEG-2 SD to H.264 HD on a mixed multiplex", kMixedHd, 1280, 720);
  ASSERT_EQ(zap(mixedSd, 720, 576), S_OK);
  showsCleanly("H.264 HD to MPEG-2 SD within the mixed multiplex", kMixedSd, 720, 576);
  ASSERT_EQ(zap(mixedHd, 1280, 720), S_OK);
  showsCleanly("MPEG-2 SD to H.264 HD within the mixed multiplex", kMixedHd, 1280, 720);

  // A service whose video never comes: black once the bound has passed, not the service before.
  ASSERT_EQ(zap(hdOne, 1280, 720), S_OK);
  showsCleanly("back to H.264 HD", kHdOne, 1280, 720);
  ASSERT_EQ(zap(hdDead, 1280, 720), S_OK);
  Shown last;
  EXPECT_TRUE(Eventually([&] {
    last = ShownPicture(renderer, kHdOne);
    return last.black;
  }, 10000)) << last.match * 100 << "% of the points still the service before";
  graph_->Stop();
  grab->SetCallback(nullptr, 0);
}

namespace {

// Along the middle row and column of a picture (`white` tells a point of its box): how far the
// white box's centre lies from the picture's, as shares of its width and height; nothing without
// a box.
template <typename White>
std::optional<std::pair<double, double>> BoxOffset(LONG w, LONG h, White white) {
  LONG left = w, right = -1, top = h, bottom = -1;
  for (LONG x = 0; x < w; ++x)
    if (white(x, h / 2)) left = std::min(left, x), right = std::max(right, x);
  for (LONG y = 0; y < h; ++y)
    if (white(w / 2, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  if (right < 0 || bottom < 0) return std::nullopt;
  return std::make_pair(((left + right + 1) / 2.0 - w / 2.0) / w, ((top + bottom + 1) / 2.0 - h / 2.0) / h);
}

// The box's offset in the window the renderer draws (the picture as the viewer sees it).
std::optional<std::pair<double, double>> ShownBoxOffset(CVideoRenderer* video) {
  LONG w = 0, h = 0;
  const std::vector<BYTE> pixels = video->WindowPixels(&w, &h);
  if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * h * 4) return std::nullopt;
  return BoxOffset(w, h, [&](LONG x, LONG y) {
    const BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  });
}

// ffmpeg's decode of the first picture of the multiplex's first service: its size and its box's offset.
struct Decoded {
  LONG width = 0, height = 0;
  std::optional<std::pair<double, double>> box;
};
Decoded FfmpegFirstPicture(const std::string& file) {
  Decoded decoded;
  FILE* probe = popen(("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                       file + "'").c_str(), "r");
  if (!probe) return decoded;
  long w = 0, h = 0;
  const bool sized = std::fscanf(probe, "%ld,%ld", &w, &h) == 2;
  pclose(probe);
  if (!sized || w <= 0 || h <= 0) return decoded;
  decoded.width = w, decoded.height = h;
  FILE* frame = popen(("ffmpeg -nostdin -v error -i '" + file +
                       "' -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt gray -").c_str(), "r");
  if (!frame) return decoded;
  std::vector<BYTE> luma(static_cast<size_t>(w) * h);
  const bool read = std::fread(luma.data(), 1, luma.size(), frame) == luma.size();
  pclose(frame);
  if (read)
    decoded.box = BoxOffset(w, h, [&](LONG x, LONG y) { return luma[static_cast<size_t>(y) * w + x] > 200; });
  return decoded;
}

}  // namespace

// A zap from an H.264 HD service to an H.264 SD one on another multiplex (one decoder, only the
// picture's size changes) while the viewer's overscan crops the picture: the new picture is drawn
// at its own size with its box in the middle, the crop the same share of it as of the old one
// (a crop kept in the old picture's pixels cut the left of the smaller picture and stretched the
// rest), and back.
TEST_F(Broadcasts, AZapToAnotherSizeKeepsTheOverscanCropInProportion) {
  constexpr int kIndex = 40;
  const LONG hdFrequency = 474000 + 8000 * kIndex, sdFrequency = hdFrequency + 8000;
  const std::string hd = (Home() / "crop_hd.ts").string(), sd = (Home() / "crop_sd.ts").string();
  const std::string maker = "python3 '" CORVEXA_SOURCE_DIR
                            "/tools/make_far_clock_mux.py' --seconds 10 --gop 50 --bframes 2 --codec h264 --flicker 1,2"
                            " --pictures color=c=0x30C050,color=c=0xE08020";
  ASSERT_EQ(std::system((maker + " --size 1280x720 --offsets 7200,30000 --tsid 2 --out '" + hd + "'").c_str()), 0);
  ASSERT_EQ(std::system((maker + " --size 720x576 --offsets 600,18600 --tsid 1 --out '" + sd + "'").c_str()), 0);
  // ffmpeg's reading of each: its size, and its box in the middle of its picture.
  const Decoded hdTruth = FfmpegFirstPicture(hd), sdTruth = FfmpegFirstPicture(sd);
  ASSERT_EQ(std::make_pair(hdTruth.width, hdTruth.height), std::make_pair(LONG{1280}, LONG{720}));
  ASSERT_EQ(std::make_pair(sdTruth.width, sdTruth.height), std::make_pair(LONG{720}, LONG{576}));
  ASSERT_TRUE(hdTruth.box && sdTruth.box) << "ffmpeg finds no box";
  bda_testing::WriteCatalogue(Cards() + "<Card Name=\"Crops\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\">"
                                        "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(hdFrequency) +
                                "\" Bandwidth=\"8\" File=\"" + hd + "\"/><Mux Standard=\"DVB-T\" Frequency=\"" +
                                std::to_string(sdFrequency) + "\" Bandwidth=\"8\" File=\"" + sd + "\"/></Card>\n",
                              true);
  struct Restore {
    ~Restore() { bda_testing::WriteCatalogue(Cards()); }
  } restore;

  auto first = [&](DVBTProgramInfoWEx* one) {
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    ASSERT_EQ(count, 2);
    for (LONG i = 0; i < 2; ++i) {
      DVBTProgramInfoWEx info{};
      ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(i, &info), S_OK);
      if (info.SID == 1) *one = info;
    }
    ASSERT_EQ(one->SID, 1);
  };
  DVBTProgramInfoWEx hdOne{}, sdOne{};
  ASSERT_NO_FATAL_FAILURE(ScanDvbtCard("Crops", hdFrequency));
  ASSERT_NO_FATAL_FAILURE(first(&hdOne));
  ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, sdFrequency));
  ASSERT_NO_FATAL_FAILURE(first(&sdOne));

  // The picture's overscan set once, as the player sets it when live TV starts.
  ASSERT_EQ(graph_->SetDVBTProgram(hdOne), S_OK);
  graph_->Stop();
  ASSERT_EQ(graph_->PreviewMode(), S_OK);
  IBaseFilter* renderer = digital_rig::VideoRendererFilter(graph_);
  ASSERT_TRUE(renderer);
  auto* video = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(renderer));
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)), S_OK);
  ComPtr<ILiveControl> live;
  ASSERT_EQ(graph_->QueryInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);

  // The service's own size, the crop the same share of each side as an overscan of 10 on a
  // 640 x 480 picture, and its box where ffmpeg's decode has it, within half a percent.
  auto showsCentred = [&](const char* what, const Decoded& truth) {
    SCOPED_TRACE(what);
    const LONG width = truth.width, height = truth.height;
    LONG w = 0, h = 0;
    EXPECT_TRUE(Eventually([&] { return SUCCEEDED(basic->GetVideoSize(&w, &h)) && w == width && h == height; },
                           20000)) << w << "x" << h;
    LONG left = 0, top = 0, cw = 0, ch = 0;
    ASSERT_EQ(basic->GetSourcePosition(&left, &top, &cw, &ch), S_OK);
    EXPECT_NEAR(left, width * 10 / 640.0, 1);
    EXPECT_NEAR(top, height * 10 / 480.0, 1);
    EXPECT_NEAR(left + cw, width - width * 10 / 640.0, 1);
    EXPECT_NEAR(top + ch, height - height * 10 / 480.0, 1);
    std::optional<std::pair<double, double>> off;
    EXPECT_TRUE(Eventually([&] {
      off = ShownBoxOffset(video);
      return off.has_value();
    }, 20000)) << "no box in the picture";
    if (!off) return;
    EXPECT_NEAR(off->first, truth.box->first, 0.005) << "the box lies off the middle by " << off->first * 100
                                                     << " % of the width";
    EXPECT_NEAR(off->second, truth.box->second, 0.005) << "the box lies off the middle by " << off->second * 100
                                                       << " % of the height";
  };
  ASSERT_TRUE(Eventually([&] {
    LONG w = 0, h = 0;
    return SUCCEEDED(basic->GetVideoSize(&w, &h)) && w == hdTruth.width;
  }, 20000));
  ASSERT_EQ(live->SetOverScanSize(10), S_OK);
  showsCentred("the HD service", hdTruth);
  ASSERT_EQ(graph_->SetDVBTProgram(sdOne), S_OK);
  showsCentred("H.264 HD to H.264 SD on another multiplex", sdTruth);
  ASSERT_EQ(graph_->SetDVBTProgram(hdOne), S_OK);
  showsCentred("H.264 SD to H.264 HD on another multiplex", hdTruth);
  graph_->Stop();
}

// Zaps on live TV through the time-shift buffer between two multiplexes whose services differ in
// sound as broadcasts do (MPEG audio with MPEG-2 pictures, AAC and AC-3 with H.264 ones), each
// service with a tone of its own: after every zap the speakers play the new service's tone. Once,
// back from AAC the MPEG audio decoder was never put before the speakers again, so every later
// MPEG audio and AC-3 service was silent.
TEST_F(Broadcasts, EveryZapInTimeShiftPlaysTheNewServicesSound) {
  constexpr int kIndex = 27;
  const LONG aFrequency = 474000 + 8000 * kIndex, bFrequency = aFrequency + 8000;
  const std::string a = (Home() / "sound_zap_a.ts").string(), b = (Home() / "sound_zap_b.ts").string();
  const std::string maker = "python3 '" CORVEXA_SOURCE_DIR "/tools/make_far_clock_mux.py' --seconds 10";
  ASSERT_EQ(std::system((maker + " --codec mpeg2video,h264 --size 720x576,720x576 --audio mp2,aac --tones 440,550"
                                 " --offsets 600,18600 --tsid 1 --out '" + a + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((maker + " --codec h264,mpeg2video --size 1280x720,720x576 --audio ac3,mp2 --tones 660,770"
                                 " --offsets 7200,3600 --tsid 2 --out '" + b + "'")
                            .c_str()),
            0);
  bda_testing::WriteCatalogue(Cards() + "<Card Name=\"Sound zaps\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\">"
                                        "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(aFrequency) +
                                "\" Bandwidth=\"8\" File=\"" + a + "\"/><Mux Standard=\"DVB-T\" Frequency=\"" +
                                std::to_string(bFrequency) + "\" Bandwidth=\"8\" File=\"" + b + "\"/></Card>\n",
                              true);
  struct Restore {
    ~Restore() {
      bda_testing::WriteCatalogue(Cards());
      SetAudioOutput(nullptr);
    }
  } restore;
  CapturedSound speakers;
  SetAudioOutput(&speakers);

  ASSERT_NO_FATAL_FAILURE(ScanDvbtCard("Sound zaps", aFrequency));
  DVBTProgramInfoWEx services[4]{};  // by multiplex, then service id
  auto take = [&](DVBTProgramInfoWEx* first) {
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    ASSERT_EQ(count, 2);
    for (LONG i = 0; i < 2; ++i) {
      DVBTProgramInfoWEx info{};
      ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(i, &info), S_OK);
      first[info.SID == 1 ? 0 : 1] = info;
    }
  };
  ASSERT_NO_FATAL_FAILURE(take(services));
  ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, bFrequency));
  ASSERT_NO_FATAL_FAILURE(take(services + 2));

  ASSERT_EQ(graph_->SetDVBTProgram(services[0]), S_OK);
  graph_->Stop();
  const std::u16string ring = Utf8ToUtf16((Home() / "sound_zap_ring.ts").string());
  ASSERT_EQ(graph_->TimeshiftMode(0, 0, 0, 0, ring.c_str()), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);

  // Whether the sound reaches the speakers through the time-shift buffer: upstream of the audio
  // renderer, input by input, lies the TimeShift filter.
  auto throughTheBuffer = [&] {
    ComPtr<IBaseFilter> filter = graph_->ChainFilter(ChainRole::DSoundRenderer);
    for (int step = 0; filter && step < 12; ++step) {
      FILTER_INFO info{};
      if (FAILED(filter->QueryFilterInfo(&info))) return false;
      if (info.pGraph) info.pGraph->Release();
      if (std::u16string(info.achName) == u"Corvexa TimeShift") return true;
      ComPtr<IEnumPins> pins;
      if (FAILED(filter->EnumPins(&pins))) return false;
      ComPtr<IBaseFilter> next;
      for (ComPtr<IPin> pin; !next && pins->Next(1, &pin, nullptr) == S_OK; pin.Reset()) {
        PIN_DIRECTION direction{};
        ComPtr<IPin> peer;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT || pin->ConnectedTo(&peer) != S_OK)
          continue;
        PIN_INFO peerInfo{};
        if (SUCCEEDED(peer->QueryPinInfo(&peerInfo))) next.Attach(peerInfo.pFilter);
      }
      filter = next;
    }
    return false;
  };
  struct Step {
    int service;
    double hz;
    const char* what;
  };
  constexpr Step kSteps[] = {
      {0, 440, "MPEG-2 with MPEG audio, the buffer's first service"},
      {1, 550, "H.264 with AAC on the same multiplex"},
      {0, 440, "back to MPEG audio after AAC"},
      {2, 660, "H.264 HD with AC-3 on the other multiplex"},
      {1, 550, "AAC after AC-3 across the multiplexes"},
      {2, 660, "AC-3 after AAC across the multiplexes"},
      {3, 770, "MPEG audio after AC-3 within the other multiplex"},
      {1, 550, "AAC after MPEG audio across the multiplexes"},
      {3, 770, "MPEG audio after AAC across the multiplexes"},
      {0, 440, "MPEG audio after MPEG audio across the multiplexes"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    if (&step != kSteps) ASSERT_EQ(graph_->SetDVBTProgram(services[step.service]), S_OK);
    // A second of the new service's sound, fresh: what the speakers held of the one before goes.
    double left = 0, right = 0;
    const bool heard = Eventually([&] {
      speakers.Clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!Eventually([&] { return speakers.Frames() > 24000; }, 3000)) return false;
      left = speakers.Tone(0), right = speakers.Tone(1);
      return std::abs(left - step.hz) < step.hz * 0.03 && std::abs(right - step.hz) < step.hz * 0.03;
    }, 20000);
    EXPECT_TRUE(heard) << "the speakers play " << left << " / " << right << " Hz, not the service's " << step.hz;
    // MPEG audio beside an MPEG-2 picture stays in the buffer with it (a pause holds both); the
    // sound of an H.264 picture, which the buffer does not carry, comes live as its picture does.
    EXPECT_EQ(throughTheBuffer(), step.service == 0 || step.service == 3);
  }
  graph_->Stop();
}
