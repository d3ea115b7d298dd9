// analogcap: tunes a virtual analog card to a channel and records N seconds of its capture pins:
// the picture as Y4M (4:2:2), the sound as WAV and the line-21 captions as text.
//
//   analogcap [--card NAME] [--channel N] [--input tuner|composite|svideo] [--seconds S]
//             [--size WxH] [--uyvy] [--unpaced] [--output BASE]   writes BASE.y4m, BASE.wav, BASE.txt
//   analogcap --list      the video and audio inputs: virtual cards, video4linux cards, ALSA devices
//
// The capture runs at broadcast pace unless --unpaced (tests) asks for frames as fast as they come.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/analog/analog_devices.h"
#include "platform/analog/calsacapture.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/line21.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

DEFINE_GUID(CLSID_AnalogcapSink, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x7F);

using SampleHandler = std::function<bool(const CMediaType&, const BYTE*, LONG)>;  // false: enough

class SinkFilter;

// Input pin that hands each accepted sample to its handler and lets another thread wait for the
// end. done_ goes from false to true once and is never reset, so a pin serves one recording; a new
// run needs a new sink.
class SinkPin : public CBaseInputPin {
 public:
  SinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, SampleHandler handler)
      : CBaseInputPin("SinkPin", filter, lock, phr, u"In"), handler_(std::move(handler)) {}
  // Takes whatever type the upstream pin offers, so the handlers have to look at the connected
  // type themselves: the video one checks the subtype, the audio one reads the wave format.
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK goes straight back upstream and the handler never sees that sample, so
    // refused data does not count towards the recording.
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Held across the handler call, so the handler's data and done_ change together. A thread that
    // sees done_ in WaitDone then also sees everything the handler wrote before it.
    std::lock_guard hold(mutex_);
    if (done_) return S_FALSE;
    if (!handler_(m_mt, data, sample->GetActualDataLength())) {
      done_ = true;
      cv_.notify_all();
      // S_FALSE tells the sender that no more samples are wanted. Samples that still arrive are
      // turned away by the done_ test above, so the handler is not called again.
      return S_FALSE;
    }
    return S_OK;
  }
  // The end of the stream releases the waiter too. WaitDone returns true in both cases and does
  // not tell a full recording from a stream that stopped by itself.
  HRESULT EndOfStream() override {
    std::lock_guard hold(mutex_);
    done_ = true;
    cv_.notify_all();
    return S_OK;
  }
  // False means the time ran out. The predicate is tested before sleeping, so a pin that finished
  // before the call returns at once, and spurious wake-ups do not end the wait.
  bool WaitDone(int seconds) {
    std::unique_lock hold(mutex_);
    return cv_.wait_for(hold, std::chrono::seconds(seconds), [&] { return done_; });
  }

 private:
  SampleHandler handler_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// Filter with a single input pin, which it owns and which shares its lock. It does no work itself;
