/*
 * Feeds a demultiplexer's streams into a stream-buffer sink and works the buffer from two sides, a
 * recorder and a windowed player, while the capture graph keeps filling it. RunTimeshift goes
 * through a strict order: settings, pins, locked profile, recorder, running capture, player,
 * script, teardown. The stub path ties the halves together, as it is handed to LockProfile on the
 * sink and later to InitializeGraph on the playback object. Play is both the waiting and the
 * message pump, so a closed window shows up there and ends the script early. The exit code then
 * rests on the recorder's status and the file's size.
 */
#include "tools/tsplay_timeshift.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// A null object or an unsupported interface gives a null pointer, and the HRESULT is dropped, so a
// caller learns of failure by testing the pointer.
template <class T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> answer;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&answer));
  return answer;
}

// The graph library's settings key for the engine.
constexpr char16_t kSbeKey[] = u"Software\\Corvexa TECHNOLOGIES, Inc.\\SBE";

void Say(const char* text) { std::fprintf(stderr, "tsplay: %s\n", text); }

// Pumps the window's messages for `ms` milliseconds; false once the window was closed.
bool Play(DWORD ms) {
  // The deadline is fixed once, so time spent in message handlers counts towards `ms`: entered at
  // tick 5000 with 1000, the loop ends at the first check at or after 6000.
  const uint64_t until = ClockTickMs() + ms;
  while (ClockTickMs() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PM_REMOVE has taken WM_QUIT off the queue, so a later call would not see it again; the
      // caller has to keep the false result, as RunTimeshift does in `open`.
      if (msg.message == WM_QUIT) return false;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Yields the processor between polls; the queue is drained fully before each sleep, so a
    // message waits about 10 ms at most.
    Sleep(10);
  }
  return true;
}

void Report(ITimeshiftControl* timeshift, const char* step) {
  // Starting from zero means that a getter which fails without writing prints 0. The three values
  // come from separate calls and may be a moment apart.
  LONG window = 0, position = 0, behind = 0;
  timeshift->GetTotalBufferTime(&window);
  timeshift->GetReadPos(&position);
  timeshift->GetCurrentBufferTime(&behind);
  std::fprintf(stderr, "tsplay: %s: buffered %ld s, playing at %ld s, %ld s behind live\n", step,
               static_cast<long>(window), static_cast<long>(position), static_cast<long>(behind));
}

// Makes one demultiplexer output pin for a stream and routes the stream's PID to it. The type and
// the name are copied first because CreateOutputPin takes pointers to non-const data. Null means
// that either the pin or the mapping failed.
ComPtr<IPin> MapPin(CMpeg2Demultiplexer* demux, const TimeshiftStream& stream, const char16_t* name) {
  CMediaType mt = stream.type;
  std::u16string pinName = name;
  ComPtr<IPin> pin;
  if (demux->CreateOutputPin(&mt, pinName.data(), &pin) != S_OK) return {};
  ComPtr<IMPEG2PIDMap> map;
  ULONG pid = stream.pid;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK ||
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM) != S_OK)
    return {};
  return pin;
}

