// The decoders' private interfaces as the graph library calls them: which class answers which,
// the H.264 decoder's setting 16 and deinterlace mode, and the current-image call before any
// picture.
#include <gtest/gtest.h>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"

namespace {

// Creates decoders by class ID and checks what their private interfaces return. One test runs a
// table of class and interface pairs and looks only at the HRESULT. The other creates a single
// H.264 decoder and moves from its settings interface to its others with QueryInterface, so a
// value set through one interface can be read back through another on the same object. Both tests
// register the decoder classes before creating anything.
template <class Interface>
ComPtr<Interface> Query(const CLSID& clsid, const IID& iid, HRESULT* hr) {
  ComPtr<Interface> out;
  *hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&out));
  // Null when creation failed, so the caller has to check *hr before using the pointer.
  return out;
}

TEST(DecoderInterfaces, EachDecoderAnswersItsOwnInterfaces) {
  ASSERT_EQ(S_OK, RegisterDecoderFilters());
  struct Row {
    const CLSID* clsid;
    const IID* iid;
    bool answered;
  };
  const Row rows[] = {
      {&CLSID_CorvexaVideoDecoder, &IID_IVideoDecoderImage, true},
      {&CLSID_CorvexaVideoDecoder, &IID_IVideoDecoderSettings, true},
      {&CLSID_CorvexaVideoDecoder, &IID_IH264DecoderSettings, false},
      {&CLSID_CorvexaH264Decoder, &IID_IH264DecoderImage, true},
      {&CLSID_CorvexaH264Decoder, &IID_IH264DecoderSettings, true},
      {&CLSID_CorvexaH264Decoder, &IID_IH264DecoderDeinterlace, true},
      {&CLSID_CorvexaH264Decoder, &IID_IH264DecoderStatistics, true},
      {&CLSID_CorvexaH264Decoder, &IID_IVideoDecoderStatsData, true},
      {&CLSID_CorvexaAACDecoder, &IID_IVideoDecoderImage, false},
      {&CLSID_CorvexaAudioDecoderNonAC3, &IID_IH264DecoderStatistics, false},
  };
  for (const Row& row : rows) {
    // IUnknown is enough whichever interface is asked for: each COM interface begins with its
    // three methods, and the pointer is only released here.
    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, *row.iid, reinterpret_cast<void**>(&object));
    // A refusal must be exactly E_NOINTERFACE, so a class that could not be created for another
    // reason fails its row too. The pointer difference prints the row's index.
    EXPECT_EQ(row.answered ? S_OK : E_NOINTERFACE, hr) << &row - rows;
  }
}

TEST(DecoderInterfaces, H264SettingSixteenAndDeinterlaceAreKept) {
  ASSERT_EQ(S_OK, RegisterDecoderFilters());
  HRESULT hr = S_OK;
  auto settings = Query<IH264DecoderSettings>(CLSID_CorvexaH264Decoder, IID_IH264DecoderSettings, &hr);
  ASSERT_EQ(S_OK, hr);
  // Starts at a value the test never expects, so a getter that returns S_OK without writing is
  // caught.
  LONG value = -1;
  ASSERT_EQ(S_OK, settings->GetSetting(kH264SettingDxva, &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, settings->SetSetting(kH264SettingDxva, 1));
  EXPECT_EQ(E_INVALIDARG, settings->SetSetting(kH264SettingDxva, 2));
  // The refused 2 must leave the earlier 1 in place.
  ASSERT_EQ(S_OK, settings->GetSetting(kH264SettingDxva, &value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(E_INVALIDARG, settings->GetSetting(3, &value)) << "never set";
  EXPECT_EQ(E_POINTER, settings->GetSetting(kH264SettingDxva, nullptr));
  // The same switch through the video-decoder form of the call.
  ComPtr<IVideoDecoderSettings> common;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IVideoDecoderSettings, reinterpret_cast<void**>(&common)));
  LONG dxva = -1;
  ASSERT_EQ(S_OK, common->GetDXVAMode(&dxva));
  EXPECT_EQ(1, dxva);

  ComPtr<IH264DecoderDeinterlace> deinterlace;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IH264DecoderDeinterlace, reinterpret_cast<void**>(&deinterlace)));
  EXPECT_EQ(S_OK, deinterlace->SetDeinterlaceMode(2));
  EXPECT_EQ(E_INVALIDARG, deinterlace->SetDeinterlaceMode(4));
  LONG mode = -1;
  ASSERT_EQ(S_OK, deinterlace->GetDeinterlaceMode(&mode));
  EXPECT_EQ(2, mode);

  ComPtr<IH264DecoderImage> image;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IH264DecoderImage, reinterpret_cast<void**>(&image)));
  BYTE* bytes = nullptr;
  EXPECT_EQ(E_POINTER, image->GetCurrentImage(nullptr, 0, 0));
  EXPECT_EQ(E_FAIL, image->GetCurrentImage(&bytes, 0, 0)) << "no picture decoded yet";
  // The failed call must not have put a pointer here.
  EXPECT_EQ(nullptr, bytes);

  ComPtr<IH264DecoderStatistics> statistics;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IH264DecoderStatistics, reinterpret_cast<void**>(&statistics)));
  H264DecoderStatistics record{};
  ASSERT_EQ(S_OK, statistics->GetStatistics(&record));
  // Depends on the calls above: mode 2 was accepted and 4 refused, so the record has to show 2.
  EXPECT_EQ(2u, record.values[8]) << "the deinterlace mode";
}

}  // namespace
