/*
 * Carries the player's calls on one capture card to the COM objects behind the card's current
 * state. The usual path picks an interface of m_pState, makes one call on it, logs the outcome and
 * answers 1 or 0. DeviceCreate gets the filters and device strings from the broker; GetHardwareAPI
 * and PlayNext use them later, so it has to run before them. The state ID decides where a value
 * comes from: time-shift seconds from the time-shift control, playback seconds from the base
 * graph. Picture-in-picture calls reach a preview inside the playback state, while the signal and
 * latency timer calls bypass the state.
 */
#include "player/device/tv_device.h"

#include <cstring>

#include "platform/com/combase.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/win32/debug.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"
#include "player/device/playback_states.h"
#include "player/device/record_states.h"

namespace KORVAN::DEVICE {

using KORVAN::LOG::LogDebug;
using KORVAN::LOG::LogError;

// Keeps its own copy of the card description, so the caller's `card` need not outlive the device.
// The filters are not fetched here: DeviceCreate does that, because it can report a failure
// through its result.
TVDevice::TVDevice(const CardInfo& card)
    : m_pLogger(KORVAN::LOG::GetLogger(u"TVDevice")), m_pCardInfo(std::make_unique<CardInfo>(card)) {
  // Auto-reset and unsignalled at first: one SetEvent lets a single wait through, then the event
  // clears itself.
  m_evEpgStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (m_pLogger) LogDebug(m_pLogger, u"A TV Device be created(%s)!!", m_pCardInfo->GetDeviceName().GetString());
}

// Gives back what the device owns: the card copy, one reference per filter slot, the logger and
// the event. No log line may follow ReleaseLogger.
TVDevice::~TVDevice() {
  if (m_pLogger) LogDebug(m_pLogger, u"~TVDevice");
  m_pCardInfo.reset();
  // Slot 0 goes last, after slots 1 to 4. A slot may be null, for instance when DeviceCreate never
  // ran or failed early.
  for (int i : {1, 2, 3, 4, 0}) {
    if (m_apFilters[i]) m_apFilters[i]->Release();
    m_apFilters[i] = nullptr;
  }
  KORVAN::LOG::ReleaseLogger(m_pLogger);
  if (m_evEpgStop) CloseHandle(m_evEpgStop);
}

// Asks the broker for this card's five filters, device path and display name, and keeps them in
// members. A result of 0 means the broker could not be created or refused the device; filters it
// had already stored then stay in their slots until the destructor releases them.
BOOL TVDevice::DeviceCreate() {
  const CString name = m_pCardInfo->GetName();
  if (m_pLogger) LogDebug(m_pLogger, u"DeviceCreate : %s", name.GetString());
  IGraphMaster* broker = nullptr;
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                       reinterpret_cast<void**>(&broker)) < 0 || !broker) {
    if (m_pLogger)
      LogError(m_pLogger, u"DeviceCreate Failed At CoCreateInstance(CLSID_CorvexaGraphMaster) : %s", name.GetString());
    return 0;
  }
  // The broker numbers its devices from 1.
  const HRESULT hr = broker->GetVideoDeviceFiltersEx(GetDeviceIndex() + 1, &m_apFilters[0], &m_apFilters[1],
                                                     &m_apFilters[2], &m_apFilters[3], &m_apFilters[4], m_szDevicePath,
                                                     128, m_szDisplayName, 128, 0, 0);
  // Released before the result is looked at, so the failing and the succeeding path both drop the
  // broker. The filters hold their own references.
  broker->Release();
  // The broker is given room for 128 characters in each string; forcing the last one to zero keeps
  // a name that fills the buffer terminated.
  m_szDevicePath[127] = m_szDisplayName[127] = 0;
  if (hr < 0) {
    if (m_pLogger)
      LogError(m_pLogger, u"%s(%d) device failed at \"GetVideoDeviceFilters\"", name.GetString(), GetDeviceIndex());
    return 0;
  }
  if (m_pLogger) LogDebug(m_pLogger, u"Builded %d Device", GetDeviceIndex());
  return 1;
}