// Escape and WM_CLOSE both destroy the window; the resulting WM_DESTROY posts WM_QUIT, which is
// what makes Play return false.
LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// The first setup step found to fail prints a line and returns 1. Closing the window early is no
// failure: the remaining script steps are skipped, but the teardown and the check of the recording
// still run.
int RunTimeshift(CFilterGraph* capture, CMpeg2Demultiplexer* demux, const TimeshiftStream& video,
                 const TimeshiftStream& audio, const TimeshiftOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::absolute(options.folder, ec);
  fs::create_directories(folder, ec);
  // The CoCreateInstance calls below look classes up by CLSID, so registration has to come first.
  if (RegisterStockClassObjects() != S_OK || RegisterSbePlaybackClass() != S_OK) {
    Say("cannot register the stream-buffer classes");
    return 1;
  }

  // The engine's settings: the buffer in the folder given, as the analog graph sets it up.
  HKEY key = nullptr;
  ComPtr<IStreamBufferConfigure> config;
  ComPtr<IBaseFilter> sink;
  if (RegCreateKeyW(HKEY_CURRENT_USER, kSbeKey, &key) != ERROR_SUCCESS ||
      FAILED(CoCreateInstance(CLSID_StreamBufferConfig, nullptr, CLSCTX_INPROC_SERVER, IID_IStreamBufferConfigure,
                              reinterpret_cast<void**>(&config))) ||
      FAILED(CoCreateInstance(CLSID_StreamBufferSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&sink)))) {
    Say("cannot create the stream-buffer engine");
    return 1;
  }
  ComPtr<IStreamBufferInitialize> configKey = Ask<IStreamBufferInitialize>(config.Get(), IID_IStreamBufferInitialize);
  ComPtr<IStreamBufferInitialize> sinkKey = Ask<IStreamBufferInitialize>(sink.Get(), IID_IStreamBufferInitialize);
  ComPtr<IStreamBufferSink> buffer = Ask<IStreamBufferSink>(sink.Get(), IID_IStreamBufferSink);
  if (!configKey || !sinkKey || !buffer) {
    Say("the stream-buffer engine lacks its interfaces");
    return 1;
  }
  // The key is set before the other settings so that they are stored under it; the sink gets the
  // same key and so works with those values.
  configKey->SetHKEY(key);
  config->SetDirectory(Utf8ToUtf16(folder.string()).c_str());
  // Four to six backing files of 60 s keep up to about 360 s; with `quick`, six files of 5 s keep
  // about 30 s, still more than the 4 s the script seeks back.
  config->SetBackingFileCount(4, 6);
  config->SetBackingFileDuration(options.quick ? 5 : 60);
  sinkKey->SetHKEY(key);
  RegCloseKey(key);

  // ConnectDirect needs both filters in the same graph, so the sink is added before any pin is
  // connected.
  capture->AddFilter(sink.Get(), u"StreamBufferSink");
  ComPtr<IPin> videoPin = MapPin(demux, video, u"Video");
  // PID 0, the default in TimeshiftStream, means no audio; the null pin then passes the check
  // below and the buffer carries video alone.
  ComPtr<IPin> audioPin = audio.pid ? MapPin(demux, audio, u"Audio") : ComPtr<IPin>();
  // Connects `pin` to the first sink input that is still free and tries no other if that fails.
  // The pins are enumerated anew on each call, so the audio call passes over the input that video
  // has taken.
  auto connectToSink = [&](IPin* pin) {
    ComPtr<IEnumPins> pins;
    sink->EnumPins(&pins);
    for (IPin* in = nullptr; pins && pins->Next(1, &in, nullptr) == S_OK;) {
      ComPtr<IPin> held;
      // Attach takes over the reference that Next added, so `held` releases the pin on every way
      // out of the loop body.
      held.Attach(in);
      ComPtr<IPin> peer;
      if (held->ConnectedTo(&peer) == S_OK) continue;
      return capture->ConnectDirect(pin, held.Get(), nullptr) == S_OK;
    }
    return false;
  };
  if (!videoPin || !connectToSink(videoPin.Get()) || (audioPin && !connectToSink(audioPin.Get()))) {
    Say("the demultiplexer's streams do not reach the stream-buffer sink");
    return 1;
  }

  // One stub per start, named by the local time as the graph library names it.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[32];
  // tm_mon counts from 0, hence the +1: month 2, day 7, 14:05:09 gives "0307_140509.ms".
  std::snprintf(name, sizeof name, "%02d%02d_%02d%02d%02d.ms", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  const std::u16string stub = Utf8ToUtf16((folder / name).string());
  // The profile is fixed from the connected inputs, so both connections come before this call and
  // the recorder is created after it.
  if (buffer->LockProfile(stub.c_str()) != S_OK) {
    Say("cannot lock the stream-buffer profile");
    return 1;
  }
  const fs::path recording = folder / "recording.ts";
  ComPtr<IUnknown> recorderObject;
  if (buffer->CreateRecorder(Utf8ToUtf16(recording.string()).c_str(), RECORDING_TYPE_CONTENT, &recorderObject) !=
      S_OK) {
    Say("cannot create the recorder");
    return 1;
  }
  ComPtr<IStreamBufferRecordControl> recorder =
      Ask<IStreamBufferRecordControl>(recorderObject.Get(), IID_IStreamBufferRecordControl);

  ComPtr<ISbeSourceGraph> playback;
  if (FAILED(CoCreateInstance(CLSID_SbeSourceGraphEx, nullptr, CLSCTX_INPROC_SERVER, IID_ISbeSourceGraph,
                              reinterpret_cast<void**>(&playback)))) {
    Say("cannot create the stream-buffer playback object");
    return 1;
  }
  playback.As<IGraphFilterSetting>()->SetVideoRender(3);
  if (capture->Run() != S_OK) {
    Say("the capture graph does not run");
    return 1;
  }
  Play(1000);  // something in the buffer before playing and recording start
  // From the oldest buffered content: a file goes into the buffer faster than it plays, so a start
  // at the newest content would find nothing more to copy.
  REFERENCE_TIME from = -3600 * 10'000'000LL;
  // The unit is 100 ns and a negative start lies in the past: this is 3600 s back, well beyond the
  // 360 s or so that the backing files can hold.
  recorder->Start(&from);
  if (playback->InitializeGraph(stub.c_str()) != 0) {
    Say("the playback object cannot play the buffer");
    // The capture graph is already running here, so this exit stops it before returning.
    capture->Stop();
    return 1;
  }
  ComPtr<IBaseGraph> player = playback.As<IBaseGraph>();
  ComPtr<ITimeshiftControl> timeshift = playback.As<ITimeshiftControl>();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = u"tsplay time-shift";
  RegisterClassExW(&wc);
  const LONG width = 720, height = 576;
  HWND window = CreateWindowExW(0, u"tsplay time-shift", u"tsplay time-shift", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                height, nullptr, nullptr, nullptr, nullptr);
  // The video becomes a child of the tool's window. A WS_POPUP window without a border is all
  // client area, so the rectangle set next fills it.
  player->SetParentWindow(window, TRUE, WS_CHILD | WS_CLIPSIBLINGS);
  player->SetVideoRect(0, 0, width, height);
  player->Run();

  // The script: play, pause, resume behind live, seek back, stop.
  const DWORD second = 1000;
  // The waits add up to 30 + 10 + 5 + 5 = 50 s, or 2 + 3 + 1 + 1 = 7 s with `quick`.
  const DWORD firstPlay = options.quick ? 2 * second : 30 * second;
  const DWORD pause = options.quick ? 3 * second : 10 * second;
  const LONG back = options.quick ? 4 : 30;
  bool open = Play(firstPlay);
  Report(timeshift.Get(), "playing live");
  if (open) {
    timeshift->PauseTimeshift();
    // The capture graph is not paused, so the buffer can go on growing while the read position
    // stands still.
    open = Play(pause);
    Report(timeshift.Get(), "paused");
  }
  if (open) {
    timeshift->ResumeTimeshift();
    open = Play(options.quick ? second : 5 * second);
    Report(timeshift.Get(), "resumed behind live");
  }
  if (open) {
    LONG position = 0;
    timeshift->GetReadPos(&position);
    // Clamped at the start of the buffer: with `back` at 30, position 35 becomes 5, while position
    // 20 becomes 0 instead of -10.
    timeshift->SetReadPos(position > back ? position - back : 0);
    open = Play(options.quick ? second : 5 * second);
    Report(timeshift.Get(), "seeked back");
  }

  // The recorder and the player finish while the capture graph still runs; capture, which feeds
  // them both, stops last.
  recorder->Stop(0);
  player->Stop();
  playback->ReleaseGraph();
  capture->Stop();
  HRESULT status = S_OK;
  BOOL started = FALSE, stopped = FALSE;
  recorder->GetRecordingStatus(&status, &started, &stopped);
  recorder = nullptr;
  recorderObject = nullptr;
  // Escape may have destroyed the window during the script, so the handle is tested first.
  if (IsWindow(window)) DestroyWindow(window);
  if (FAILED(status) || !started) {
    Say("the recording failed");
    return 1;
  }
  std::error_code sizeError;
  // On error file_size returns the largest value, not 0, so `sizeError` is tested as well, and
  // after the call that sets it.
  if (std::filesystem::file_size(recording, sizeError) == 0 || sizeError) {
    Say("the recording is empty");
    return 1;
  }
  std::fprintf(stderr, "tsplay: recorded %s\n", recording.string().c_str());
  return 0;
}