// the pin's handler decides what becomes of the data.
class SinkFilter : public CBaseFilter {
 public:
  explicit SinkFilter(SampleHandler handler) : CBaseFilter("SinkFilter", nullptr, &lock_, CLSID_AnalogcapSink) {
    HRESULT hr = S_OK;
    // Made in the body rather than earlier because the pin needs lock_, which is constructed only
    // after the base class.
    pin_ = std::make_unique<SinkPin>(this, &lock_, &hr, std::move(handler));
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  SinkPin* Pin() { return pin_.get(); }

 private:
  CCritSec lock_;
  std::unique_ptr<SinkPin> pin_;
};

// FindPin's result code is dropped, so a name the filter does not know shows only as an empty
// pointer. The returned pointer holds the reference.
ComPtr<IPin> OutputPin(IBaseFilter* filter, const char16_t* name) {
  ComPtr<IPin> pin;
  filter->FindPin(name, &pin);
  return pin;
}

// Appends the lowest byte first whatever the machine's own byte order, as RIFF files need: the
// value 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string WavHeader(const WAVEFORMATEX& f, uint32_t dataBytes) {
  std::string h = "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and length: the header is 44 bytes, so 36
  // remain, and 1000 bytes of sound give 1036.
  PutLe(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  // Length of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16. Adding a field means
  // changing this and the 36 above.
  PutLe(h, 16, 4);
  PutLe(h, f.wFormatTag, 2);
  PutLe(h, f.nChannels, 2);
  PutLe(h, f.nSamplesPerSec, 4);
  PutLe(h, f.nAvgBytesPerSec, 4);
  PutLe(h, f.nBlockAlign, 2);
  PutLe(h, f.wBitsPerSample, 2);
  h += "data";
  PutLe(h, dataBytes, 4);
  return h;
}

int List() {
  // The three kinds of device are registered before the enumerator is made, so that its categories
  // have them to list.
  RegisterAnalogDevices(DefaultAnalogCards());
  RegisterV4l2Devices();
  RegisterAlsaDevices();
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)))) return 1;
  const std::pair<const char*, GUID> categories[] = {{"video inputs", CLSID_VideoInputDeviceCategory},
                                                     {"audio inputs", CLSID_AudioInputDeviceCategory}};
  for (const auto& [title, category] : categories) {
    std::printf("%s:\n", title);
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which is a success code but comes without an enumerator,
    // hence the comparison with S_OK. The title is still printed.
    if (devices->CreateClassEnumerator(category, &monikers, 0) != S_OK) continue;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      VARIANT name;
      // Makes the variant valid for VariantClear even when the property bag cannot be bound or has
      // no name to read.
      VariantInit(&name);
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
        bag->Read(u"FriendlyName", &name, nullptr);
      LPOLESTR display = nullptr;
      moniker->GetDisplayName(nullptr, nullptr, &display);
      std::printf("  %-36s %s\n", name.bstrVal ? Utf16ToUtf8(name.bstrVal).c_str() : "?",
                  display ? Utf16ToUtf8(display).c_str() : "");
      VariantClear(&name);
      // The display name is task memory that belongs to the caller; freeing null is allowed, so a
      // failed GetDisplayName needs no separate case.
      CoTaskMemFree(display);
    }
  }
  return 0;
}

constexpr char kHelp[] =
    "analogcap: tunes a virtual analog card to a channel and records its capture pins: the picture as\n"
    "Y4M (4:2:2), the sound as WAV and the line-21 captions as text.\n"
    "\n"
    "usage: analogcap [--card NAME] [--channel N] [--input tuner|composite|svideo] [--seconds S]\n"
    "                 [--size WxH] [--uyvy] [--unpaced] [--output BASE]   writes BASE.y4m, BASE.wav, BASE.txt\n"
    "       analogcap --list      the video and audio inputs: virtual cards, video4linux cards, ALSA devices\n"
    "\n"
    "  --seconds S  how long to record (default 2)\n"
    "  --unpaced    frames as fast as they come, not at broadcast pace\n"
    "  --verbose    also show the graph library's trace and the libraries' messages\n";

// Exit code 2 marks a bad command line, 1 a capture that failed.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