// Creates the hardware object, starts it on the path, name and filters from DeviceCreate, and
// stores the card's capabilities. The pointer is returned with its reference and not put in
// m_pHardwareAPI here, so the caller has to keep or release it. Null means that some step failed
// and nothing is left to release.
IZelkAPI* TVDevice::GetHardwareAPI() {
  const CString name = m_pCardInfo->GetName();
  if (m_pLogger) LogDebug(m_pLogger, u"GetZelkAPI : %s", name.GetString());
  IZelkAPI* api = nullptr;
  if (CoCreateInstance(CLSID_ZelkAPI, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkAPI, reinterpret_cast<void**>(&api)) < 0 ||
      !api) {
    if (m_pLogger) LogError(m_pLogger, u"Unabled to create ZelkAPI");
    if (api) api->Release();
    return nullptr;
  }
  // The order matters: the `||` chain asks for the capabilities only once HWInitEx has succeeded,
  // and the reply reaches the card info only when both calls did.
  DWORD reply[7] = {};
  if (api->HWInitEx(m_szDevicePath, m_szDisplayName, m_apFilters[0], m_apFilters[1], m_apFilters[2], m_apFilters[3],
                    m_apFilters[4]) < 0 ||
      api->GetCardCaps(reply) < 0) {
    if (m_pLogger) LogError(m_pLogger, u"Unabled to do HWInitEx %s(%d)", name.GetString(), GetDeviceIndex());
    api->Release();
    return nullptr;
  }
  m_pCardInfo->StoreCapabilityReply(reply);
  IZelkAPIExt* ext = nullptr;
  // The extension is optional. An object without it is still returned as usable, and
  // ReleaseHardwareAPI asks for it again rather than relying on a kept pointer.
  if (api->GetExtension(IID_IZelkAPIExt, reinterpret_cast<void**>(&ext)) >= 0 && ext) {
    ext->Start();
    ext->Release();
  }
  return api;
}

// Undoes GetHardwareAPI in reverse: stop the extension, uninitialise the hardware, then drop the
// reference. Clearing the member makes a second call do nothing and lets the signal calls see that
// the object is gone.
void TVDevice::ReleaseHardwareAPI() {
  if (!m_pHardwareAPI) return;
  IZelkAPIExt* ext = nullptr;
  if (m_pHardwareAPI->GetExtension(IID_IZelkAPIExt, reinterpret_cast<void**>(&ext)) >= 0 && ext) {
    ext->Stop();
    ext->Release();
  }
  m_pHardwareAPI->HWUninit();
  m_pHardwareAPI->Release();
  m_pHardwareAPI = nullptr;
}

// The format has four placeholders but only `action` is passed: LogOperation itself supplies the
// leading %s(%d) and the closing result. A format used with it needs that same frame, with the
// passed values matching the placeholders in between.
BOOL TVDevice::ChangeAction(INT action) {
  const BOOL result = m_pState ? m_pState->ChangeAction(action) : 0;
  LogOperation(result, u"Device %s(%d) Change Action To %d(%d)", action);
  return result;
}

namespace {
// Cuts a handle to the INT that the log's %d expects. On a 64-bit build the upper half is lost, so
// the number serves the log and cannot be turned back into a window.
INT HandleValue(HWND window) { return static_cast<INT>(reinterpret_cast<intptr_t>(window)); }
}  // namespace

BOOL TVDevice::SetEventWindow(HWND window) {
  const BOOL result =
      CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->SetNotifyWindow(window, kGraphEventMessage); });
  LogOperation(result, u"Device %s(%d) SetEventWindow To %d(%d)", HandleValue(window));
  return result;
}

BOOL TVDevice::GetNotifyEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2) {
  const BOOL result = CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->GetNotifyEvent(code, param1, param2); });
  LogOperation(result, u"Device %s(%d) GetNotifyEvent %ld:%ld:%ld(%d)", *code, static_cast<LONG>(*param1),
               static_cast<LONG>(*param2));
  return result;
}

// Returns the window itself, not a success flag; it starts as null, which is what the caller gets
// when the graph was not reached.
HWND TVDevice::GetChildWindow() {
  HWND window = nullptr;
  const BOOL result = CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->GetVideoWindow(&window); });
  LogOperation(result, u"Device %s(%d) GetChildWindow %d(%d)", HandleValue(window));
  return window;
}

BOOL TVDevice::SetVideoWindow(HWND window) {
  const BOOL result = CallStateInterface<IBaseGraph>(
      [&](IBaseGraph* p) { return p->SetParentWindow(window, -1, 0x42000000); });
  LogOperation(result, u"Device %s(%d) SetVideoWindow %d(%d)", HandleValue(window));
  return result;
}

