// A programme change that switches the video decoder while live TV plays through kbxts2's ring
// (time-shift engine 1), on an ffmpeg-made multiplex over a virtual card with the real decoders and
// renderer. The switch stops the graph, and a stop gives up the engine's ring file; the graph must
// ask for a ring again before it runs, or the engine passes the stream through and the viewer can
// no longer pause or go back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "filters/timeshift/AVTimeShiftFilter.h"
#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_object_rig.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/utf.h"

namespace {

FakeDeviceTree emptyTree;
const bool treeInstalled = (InstallDeviceTree(&emptyTree), true);

constexpr const char* kCard = "Two video codings";
constexpr LONG kFrequency = 474000;

std::filesystem::path Home() {
  static const std::filesystem::path home = MakeProcessHome("dtv-timeshift-rearm");
  return home;
}

// kbxts2's filter served in this process, so the transport-stream chain takes it.
HRESULT ServeTsTimeShift() {
  static const CFactoryTemplate kTemplate{u"Corvexa TS-TimeShift", &CLSID_AVTimeShiftFilter,
                                          &CAVTimeShiftFilter::CreateInstance, nullptr, nullptr};
  auto* factory = new CClassFactory(&kTemplate);
  factory->AddRef();
  DWORD cookie = 0;
  const HRESULT hr =
      CoRegisterClassObject(CLSID_AVTimeShiftFilter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
  return hr;
}

// Programme 1: MPEG-2 video; programme 2: H.264 video; MPEG audio on both.
void MakeStream(const std::string& file) {
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=352x288:rate=25 -f lavfi -i testsrc=size=352x288:rate=25"
      " -f lavfi -i sine=f=440:r=48000 -f lavfi -i sine=f=660:r=48000 -t 10"
      " -map 0:v -map 2:a -map 1:v -map 3:a -c:v:0 mpeg2video -b:v:0 800k -c:v:1 libx264 -preset ultrafast"
      " -pix_fmt yuv420p -b:v:1 800k -g 12 -c:a mp2 -b:a 128k"
      " -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 -streamid 3:0x201"
      " -program program_num=1:title=Mpeg2:st=0:st=1 -program program_num=2:title=H264:st=2:st=3"
      " -muxrate 4000000 -f mpegts '" + file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::u16string HeldRingName(IZelkTSTimeShifter* shifter) {
  WCHAR path[kTSBufferPathChars] = {};
  TSBufferFileInfo info{path, 0, 0};
  if (FAILED(shifter->GetBufferFile(&info))) return {};
  return path;
}

class TimeshiftRearm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Home();
    ASSERT_NO_FATAL_FAILURE(digital_rig::RegisterClasses(false));
    ASSERT_EQ(ServeTsTimeShift(), S_OK);
  }

  void SetUp() override {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is missing";
    static bool made = false;
    const std::string file = (Home() / "two_codings.ts").string();
    if (!made) {
      ASSERT_NO_FATAL_FAILURE(MakeStream(file));
      made = true;
    }
    // Paced: the ring is written at the broadcast's own rate.
    bda_testing::WriteCatalogue("<Card Name=\"" + std::string(kCard) +
                                    "\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\"><Mux Standard=\"DVB-T\""
                                    " Frequency=\"" + std::to_string(kFrequency) + "\" Bandwidth=\"8\" File=\"" + file +
                                    "\"/></Card>\n",
                                true);
  }

  void TearDown() override { digital_rig::Close(&graph_); }

  DVBTProgramInfoWEx Service(LONG sid) {
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    for (LONG i = 0; i < count; ++i) {
      DVBTProgramInfoWEx info{};
      if (graph_->GetDVBTProgramInfoWEx(i, &info) == S_OK && info.SID == sid) return info;
    }
    return {};
  }

  CDTVCtrl* graph_ = nullptr;
};

TEST_F(TimeshiftRearm, ADecoderSwitchDuringTimeShiftArmsTheRingAgain) {
  struct Case {
    const char* name;
    ULONG saveToDisk;
  } cases[] = {{"ring not kept", 0}, {"ring kept as a recording", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(digital_rig::Initialize(kCard, &graph_));
    ASSERT_TRUE(graph_->m_spTSTimeShift) << "kbxts2's filter is not in the chain";
    ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, kFrequency));
    const DVBTProgramInfoWEx mpeg2 = Service(1), h264 = Service(2);
    ASSERT_EQ(mpeg2.SID, 1);
    ASSERT_EQ(h264.SID, 2);
    ASSERT_EQ(graph_->SetDVBTProgram(mpeg2), S_OK);
    graph_->Stop();

    const std::filesystem::path folder = Home() / c.name;
    std::filesystem::create_directories(folder);
    const std::u16string ring = Utf8ToUtf16((folder / "ring.ts").string());
    ASSERT_EQ(graph_->TimeshiftMode(c.saveToDisk, 0, 0, 0, ring.c_str()), S_OK);
    ComPtr<IZelkTSTimeShifter> shifter = graph_->m_spTSTimeShift.As<IZelkTSTimeShifter>();
    ASSERT_TRUE(shifter);
    auto* video = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(digital_rig::VideoRendererFilter(graph_)));
    ASSERT_TRUE(video);
    ASSERT_EQ(graph_->Run(), S_OK);
    LONGLONG written = 0;
    ASSERT_TRUE(Eventually([&] { return SUCCEEDED(shifter->GetWrittenLength(&written)) && written > 100000; }, 20000))
        << "the ring took " << written << " bytes";
    ASSERT_TRUE(Eventually([&] { return video->RenderedCount() >= 5; }, 20000)) << "no picture from the ring";
    const std::u16string before = HeldRingName(shifter.Get());
    ASSERT_FALSE(before.empty());

    // The same multiplex: only the programme changes, and with it the video coding.
    ASSERT_EQ(graph_->SetDVBTProgram(h264), S_OK);

    BYTE enabled = 0;
    ASSERT_EQ(shifter->GetTimeShiftEnable(&enabled), S_OK);
    EXPECT_EQ(enabled, 1) << "time-shift was left off after the switch";
    const std::u16string after = HeldRingName(shifter.Get());
    EXPECT_TRUE(!after.empty() && std::filesystem::exists(Utf16ToUtf8(after))) << "no ring file after the switch";
    EXPECT_EQ(graph_->m_TSBufferParam.sizeMB, 10240);
    EXPECT_EQ(graph_->m_TSBufferParam.keep, c.saveToDisk);
    // The new programme is buffered from its start on, and plays.
    const ULONGLONG shown = video->RenderedCount();
    EXPECT_TRUE(Eventually([&] { return SUCCEEDED(shifter->GetWrittenLength(&written)) && written > 100000; }, 20000))
        << "the ring took " << written << " bytes after the switch";
    EXPECT_TRUE(Eventually([&] { return video->RenderedCount() >= shown + 5; }, 20000))
        << "no H.264 picture from the ring";
    // The viewer can still hold the picture.
    EXPECT_EQ(graph_->PauseTimeshift(), S_OK);
    LONG paused = 0;
    EXPECT_EQ(graph_->IsTimeshiftPaused(&paused), S_OK);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(graph_->ResumeTimeshift(), S_OK);
    if (c.saveToDisk) {
      // What was recorded of the first programme stays a file of its own.
      EXPECT_NE(after, before);
      std::error_code error;
      EXPECT_GT(std::filesystem::file_size(Utf16ToUtf8(before), error), 100000u) << "the first part was overwritten";
    }
    shifter.Reset();
    TearDown();
  }
}

}  // namespace
