// The device classes on the broker's real graph objects (the graph library module loaded through
// the COM layer) and the virtual cards of the sample catalogue, headless: a class is built from
// its card's broker descriptor as the device factory builds it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outside/graphmaster/graph_master.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "outside/volutrix/volutrix.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/utf.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/device/variants/device_classes.h"
#include "platform/testing/run_command.h"

namespace seen {

namespace fs = std::filesystem;
using namespace KORVAN::DEVICE;

inline std::string Capture(const std::string& command) { return RunCommand(command + " 2>/dev/null"); }

// Retries `step` until it succeeds or `seconds` pass: lists and pictures arrive on the graph's threads.
inline bool Eventually(const std::function<bool()>& step, int seconds = 15) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class SeenWorking : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("device-variants-seen");
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);  // the virtual cards only
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    library_ = InitAudioCtrl();
    device_testing::RegisterBrokerStandIns();
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
  }
  void TearDown() override {
    device_.reset();
    FreeAudioCtrl(library_);
    InstallDeviceTree(previous_);
  }

  // The class on the broker's card of that name, created (its filters from the broker).
  template <class Class>
  Class* Make(const std::string& name) {
    ComPtr<IGraphMaster> broker;
    if (FAILED(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                                reinterpret_cast<void**>(&broker))))
      return nullptr;
    const auto& devices = static_cast<CGraphMaster*>(broker.Get())->Devices();
    for (size_t i = 0; i < devices.size(); ++i) {
      const BrokerDevice& d = devices[i];
      if (d.name != name) continue;
      CardInfo card(static_cast<INT>(i), Utf8ToUtf16(d.name).c_str(), Utf8ToUtf16(d.displayName).c_str(),
                    Utf8ToUtf16(d.deviceName).c_str(), d.modelCapabilities, d.modelCode);
      auto device = std::make_unique<Class>(card);
      Class* made = device.get();
      device_ = std::move(device);
      return made->DeviceCreate() ? made : nullptr;
    }
    return nullptr;
  }

  // A hybrid board of the virtual analog card and a virtual digital card, as the broker hands out
  // a combined board's block: the analog filters first, the BDA device filter in the fifth slot;
  // the board's path is the analog function's.
  template <class Class>
  class JoinedBoard : public Class {
   public:
    JoinedBoard(const CardInfo& card, INT digitalNumber) : Class(card), digitalNumber_(digitalNumber) {}
    BOOL DeviceCreate() override {
      if (!Class::DeviceCreate()) return 0;
      ComPtr<IGraphMaster> broker;
      if (FAILED(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                                  reinterpret_cast<void**>(&broker))))
        return 0;
      IBaseFilter* f[5] = {};
      char path[128], display[128];
      if (FAILED(broker->GetVideoDeviceFiltersEx(digitalNumber_, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128, display,
                                                 128, 0, 0)))
        return 0;
      this->m_apFilters[4] = f[0];
      for (int i = 1; i < 5; ++i)
        if (f[i]) f[i]->Release();
      return 1;
    }

   private:
    INT digitalNumber_;
  };

  template <class Class>
  Class* MakeJoined(const std::string& analogName, const std::string& digitalName) {
    ComPtr<IGraphMaster> broker;
    if (FAILED(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                                reinterpret_cast<void**>(&broker))))
      return nullptr;
    const auto& devices = static_cast<CGraphMaster*>(broker.Get())->Devices();
    size_t analog = devices.size(), digital = devices.size();
    for (size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].name == analogName) analog = i;
      if (devices[i].name == digitalName) digital = i;
    }
    if (analog == devices.size() || digital == devices.size()) return nullptr;
    const BrokerDevice& d = devices[analog];
    CardInfo card(static_cast<INT>(analog), Utf8ToUtf16(d.name).c_str(), Utf8ToUtf16(d.displayName).c_str(),
                  Utf8ToUtf16(d.deviceName).c_str(), d.modelCapabilities, d.modelCode);
    auto device = std::make_unique<JoinedBoard<Class>>(card, static_cast<INT>(digital) + 1);
    Class* made = device.get();
    device_ = std::move(device);
    return made->DeviceCreate() ? made : nullptr;
  }

  // Preview running on the device's current graph object.
  bool StartPreview(VariantDevice* tv, bool analog) {
    if (!tv->ChangeState2(kStatePreview)) return false;
    CommParams params;
    params.SetInputType(analog ? 1 : 5);
    params.m_bIs525Line = analog;
    params.m_bGraphAudio = 1;
    params.m_anColorValues = {128, 128, 0, 128, 0};  // brightness, contrast, hue, saturation, sharpness as the user left them
    TVDeviceState* state = tv->GetCurrentState();
    state->SetCommParams(params);
    return state->CreateStateMode(library_, 0, 0) && tv->ChangeAction(kActionRunning);
  }

  // A scan tune (the preview must run: the program list is parsed from the running graph) and
  // the programs it found; empty when the tune or the parse failed.
  static std::vector<BaseProgramInfo> ScanTune(VariantDevice* tv, const BaseProgramInfo& scan) {
    std::vector<BaseProgramInfo> programs;
    INT parsed = 0, count = 0;
    // A retune starts the parse afresh; until its list comes the count stays 0.
    if (!tv->SetProgram(scan) || !Eventually([&] {
          return tv->IsParsingProgramOK(&parsed) && parsed && tv->GetDVBTProgramInfoCount(&count) && count > 0;
        }))
      return programs;
    programs.resize(static_cast<size_t>(count));
    for (INT i = 0; i < count; ++i)
      if (!tv->GetCurrentProgram(i, &programs[i])) return {};
    return programs;
  }
  static BaseProgramInfo DvbtScan() {
    BaseProgramInfo scan;  // network, stream and service id all 9
    scan.tuning.frequency = 474000;
    scan.tuning.bandwidth = 8;
    scan.networkid = scan.tstreamid = scan.serviceid = 9;
    return scan;
  }
  static BaseProgramInfo AtscScan() {
    BaseProgramInfo scan;  // physical channel 30, 8-VSB, no channel numbers and no PIDs yet
    scan.RFCh = 30;
    scan.MajorCh = scan.MinorCh = 0;
    scan.Modulation = 23;
    return scan;
  }

  // The picture shown once one with content came (not one flat colour: the decoder's first blank
  // frames are passed over), kept as <home>/<name>.png (and copied to $CORVEXA_KEEP_PICTURES/
  // when set, for a look); its size, 0x0 when none came.
  std::pair<int, int> Picture(VariantDevice* tv, const std::string& name) {
    const fs::path bitmap = home_ / (name + ".bmp"), png = home_ / (name + ".png");
    std::pair<int, int> size{0, 0};
    Eventually([&] {
      fs::remove(bitmap);
      if (!tv->CaptureImage2File(CString(bitmap.c_str()))) return false;
      GdkPixbuf* picture = gdk_pixbuf_new_from_file(bitmap.c_str(), nullptr);
      if (!picture) return false;
      const bool flat = Flat(picture);
      if (!flat) {
        size = {gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
        gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
      }
      g_object_unref(picture);
      return !flat;
    });
    if (const char* keep = std::getenv("CORVEXA_KEEP_PICTURES"); keep && fs::exists(png))
      fs::copy_file(png, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
    return size;
  }

  // The red, green and blue of one point of a kept picture; -1 each when it cannot be read.
  std::array<int, 3> Pixel(const std::string& name, int x, int y) const {
    std::array<int, 3> rgb{-1, -1, -1};
    GdkPixbuf* picture = gdk_pixbuf_new_from_file((home_ / (name + ".png")).c_str(), nullptr);
    if (!picture) return rgb;
    if (x < gdk_pixbuf_get_width(picture) && y < gdk_pixbuf_get_height(picture)) {
      const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                        x * gdk_pixbuf_get_n_channels(picture);
      rgb = {p[0], p[1], p[2]};
    }
    g_object_unref(picture);
    return rgb;
  }

  static bool Flat(GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < height; y += 8)
      for (int x = 0; x < width; x += 8)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(pixels[y * stride + x * channels + c]) - int(pixels[c])) > 24) return false;
    return true;
  }

  fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  DWORD library_ = 0;
  std::unique_ptr<VariantDevice> device_;
};

}  // namespace seen