// The graph takes the edges, while the log shows position and size: 10, 20, 730, 596 is passed on
// as it stands and logged as 10.20.720.576.
BOOL TVDevice::SetVideoWindowSize(INT left, INT top, INT right, INT bottom) {
  const BOOL result =
      CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->SetVideoRect(left, top, right, bottom); });
  if (result) OutputDebugStringW(u"SetVideoRect Succeeded!!");
  LogOperation(result, u"Device %s(%d) SetVideoWindowSize %d.%d.%d.%d(%d)", left, top, right - left, bottom - top);
  return result;
}

BOOL TVDevice::GetVideoWindowPos(RECT* rect) {
  return CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->GetVideoRect(rect); });
}

// Lists the inputs the card has, in a fixed order, with one entry per connector. A card with two
// composite connectors gives Composite, type 2, index 1 and then index 2. The type numbers are the
// ones GetInputSourceName reads, so a new type has to be added in both places.
std::vector<InputSourceEntry> TVDevice::GetInSources() {
  std::vector<InputSourceEntry> list;
  const CardInfo& c = *m_pCardInfo;
  auto add = [&](BOOL present, const char16_t* name, INT type, INT count) {
    if (!present) return;
    // Indexes count from 1. An input that is present but reports no connectors adds no entry.
    for (INT i = 1; i <= count; ++i) list.push_back({CString(name), type, i});
  };
  add(c.HasAnalogTV(), u"Analog TV", 1, 1);
  add(c.HasDVBT(), u"DVB-T", 5, 1);
  add(c.HasDVBS(), u"DVB-S", 6, 1);
  add(c.HasDVBC(), u"DVB-C", 7, 1);
  add(c.HasATSC(), u"ATSC", 8, 1);
  add(c.HasDMBTH(), u"DMB-TH", 10, 1);
  add(c.HasComposite(), u"Composite", 2, c.GetConnectorCount(kConnectorComposite));
  add(c.HasSVideo(), u"S-Video", 3, c.GetConnectorCount(kConnectorSVideo));
  add(c.HasComponent(), u"Component", 11, c.GetConnectorCount(kConnectorComponent));
  add(c.HasHDMI(), u"HDMI", 12, c.GetConnectorCount(kConnectorHdmi));
  add(c.HasFMRadio(), u"FM Radio", 4, 1);
  add(c.HasDSub(), u"D-Sub", 13, c.GetConnectorCount(kConnectorDSub));
  if (m_pLogger) LogDebug(m_pLogger, u"Device %s(%d) GetInSources", c.GetName().GetString(), GetDeviceIndex());
  return list;
}

// Knows types 1 to 8 only, so a component input (11) comes back as the unknown text here though
// GetInputSourceName names it. The string is static and must not be freed.
const char16_t* TVDevice::GetInputTypeName(INT type) {
  static constexpr const char16_t* kNames[] = {u"Analog TV", u"Composite", u"S-Video", u"FM Radio",
                                               u"DVB-T",     u"DVB-S",     u"DVB-C",   u"ATSC"};
  return type >= 1 && type <= 8 ? kNames[type - 1] : u"Unknow";
}

// The table is indexed by type minus 1, so its order is fixed by the type numbers: 5 reads
// kNames[4], DVB-T. A name inserted in the middle would shift every later type.
const char16_t* TVDevice::GetInputSourceName(INT type) {
  static constexpr const char16_t* kNames[] = {u"Analog TV", u"Composite", u"S-Video", u"FM Radio", u"DVB-T",
                                               u"DVB-S",     u"DVB-C",     u"ATSC",    u"ATSC QAM", u"DMBTH",
                                               u"Component", u"HDMI",      u"D-Sub"};
  return type >= 1 && type <= 13 ? kNames[type - 1] : u"Unknow";
}

// ---- the table's operations ----

#define CORVEXA_DEVICE_LOG_VALUES(...) __VA_OPT__(, ) __VA_ARGS__
// Builds one method from one table row. `call` is an expression that uses the interface pointer
// under the name `p`, and it runs only in the states the row allows; elsewhere the result stays 0.
// `values` is a parenthesised list, and __VA_OPT__ adds the comma before it only when it is not
// empty. A null `format` leaves the call out of the log.
#define CORVEXA_DEVICE_DEFINE_CALL(name, params, Interface, states, call, format, values)                  \
  BOOL TVDevice::name params {                                                                            \
    BOOL result = 0;                                                                                      \
    if (InStates(states)) result = CallStateInterface<Interface>([&](Interface* p) { return call; });    \
    if (format) LogOperation(result, format CORVEXA_DEVICE_LOG_VALUES values);                            \
    return result;                                                                                        \
  }
