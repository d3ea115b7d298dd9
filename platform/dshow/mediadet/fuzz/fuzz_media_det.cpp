// libFuzzer target of the media detector as the video pages use it: the first byte picks the
// file's extension, the rest is the file. Any bytes open or are refused; the streams, their
// types, lengths and rates read back, and a picture of a video stream at the start and at a
// later time fits the buffer the detector asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/mediadet/media_det.h"
#include "platform/testing/fuzz_folder.h"

namespace {

constexpr const char* kExtensions[] = {".mpg", ".ts", ".avi", ".mkv", ".mp4", ".dat", ".vob", ".wav"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool registered = RegisterMediaDetClass() == S_OK && SUCCEEDED(CoInitializeEx(nullptr, 0));
  if (!registered) std::abort();
  const std::string name = std::string("clip") + kExtensions[data[0] % std::size(kExtensions)];
  const double laterTime = data[1] / 16.0;
  data += 2;
  size -= 2;
  const std::filesystem::path file = FuzzFolder("fuzz-mediadet") / name;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ComPtr<IMediaDet> detector;
  if (FAILED(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                              reinterpret_cast<void**>(detector.GetAddressOf())))) {
    std::abort();
  }
  const std::u16string wide(file.u16string());
  BSTR path = SysAllocString(wide.c_str());
  const HRESULT opened = detector->put_Filename(path);
  SysFreeString(path);
  std::filesystem::remove(file);
  if (FAILED(opened)) return 0;
  LONG streams = 0;
  if (FAILED(detector->get_OutputStreams(&streams)) || streams < 0) std::abort();
  for (LONG i = 0; i < streams; ++i) {
    if (FAILED(detector->put_CurrentStream(i))) std::abort();
    GUID type{};
    if (FAILED(detector->get_StreamType(&type))) std::abort();
    BSTR typeText = nullptr;
    if (SUCCEEDED(detector->get_StreamTypeB(&typeText))) SysFreeString(typeText);
    double length = 0.0;
    detector->get_StreamLength(&length);
    double rate = 0.0;
    if (FAILED(detector->get_FrameRate(&rate))) continue;  // not a video stream
    LONG needed = 0;
    if (FAILED(detector->GetBitmapBits(0.0, &needed, nullptr, 150, 150))) continue;
    if (needed != MediaDetBitmapSize(150, 150)) std::abort();
    std::vector<char> buffer(static_cast<size_t>(needed));
    detector->GetBitmapBits(0.0, &needed, buffer.data(), 150, 150);
    detector->GetBitmapBits(laterTime, &needed, buffer.data(), 150, 150);
  }
  return 0;
}