// Settles the options and the card, then connects three capture pins to three sinks whose handlers
// write into main's own variables. Main only waits while the graph's threads fill them, stops the
// graph, and then writes sound and captions; the picture goes to disk as it arrives.
int main(int argc, char** argv) {
  std::string cardName, output = "analogcap", input = "tuner";
  // -1 leaves the card on the channel it has; 0 cannot mean that, because --channel accepts it as
  // a number.
  LONG channel = -1;
  double seconds = 2;
  // Height 0 stands for the full height of the card's line system, which is known only after the
  // card has been chosen.
  int width = 720, height = 0;
  bool uyvy = false, unpaced = false;
  AnswerHelp(argc, argv, kHelp);
  QuietConsole(TakeVerbose(&argc, argv));
  if (argc == 2 && std::string(argv[1]) == "--list") return List();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on, so that a value is not read again as an option. It gives null when the option is
    // the last word, which ends in Usage.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--uyvy") {
      uyvy = true;
    } else if (a == "--unpaced") {
      unpaced = true;
    } else if ((a == "--card" || a == "--channel" || a == "--seconds" || a == "--output" || a == "--size" || a == "--input") &&
               (v = next())) {
      if (a == "--card") cardName = v;
      if (a == "--channel") channel = ArgNumber("--channel", v, 0, 999);
      if (a == "--seconds") seconds = ArgDecimal("--seconds", v, 0.04, 3600);
      if (a == "--output") output = v;
      if (a == "--input") input = v;
      if (a == "--size" && std::sscanf(v, "%dx%d", &width, &height) != 2) return Usage();
    } else {
      return Usage();
    }
  }
  if (seconds <= 0 || seconds > 3600) return Usage();

  RegisterStockClassObjects();
  auto catalogue = DefaultAnalogCards();
  if (unpaced)
    for (auto& c : catalogue) c.paced = false;
  // The catalogue is moved away here, so the pacing has to be changed before this call.
  auto cards = RegisterAnalogDevices(std::move(catalogue));
  std::shared_ptr<VirtualAnalogCard> card;
  // The first card with the name wins, and with no --card the first card of all.
  for (auto& c : cards)
    if (cardName.empty() || Utf16ToUtf8(c->Card().name) == cardName) {
      card = c;
      break;
    }
  if (!card) {
    std::fprintf(stderr, "analogcap: no analog card \"%s\"\n", cardName.c_str());
    for (auto& c : cards) std::fprintf(stderr, "  %s\n", Utf16ToUtf8(c->Card().name).c_str());
    return 1;
  }
  if (channel >= 0 && FAILED(card->SetChannel(channel))) {
    std::fprintf(stderr, "analogcap: the card has no channel %d\n", static_cast<int>(channel));
    return 1;
  }
  if (input == "composite") card->SetInput(CardInput::Composite);
  else if (input == "svideo") card->SetInput(CardInput::SVideo);
  else if (input != "tuner") return Usage();

  ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(card);
  // The line system decides the default height, the frame duration and the rate in the Y4M header,
  // so these agree with each other.
  const LineSystem lines = LineSystemOf(card->Standard());
  if (height == 0) height = FullHeight(lines);
  {
    ComPtr<IAMStreamConfig> config;
    OutputPin(capture.Get(), u"Capture")->QueryInterface(IID_PPV_ARGS(&config));
    // Set while the pin is still unconnected, so that the later connection is made with this size
    // and layout.
    CMediaType wanted = MakeVideoCaptureType(uyvy ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2, width, height, FrameDuration(lines));
    if (FAILED(config->SetFormat(&wanted))) {
      std::fprintf(stderr, "analogcap: the card cannot capture %dx%d\n", width, height);
      return 1;
    }
  }
  const REFERENCE_TIME frameDuration = FrameDuration(lines);
  // Rounds to the nearest whole frame. With 400000 units of 100 ns per frame, 2 seconds give 50
  // frames, and the shortest time accepted, 0.04 seconds, gives 1.
  const uint64_t frames = static_cast<uint64_t>(seconds * 10000000.0 / static_cast<double>(frameDuration) + 0.5);

  // Opened before the graph exists, so an unwritable path is reported before any recording is
  // done.
  std::ofstream y4m(output + ".y4m", std::ios::binary), wav(output + ".wav", std::ios::binary);
  if (!y4m || !wav) {
    std::fprintf(stderr, "analogcap: cannot write %s.*\n", output.c_str());
    return 1;
  }
  const char* rate = lines == LineSystem::Lines525 ? "30000:1001" : "25:1";
  y4m << "YUV4MPEG2 W" << width << " H" << height << " F" << rate << " It A1:1 C422\n";
  uint64_t framesWritten = 0;
  std::vector<BYTE> planes;
  // Splits packed 4:2:2 into the separate Y, U and V planes that Y4M wants. Rows are read as
  // following one another with no padding, using the width and height set above.
  auto video = new SinkFilter([&](const CMediaType& mt, const BYTE* data, LONG) {
    const bool packedU = *mt.Subtype() == MEDIASUBTYPE_UYVY;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Two bytes a pixel: 720x480 has 345600 bytes of Y and 172800 each of U and V, 691200
    // together.
    planes.resize(pixels * 2);
    BYTE* y = planes.data();
    BYTE* u = y + pixels;
    BYTE* v = u + pixels / 2;
    // Each 4 bytes hold two pixels that share one U and one V, so the loop runs once for every
    // pair. UYVY starts with U, YUY2 with the first Y.
    for (size_t i = 0; i < pixels / 2; ++i) {
      const BYTE* p = data + i * 4;
      if (packedU) {
        u[i] = p[0], y[2 * i] = p[1], v[i] = p[2], y[2 * i + 1] = p[3];
      } else {
        y[2 * i] = p[0], u[i] = p[1], y[2 * i + 1] = p[2], v[i] = p[3];
      }
    }
    y4m << "FRAME\n";
    y4m.write(reinterpret_cast<const char*>(planes.data()), static_cast<std::streamsize>(planes.size()));
    // False on the last frame wanted: with 50 frames, the 50th call writes its frame and then ends
    // the recording.
    return ++framesWritten < frames;
  });
  WAVEFORMATEX format{};
  uint32_t audioBytes = 0;
  std::string audioData;
  auto audio = new SinkFilter([&](const CMediaType& mt, const BYTE* data, LONG length) {
    format = *reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    // Whole sample frames are counted first and then multiplied by the block size, so the cut
    // never splits a left and right pair: 2 seconds at 48000 Hz with 4-byte blocks are 384000
    // bytes.
    const uint32_t want = static_cast<uint32_t>(seconds * format.nSamplesPerSec) * format.nBlockAlign;
    // Trims the last buffer to what is still wanted. The subtraction cannot wrap, since audioBytes
    // stops at want and the pin then stops calling.
    const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(length), want - audioBytes);
    audioData.append(reinterpret_cast<const char*>(data), take);
    audioBytes += take;
    return audioBytes < want;
  });
  CaptionTextDecoder captions;
  uint64_t pairs = 0;
  auto cc = new SinkFilter([&](const CMediaType&, const BYTE* data, LONG length) {
    if (length >= 2) captions.Feed({data[0], data[1]});
    // Counts samples, not captions, so samples too short to hold a pair still bring this sink to
    // its end.
    return ++pairs < frames;
  });
  // These references keep the sinks alive; video, audio and cc are plain pointers that depend on
  // them. Declared after the variables the handlers use, they are also released before those
  // variables go.
  ComPtr<IBaseFilter> sinks[3];
  video->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinks[0]));
  audio->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinks[1]));
  cc->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinks[2]));

  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)))) {
    std::fprintf(stderr, "analogcap: cannot make the graph\n");
    return 1;
  }
  graph->AddFilter(capture.Get(), card->Card().name.c_str());
  const char16_t* pins[3] = {u"Capture", u"Audio", u"CC"};
  const char16_t* names[3] = {u"Video sink", u"Audio sink", u"Caption sink"};
  for (int i = 0; i < 3; ++i) {
    graph->AddFilter(sinks[i].Get(), names[i]);
    ComPtr<IPin> in;
    sinks[i]->FindPin(u"In", &in);
    // A direct connection puts no converter in between, so the sinks receive the capture pin's own
    // format.
    if (FAILED(graph->ConnectDirect(OutputPin(capture.Get(), pins[i]).Get(), in.Get(), nullptr))) {
      std::fprintf(stderr, "analogcap: cannot connect the %s pin\n", Utf16ToUtf8(pins[i]).c_str());
      return 1;
    }
  }
  auto control = graph.As<IMediaControl>();
  if (FAILED(control->Run())) {
    std::fprintf(stderr, "analogcap: the graph does not run\n");
    return 1;
  }
  // Allows for a slow run: 2 seconds give 38. Fractions are dropped first, so 0.5 gives 30. The
  // limit applies to each wait separately, not to the three together.
  const int limit = static_cast<int>(seconds) * 4 + 30;
  const bool finished = video->Pin()->WaitDone(limit) && audio->Pin()->WaitDone(limit) && cc->Pin()->WaitDone(limit);
  // Has to come before the sound and captions are read, because a sink that timed out may still be
  // receiving until the graph stops.
  control->Stop();
  // The header needs the final byte count, which is why the sound was kept in memory until now.
  wav << WavHeader(format, audioBytes) << audioData;
  std::ofstream text(output + ".txt", std::ios::binary);
  for (const auto& line : captions.Lines()) text << line << "\n";
  // Tested after the files are written, so a capture cut short still leaves what it recorded, with
  // exit code 1.
  if (!finished || card->Unplugged()) {
    std::fprintf(stderr, "analogcap: the capture ended early (%llu of %llu frames)\n",
                 static_cast<unsigned long long>(framesWritten), static_cast<unsigned long long>(frames));
    return 1;
  }
  std::printf("%s: %llu frames %dx%d, %u audio bytes, %zu caption lines\n", Utf16ToUtf8(card->Card().name).c_str(),
              static_cast<unsigned long long>(framesWritten), width, height, audioBytes, captions.Lines().size());
  return 0;
}