// Both tables expand here into method definitions, so an operation is added as a row in its table
// and needs no body in this file.
CORVEXA_DEVICE_STATE_CALLS(CORVEXA_DEVICE_DEFINE_CALL)
CORVEXA_DEVICE_QUALITY_CALLS(CORVEXA_DEVICE_DEFINE_CALL)
#undef CORVEXA_DEVICE_DEFINE_CALL
#undef CORVEXA_DEVICE_LOG_VALUES

BOOL TVDevice::GetDVBSubtitlePage(INT index, CString* language) {
  // Zero-filled, so a name that uses all ten bytes still ends properly, and a failed call logs an
  // empty name instead of stray bytes.
  char bytes[11] = {};  // ten bytes and the terminator the graph need not write
  BOOL result = 0;
  if (InStates(kLiveStates))
    result = CallStateInterface<IDVBSubtitleControl>([&](IDVBSubtitleControl* p) {
      return p->GetDVBSubtitlePage(static_cast<ULONG>(index), reinterpret_cast<BYTE*>(bytes));
    });
  // Written on success only, and `language` may be null when the caller just wants to know whether
  // the page exists.
  if (result && language) *language = CString(Utf8ToUtf16(bytes).c_str());
  LogOperation(result, u"Device %s(%d) GetDVBSubtitlePage %d-%s(%d)", index, Utf8ToUtf16(bytes).c_str());
  return result;
}

// Teletext is asked for in any state, unlike the MHEG and closed caption controls below, which
// exist for the preview state alone. Null means the control is not to be had now, and the log
// records that as a failure.
ITeletextControl* TVDevice::GetTeletextCtrl() {
  ITeletextControl* control = StateInterface<ITeletextControl>(kAnyState);
  LogOperation(control != nullptr, u"Device %s(%d) GetTeletextCtrl");
  return control;
}

IMHEGControl* TVDevice::GetMHEG5Ctrl() {
  IMHEGControl* control = StateInterface<IMHEGControl>(StateMask(kStatePreview));
  LogOperation(control != nullptr, u"Device %s(%d) GetMHEG5Ctrl");
  return control;
}

IClosedCaptionControl* TVDevice::GetClosedCaptionCtrl() {
  IClosedCaptionControl* control = StateInterface<IClosedCaptionControl>(StateMask(kStatePreview));
  LogOperation(control != nullptr, u"Device %s(%d) GetClosedCaptionCtrl");
  return control;
}

// ---- picture settings kept in the state's parameters ----

BOOL TVDevice::SetAspectRatioMode(INT mode) {
  const BOOL result = CallStateInterface<ILiveControl>([&](ILiveControl* p) { return p->SetAspectRatioMode(mode); });
  // The stored parameters change only after the graph has accepted the mode, so they keep
  // describing what is in force. GetCommParams is copied, altered and set back as a whole, which
  // leaves the other settings as they were.
  if (result) {
    CommParams params = m_pState->GetCommParams();
    params.m_nAspectRatioMode = mode;
    m_pState->SetCommParams(params);
  }
  LogOperation(result, u"Device %s(%d) SetAspectRatioMode %d(%d)", mode);
  return result;
}

BOOL TVDevice::SetColorControlValues(INT property, INT value, INT flags) {
  const BOOL result =
      CallStateInterface<ILiveControl>([&](ILiveControl* p) { return p->SetColorControlValues(property, value, flags); });
  // Five values are kept, for properties 0 to 4. Another property still goes to the graph and its
  // result is returned, but it is not remembered; the check also keeps the index inside the array.
  if (result && property >= 0 && property < 5) {
    CommParams params = m_pState->GetCommParams();
    params.m_anColorValues[static_cast<size_t>(property)] = value;
    m_pState->SetCommParams(params);
  }
  LogOperation(result, u"Device %s(%d) SetColorControlValues %ld.%ld.%ld(%d)", property, value, flags);
  return result;
}

