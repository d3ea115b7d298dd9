// The V-Chip path with the system's own decoder (kbxvchipd, registered as the player's set-up
// does): the virtual channel's XDS content advisory, decoded behind the analog object's Smart Tee,
// comes back from GetVChipRatingLevel. Its own program: the other analog tests serve the decoder's
// class with a stand-in.
#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"

namespace {

using RegisterFunction = HRESULT (*)();

TEST(AnalogVChipDecoder, TheChannelsAdvisoryComesBackAndIsHeld) {
  SetUpAnalogProcess();
  void* module = dlopen(KBXVCHIPD_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<RegisterFunction>(dlsym(module, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);

  Card().cardModelId = 164;
  CardFilters card;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  const auto& f = card.filters;
  ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
            S_OK);
  ASSERT_EQ(object->InitialDeviceBaseGraph(), S_OK);
  // The virtual card's caption pin carries field 1 only; its XDS (field 2) comes out of the VBI
  // Codec, which stands in for a caption pin that carries both fields.
  ComPtr<IPin> vbi, captions, xds;
  object->m_spCaptureBuilder->FindPin(object->m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, TRUE,
                                      0, &vbi);
  ASSERT_TRUE(vbi);
  ASSERT_EQ(object->ConnectVBICodec(vbi.Get(), nullptr, &captions, nullptr), S_OK);
  ComPtr<IBaseFilter> codec = object->m_MSFilters.GetVBICodec();
  ASSERT_EQ(codec->FindPin(u"XDS", &xds), S_OK);
  ASSERT_EQ(object->ConnectVChipDecoder(xds.Get()), S_OK);

  LONG system = 255, level = 255, attributes = 0;
  EXPECT_EQ(object->GetVChipRatingLevel(&system, &level, &attributes), S_OK);
  EXPECT_EQ(system, 255);  // nothing decoded yet
  ASSERT_EQ(object->Run(), S_OK);
  for (int tries = 0; tries < 2000 && system == 255; ++tries) {  // at most 10 s
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(object->GetVChipRatingLevel(&system, &level, &attributes), S_OK);
  }
  object->Stop();
  // The built-in channel says TV-PG with D and L: the US TV rating system.
  EXPECT_EQ(system, 1);
  EXPECT_NE(level, 255);
  // Read again: the decoder was reset, the rating is the held one.
  LONG heldSystem = 0, heldLevel = 0, heldAttributes = -1;
  EXPECT_EQ(object->GetVChipRatingLevel(&heldSystem, &heldLevel, &heldAttributes), S_OK);
  EXPECT_EQ(heldSystem, system);
  EXPECT_EQ(heldLevel, level);
  EXPECT_EQ(heldAttributes, attributes);
  EXPECT_NE(object->m_uVChipHoldTimer, 0u);
  object->CloseVideo();
  object->UnInitialize();
  auto unregisterServer = reinterpret_cast<RegisterFunction>(dlsym(module, "DllUnregisterServer"));
  if (unregisterServer) unregisterServer();
}

}  // namespace
