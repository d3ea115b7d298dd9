// The device classes on the broker's real graph objects (the graph library module loaded through
// the COM layer) and the virtual cards of the sample catalogue, headless: a class is built from
// its card's broker descriptor as the device factory builds it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "outside/volutrix/volutrix.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/device/variants/device_classes.h"

namespace seen {

namespace fs = std::filesystem;
using namespace KORVAN::DEVICE;

inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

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