// Enlarges a 16:9 picture until its middle 4:3 part spans the window's width, or puts the default
// placement back when `on` is 0. A source of another shape gives 0 in both cases.
BOOL TVDevice::ZoomTo43(BOOL on) {
  if (!m_pState) return 0;
  ComPtr<IBaseVideoCtrl> video;
  if (m_pState->GetInterface(IID_IBaseVideoCtrl, reinterpret_cast<void**>(&video)) < 0 || !video) return 0;
  RECT source{};
  // A source that is not 16:9 is left alone; one whose size cannot be read counts as 16:9.
  if (video->GetSourcePosition(&source) >= 0) {
    const LONG width = source.right - source.left, height = source.bottom - source.top;
    // Whole-number division leaves some slack: 1920x1080 gives 120 and 120, and 1366x768 gives 85
    // and 85, so both pass. 720x576 gives 45 and 64 and is refused.
    if (width / 16 != height / 9) return 0;
  }
  if (!on) return video->SetDefaultDestPosition() >= 0 ? 1 : 0;
  ComPtr<IBaseGraph> graph;
  RECT window{};
  if (m_pState->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) < 0 || !graph ||
      graph->GetVideoRect(&window) < 0)
    return 0;
  const LONG W = window.right - window.left, H = window.bottom - window.top;
  // `h` is the height at which the window's width is 4:3, `w` the 16:9 width for that height. A
  // 1600x1200 window gives h 1200 and w 2133. Multiplying before dividing keeps the rounding loss
  // below one pixel per step.
  const LONG h = W * 3 / 4, w = h * 16 / 9;
  // Centred across, aligned to the bottom edge. For 1600x1200, left is -266 and top 0, so both
  // sides are cut. A 1600x900 window also gets h 1200, hence top -300: the excess height is lost
  // at the top only.
  const LONG left = (W - w) / 2, top = H - h;
  return video->SetDestPosition(left, top, left + w, H) >= 0 ? 1 : 0;
}

// Plain width over height of the source rectangle: 720x576 gives 1.25. `ratio` is left untouched
// when the call fails.
BOOL TVDevice::GetSourceAspectRatio(float* ratio) {
  RECT r{};
  const BOOL result = CallStateInterface<IBaseVideoCtrl>([&](IBaseVideoCtrl* p) { return p->GetSourcePosition(&r); });
  if (result) {
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    *ratio = height == 0 ? 0.0f : static_cast<float>(width) / static_cast<float>(height);  // no picture yet
  }
  return result;
}

BOOL TVDevice::GetSourcePosition(RECT* rect) {
  *rect = RECT{};
  return CallStateInterface<IBaseVideoCtrl>([&](IBaseVideoCtrl* p) { return p->GetSourcePosition(rect); });
}

// ---- snapshots ----

BOOL TVDevice::CanCaptureImage(INT* can) {
  const BOOL result =
      CallStateInterface<ILiveControl>([&](ILiveControl* p) { return p->CanCaptureImage(reinterpret_cast<LONG*>(can)); });
  // A graph that says yes while paused or stopped is overruled, yet the result stays 1 because the
  // question itself was answered.
  if (result && *can && m_pState->GetActionID() != kActionRunning) *can = 0;  // only a running picture
  LogOperation(result, u"Device %s(%d) CanCaptureImage %d(%d)", *can);
  return result;
}

BOOL TVDevice::CaptureImage(BYTE** image) {
  INT can = 0;
  BOOL result = 0;
  if (CanCaptureImage(&can) && can) {
    ILiveControl* live = nullptr;
    // m_pState needs no check: CanCaptureImage has just succeeded through it. Both calls here must
    // return exactly S_OK; another success code counts as no image.
    if (m_pState->GetInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)) == S_OK && live) {
      result = live->CaptureImage(image) == S_OK;
      live->Release();
    }
  }
  LogOperation(result, u"Device %s(%d) CaptureImage (%d)");
  return result;
}

BOOL TVDevice::CaptureImage2File(const CString& path) {
  INT can = 0;
  BOOL result = 0;
  if (CanCaptureImage(&can) && can) {
    // The narrow path holds 259 bytes: a longer one is refused, never cut to another file's name.
    const std::string narrow = Utf16ToUtf8(path.GetString());
    // The limit counts UTF-8 bytes, not characters: 130 two-byte letters make 260 bytes and are
    // refused. The refusal logs its own error, and the common log line below still follows with
    // result 0.
    if (narrow.size() > 259) {
      if (m_pLogger) LogError(m_pLogger, u"Device %s(%d) CaptureImage2File path too long: %s",
                              m_pCardInfo->GetName().GetString(), GetDeviceIndex(), path.GetString());
    } else {
      result = CallStateInterface<ILiveControl>([&](ILiveControl* p) { return p->CaptureImage2File(narrow.c_str()); });
    }
  }
  LogOperation(result, u"Device %s(%d) CaptureImage2File %s(%d)", path.GetString());
  return result;
}

// ---- duration and position ----

BOOL TVDevice::GetDuration(double* seconds) {
  BOOL result = 0;
  if (m_pState && m_pState->GetStateID() == kStateTimeShift) {
    LONG total = 0;
    result = CallStateInterface<ITimeshiftControl>([&](ITimeshiftControl* p) { return p->GetTotalBufferTime(&total); });
    // Going through uint32_t keeps a count with its top bit set positive instead of turning it
    // into a negative time.
    if (result) *seconds = static_cast<double>(static_cast<uint32_t>(total));
  } else {
    result = CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->GetDuration(seconds); });
  }
  LogOperation(result, u"Device %s(%d) GetDuration %f(%d)", *seconds);
  return result;
}

// Means different things by state: the place in the file for playback, the read position for
// time-shift, and for a recording either the time elapsed or the time left. In a state outside
// these three it answers 0 and leaves `seconds` alone.
BOOL TVDevice::GetCurrentPosition(double* seconds) {
  BOOL result = 0;
  const INT state = GetCurrentStateID();
  if (state == kStateRecord || state == kStatePlayBack) {
    result = CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->GetCurrentPosition(seconds); });
    if (result && state == kStateRecord) {
      const INT minutes = static_cast<RecordState*>(m_pState.get())->GetScheduleDuration();
      // With a 30-minute schedule and 120 seconds recorded this gives 1800 - 120 = 1680. Without a
      // schedule the elapsed 120 is returned.
      if (minutes > 0) *seconds = minutes * 60.0 - *seconds;  // the seconds left
    }
  } else if (state == kStateTimeShift) {
    LONG position = 0;
    result = CallStateInterface<ITimeshiftControl>([&](ITimeshiftControl* p) { return p->GetReadPos(&position); });
    if (result) *seconds = static_cast<double>(static_cast<uint32_t>(position));
  }
  LogOperation(result, u"Device %s(%d) GetCurrentPosition %f(%d)", *seconds);
  return result;
}

BOOL TVDevice::SetCurrentPosition(double seconds) {
  BOOL result = 0;
  // The time-shift control takes whole seconds, so the fraction is dropped: 7.9 seeks to 7. The
  // base graph gets the value unrounded.
  if (GetCurrentStateID() == kStateTimeShift)
    result = CallStateInterface<ITimeshiftControl>(
        [&](ITimeshiftControl* p) { return p->SetReadPos(static_cast<LONG>(seconds)); });
  else
    result = CallStateInterface<IBaseGraph>([&](IBaseGraph* p) { return p->SetCurrentPosition(seconds); });
  LogOperation(result, u"Device %s(%d) SetCurrentPosition %f(%d)", seconds);
  return result;
}

// ---- file playback and recording ----

PlayBackState* TVDevice::PlaybackState() const {
  // The state ID is what makes the cast valid, so playback-only methods should get their pointer
  // from here and treat null as "not in playback".
  return GetCurrentStateID() == kStatePlayBack ? static_cast<PlayBackState*>(m_pState.get()) : nullptr;
}

// Null has two causes, a state other than playback or a playback state without an inner preview;
// the picture-in-picture methods treat both as a plain failure.
PreviewState* TVDevice::InnerPreview() const {
  PlayBackState* playback = PlaybackState();
  return playback ? playback->InnerPreview() : nullptr;
}

// Shared by the playback getters, which differ only in the member function to read. A result of 1
// says that the device is in playback and `out` was filled, whatever the value; outside playback
// `out` keeps the caller's value, which is then logged.
BOOL TVDevice::ReadPlaybackValue(INT (PlayBackState::*read)() const, INT* out, const char16_t* format) {
  BOOL result = 0;
  if (PlayBackState* playback = PlaybackState()) {
    *out = (playback->*read)();
    result = 1;
  }
  LogOperation(result, format, *out);
  return result;
}

BOOL TVDevice::IsEndofPlayCounter(INT* end) {
  return ReadPlaybackValue(&PlayBackState::IsEndofPlayCounter, end, u"Device %s(%d) IsEndofPlayCounter %d(%d)");
}

BOOL TVDevice::PlayNext(INT direct) {
  PlayBackState* playback = PlaybackState();
  // The state gets the device's own filter array and keeps no claim to it through this call: the
  // references are still released by the destructor.
  const BOOL result = playback ? playback->PlayNext(m_apFilters, direct) : 0;
  LogOperation(result, u"Device %s(%d) PlayNext %d(%d)", direct);
  return result;
}

BOOL TVDevice::EnableAC3Support(BOOL on) {
  PlayBackState* playback = PlaybackState();
  return playback ? playback->SetAC3Output(on) : 0;
}

BOOL TVDevice::GetTotalFileNums(INT* count) {
  return ReadPlaybackValue(&PlayBackState::GetTotalFileNums, count, u"Device %s(%d) GetTotalFileNums %d(%d)");
}

BOOL TVDevice::GetCurrentFileNum(INT* number) {
  return ReadPlaybackValue(&PlayBackState::GetCurrentFileNum, number, u"Device %s(%d) GetCurrentFileNum %d(%d)");
}

BOOL TVDevice::GetFileName(CString* name) {
  BOOL result = 0;
  switch (GetCurrentStateID()) {
    case kStateRecord: {
      WCHAR wide[260] = {};
      // The wide interface is asked first because it needs no conversion; the narrow one is the
      // fallback when the object lacks it or refuses. Both buffers hold 260 units, and the last is
      // set to zero so that a name of full length stays terminated.
      result = CallStateInterface<IRecordControl2>([&](IRecordControl2* p) { return p->GetRecordFileNameW(wide, 260); });
      if (result) {
        wide[259] = 0;
        *name = wide;
      } else {
        char narrow[260] = {};
        result = CallStateInterface<IRecordControl>([&](IRecordControl* p) { return p->GetRecordFileName(narrow, 260); });
        if (result) {
          narrow[259] = 0;
          *name = CString(narrow);
        }
      }
      break;
    }
    case kStateTimeShift:
      *name = CString(static_cast<TimeShiftState*>(m_pState.get())->GetTimeShiftFileName().c_str());
      break;
    case kStatePlayBack:
      *name = CString(PlaybackState()->GetFileName().c_str());
      break;
    default:
      break;
  }
  LogOperation(result, u"Device %s(%d) GetFileName %s(%d)", name->GetString());
  return result;
}

BOOL TVDevice::CheckRecordTime() {
  const BOOL result = GetCurrentStateID() == kStateRecord ? m_pState->CheckRecordTime() : 0;
  LogOperation(result, u"Device %s(%d) CheckRecordTime (%d)");
  return result;
}

BOOL TVDevice::CheckSpace(INT megabytes) {
  const BOOL result = m_pState ? m_pState->CheckSpace(megabytes) : 0;
  LogOperation(result, u"Device %s(%d) CheckSpace %d(%d)", megabytes);
  return result;
}

// ---- picture-in-picture of the playback state ----

HWND TVDevice::GetPIPVideoWindow() {
  PreviewState* inner = InnerPreview();
  HWND window = nullptr;
  if (inner) {
    ComPtr<IBaseGraph> graph;
    // The window handle is not a counted reference, so it can be returned after the ComPtr has let
    // the graph go.
    if (inner->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) >= 0 && graph) graph->GetVideoWindow(&window);
  }
  return window;
}

BOOL TVDevice::ClosePIPPreview() {
  PlayBackState* playback = PlaybackState();
  // Closing goes to the playback state rather than to the inner preview, because that state is
  // where InnerPreview gets the pointer. A PreviewState pointer fetched earlier should not be used
  // afterwards.
  return playback ? playback->CloseInnerPreview() : 0;
}
BOOL TVDevice::SetPIPVideoWindow(HWND window) {
  PreviewState* inner = InnerPreview();
  // The address of the parameter is passed, which is valid only during this call.
  return inner ? inner->SetParentWindow(&window) : 0;
}
BOOL TVDevice::ResizePIPVideoWindow(INT left, INT top, INT right, INT bottom) {
  PreviewState* inner = InnerPreview();
  const RECT r{left, top, right, bottom};
  return inner ? inner->SetVideoRect(&r) : 0;
}
BOOL TVDevice::GetPIPMute(INT* mute) {
  PreviewState* inner = InnerPreview();
  return inner ? inner->GetMute(mute) : 0;
}
BOOL TVDevice::SetPIPMute(INT mute) {
  PreviewState* inner = InnerPreview();
  return inner ? inner->SetMute(mute) : 0;
}
INT TVDevice::GetPIPAction() {
  PreviewState* inner = InnerPreview();
  return inner ? inner->GetActionID() : 0;
}
BOOL TVDevice::SetPIPAction(INT action) {
  PreviewState* inner = InnerPreview();
  return inner ? inner->ChangeAction(action) : 0;
}

// The picture-in-picture counterpart of the state macro above: the interface comes from the inner
// preview, there is no state mask beyond that, and nothing is logged. `call` again uses the name
// `p`, and the reference is released before the result is turned into 1 or 0.
#define CORVEXA_DEVICE_DEFINE_PIP(name, params, Interface, call)                                        \
  BOOL TVDevice::name params {                                                                         \
    PreviewState* inner = InnerPreview();                                                              \
    Interface* p = nullptr;                                                                            \
    if (!inner || inner->GetInterface(ComInterfaceTraits<Interface>::id(), reinterpret_cast<void**>(&p)) < 0 || !p) \
      return 0;                                                                                        \
    const HRESULT hr = call;                                                                           \
    p->Release();                                                                                      \
    return hr >= 0 ? 1 : 0;                                                                            \
  }
CORVEXA_DEVICE_PIP_CALLS(CORVEXA_DEVICE_DEFINE_PIP)
#undef CORVEXA_DEVICE_DEFINE_PIP

// ---- the hardware-interface object's signal extension ----

BOOL TVDevice::CallSignal(HRESULT (IZelkSignal::*operation)(INT), INT value, bool withValue) {
  if (!m_pHardwareAPI) return 0;
  IZelkSignal* signal = nullptr;
  if (m_pHardwareAPI->GetExtension(IID_IZelkSignal, reinterpret_cast<void**>(&signal)) < 0 || !signal) return 0;
  HRESULT hr = E_FAIL;
  if (withValue) hr = (signal->*operation)(value);
  signal->Release();
  return hr >= 0 ? 1 : 0;
}

BOOL TVDevice::SetSignalStatusA(INT value) { return CallSignal(&IZelkSignal::SetSignalStatusA, value, true); }
BOOL TVDevice::SetSignalStatusB(INT value) { return CallSignal(&IZelkSignal::SetSignalStatusB, value, true); }
// Fetches the interface itself, as SignalReset does, because CallSignal takes only operations with
// an INT parameter.
BOOL TVDevice::SignalCheck() {
  if (!m_pHardwareAPI) return 0;
  IZelkSignal* signal = nullptr;
  if (m_pHardwareAPI->GetExtension(IID_IZelkSignal, reinterpret_cast<void**>(&signal)) < 0 || !signal) return 0;
  const HRESULT hr = signal->SignalCheck();
  signal->Release();
  return hr >= 0 ? 1 : 0;
}
BOOL TVDevice::SignalReset() {
  if (!m_pHardwareAPI) return 0;
  IZelkSignal* signal = nullptr;
  if (m_pHardwareAPI->GetExtension(IID_IZelkSignal, reinterpret_cast<void**>(&signal)) < 0 || !signal) return 0;
  const HRESULT hr = signal->SignalReset();
  signal->Release();
  return hr >= 0 ? 1 : 0;
}

// ---- latency timer ----

template <class F>
BOOL TVDevice::WithLatencyTimer(F&& call) {
  ILatencyTimer* timer = nullptr;
  if (CoCreateInstance(CLSID_LatencyTimer, nullptr, CLSCTX_ALL, IID_ILatencyTimer, reinterpret_cast<void**>(&timer)) < 0 ||
      !timer)
    return 0;
  BOOL result = 0;
  if (timer->OpenDevice(m_pCardInfo->GetDisplayName().GetString()) >= 0) {
    result = call(timer) >= 0 ? 1 : 0;
    timer->CloseDevice();
  }
  timer->Release();
  return result;
}

BOOL TVDevice::IsSupportLatencyTimer() {
  const BOOL result = WithLatencyTimer([](ILatencyTimer* t) { return t->IsSupported(); });
  LogOperation(result, u"Device %s(%d) IsSupportLatencyTimer %s(%d)", m_pCardInfo->GetDisplayName().GetString());
  return result;
}
BOOL TVDevice::GetLatencyTimer(INT* value) {
  const BOOL result = WithLatencyTimer([&](ILatencyTimer* t) { return t->GetLatency(value); });
  LogOperation(result, u"Device %s(%d) GetLatencyTimer %d(%d)", *value);
  return result;
}
BOOL TVDevice::SetLatencyTimer(INT value) {
  const BOOL result = WithLatencyTimer([&](ILatencyTimer* t) { return t->SetLatency(value); });
  LogOperation(result, u"Device %s(%d) SetLatencyTimer %d(%d)", value);
  return result;
}

}  // namespace KORVAN::DEVICE
