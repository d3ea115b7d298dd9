// The abstract tuner device: its card descriptor copy, the broker's filters, the card's
// hardware-interface object, the current state, and the operations every device answers through
// that state's graph (generated from device_operations.h).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "interfaces/device_api_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "interfaces/graph_option_interfaces.h"
#include "interfaces/guide_records.h"
#include "interfaces/ca_module_interfaces.h"
#include "interfaces/satellite_interfaces.h"
#include "interfaces/sub_program_records.h"
#include "player/base/log_tracker.h"
#include "player/data/object.h"
#include "player/data/program_info.h"
#include "player/device/card_info.h"
#include "player/device/device_arguments.h"
#include "player/device/device_operations.h"
#include "player/device/device_state.h"

class CEpgEntry;

namespace KORVAN::DEVICE {

class PlayBackState;
class PreviewState;

struct InputSourceEntry {
  CString name;
  INT type = 0;
  INT index = 0;  // of that type on the device, from 1
  bool operator==(const InputSourceEntry&) const = default;
};

using EpgCallback = void (*)(CEpgEntry* entry, void* context);
using KORVAN::PROGRAM::BaseProgramInfo;
using RatingPairs = std::vector<std::pair<INT, INT>>;

// The graph-event message a device registers with its graph for the video window.
inline constexpr UINT kGraphEventMessage = 1559;

class TVDevice : public KORVAN::BASE::Object {
 public:
  // Copies the descriptor; a copy that cannot be made fails the construction (the factory
  // skips the card) rather than leaving a device that reads a null descriptor.
  explicit TVDevice(const CardInfo& card);
  virtual ~TVDevice();
  TVDevice(const TVDevice&) = delete;
  TVDevice& operator=(const TVDevice&) = delete;

  const char16_t* GetClassName() const override { return u"TVDevice"; }
  virtual BOOL DeviceCreate();
  virtual BOOL DeviceInitial(BOOL first) = 0;
  virtual BOOL DeviceUninitial() = 0;
  virtual BOOL DiffersFrom(const TVDevice& other) const { return m_pCardInfo.get() != other.m_pCardInfo.get(); }
  virtual BOOL IsSameDevice(const TVDevice& other) const { return this == &other; }
  virtual INT GetDeviceIndex() const { return m_pCardInfo->GetIndex(); }
  virtual CString GetDeviceName() const { return m_pCardInfo->GetDeviceName(); }
  virtual CString GetDeviceDisplayName() const { return m_pCardInfo->GetDisplayName(); }
  virtual TVDeviceState* GetCurrentState() const { return m_pState.get(); }
  virtual INT GetCurrentStateID() const { return m_pState ? m_pState->GetStateID() : 0; }
  virtual BOOL GetCardInfo(CardInfo* out) const {
    *out = *m_pCardInfo;
    return 1;
  }
  virtual BOOL ChangeState2(INT stateId) = 0;
  virtual BOOL ChangeAction(INT action);
  virtual std::vector<InputSourceEntry> GetInSources();

  virtual BOOL SetEventWindow(HWND window);
  virtual BOOL GetNotifyEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2);
  virtual HWND GetChildWindow();
  virtual HWND GetPIPVideoWindow();
  virtual BOOL SetVideoWindow(HWND window);
  virtual BOOL SetVideoWindowSize(INT left, INT top, INT right, INT bottom);
  virtual BOOL GetVideoWindowPos(RECT* rect);

  // Playback state's picture-in-picture window.
  virtual BOOL ClosePIPPreview();
  virtual BOOL SetPIPVideoWindow(HWND window);
  virtual BOOL ResizePIPVideoWindow(INT left, INT top, INT right, INT bottom);
  virtual BOOL GetPIPMute(INT* mute);
  virtual BOOL SetPIPMute(INT mute);
  virtual INT GetPIPAction();
  virtual BOOL SetPIPAction(INT action);
#define CORVEXA_DEVICE_DECLARE_PIP(name, params, Interface, call) virtual BOOL name params;
  CORVEXA_DEVICE_PIP_CALLS(CORVEXA_DEVICE_DECLARE_PIP)
#undef CORVEXA_DEVICE_DECLARE_PIP

  virtual BOOL SetAspectRatioMode(INT mode);
  virtual BOOL SetColorControlValues(INT property, INT value, INT flags);
  virtual BOOL GetStateMute(INT* mute) { return m_pState ? m_pState->GetMute(mute) : 0; }
  virtual BOOL SetStateMute(INT mute) { return m_pState ? m_pState->SetMute(mute) : 0; }
  virtual BOOL ZoomTo43(BOOL on);
  virtual BOOL GetSourceAspectRatio(float* ratio);
  virtual BOOL GetSourcePosition(RECT* rect);
  virtual BOOL CanCaptureImage(INT* can);
  virtual BOOL CaptureImage(BYTE** image);
  virtual BOOL CaptureImage2File(const CString& path);
  virtual BOOL GetDuration(double* seconds);
  virtual BOOL GetCurrentPosition(double* seconds);
  virtual BOOL SetCurrentPosition(double seconds);
  virtual BOOL IsEndofPlayCounter(INT* end);
  virtual BOOL PlayNext(INT direct);
  // The playback graph's AC-3 switch; 0 outside the playback state.
  virtual BOOL EnableAC3Support(BOOL on);
  virtual BOOL GetFileName(CString* name);
  virtual BOOL GetTotalFileNums(INT* count);
  virtual BOOL GetCurrentFileNum(INT* number);
  virtual BOOL CheckRecordTime();
  virtual BOOL CheckSpace(INT megabytes);
  virtual BOOL SetSignalStatusA(INT value);
  virtual BOOL SetSignalStatusB(INT value);
  virtual BOOL SignalCheck();
  virtual BOOL SignalReset();

#define CORVEXA_DEVICE_DECLARE_CALL(name, params, Interface, states, call, format, values) virtual BOOL name params;
  CORVEXA_DEVICE_STATE_CALLS(CORVEXA_DEVICE_DECLARE_CALL)
#undef CORVEXA_DEVICE_DECLARE_CALL
  // Page `index`'s language (up to 10 bytes) as text.
  virtual BOOL GetDVBSubtitlePage(INT index, CString* language);
  // The interface itself, referenced for the caller; null when the state does not hand it out.
  virtual ITeletextControl* GetTeletextCtrl();
  virtual IMHEGControl* GetMHEG5Ctrl();
  virtual IClosedCaptionControl* GetClosedCaptionCtrl();
#define CORVEXA_DEVICE_DECLARE_ZERO(name, params) \
  virtual BOOL name params { return 0; }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  CORVEXA_DEVICE_ZERO_OPERATIONS(CORVEXA_DEVICE_DECLARE_ZERO)
  CORVEXA_DEVICE_CLASS_OPERATIONS(CORVEXA_DEVICE_DECLARE_ZERO)
#pragma GCC diagnostic pop
#undef CORVEXA_DEVICE_DECLARE_ZERO

  // Non-virtual.
  IZelkAPI* GetHardwareAPI();
  void ReleaseHardwareAPI();
  void SetEpgCallback(EpgCallback callback, void* context) {
    m_pfnEpgCallback = callback;
    m_pEpgContext = context;
  }
#define CORVEXA_DEVICE_DECLARE_QUALITY(name, params, Interface, states, call, format, values) BOOL name params;
  CORVEXA_DEVICE_QUALITY_CALLS(CORVEXA_DEVICE_DECLARE_QUALITY)
#undef CORVEXA_DEVICE_DECLARE_QUALITY
  BOOL IsSupportLatencyTimer();
  BOOL GetLatencyTimer(INT* value);
  BOOL SetLatencyTimer(INT value);
  static const char16_t* GetInputTypeName(INT type);
  static const char16_t* GetInputSourceName(INT type);

 protected:
  static constexpr DWORD kAnyState = 0xFFFFFFFFu;
  static constexpr DWORD StateMask(INT id) { return 1u << id; }
  // Preview, record and time-shift: the states with a live program.
  static constexpr DWORD kLiveStates = (1u << kStatePreview) | (1u << kStateRecord) | (1u << kStateTimeShift);
  // The state's interface itself, referenced, in the states of `mask`; null otherwise.
  template <class I>
  I* StateInterface(DWORD mask) {
    I* raw = nullptr;
    if (!InStates(mask) || m_pState->GetInterface(ComInterfaceTraits<I>::id(), reinterpret_cast<void**>(&raw)) < 0)
      return nullptr;
    return raw;
  }
  bool InStates(DWORD mask) const { return m_pState && (mask & StateMask(m_pState->GetStateID())); }
  // The state-interface call: the interface from the current state, one call, released.
  template <class I, class F>
  BOOL CallStateInterface(F&& call) {
    if (!m_pState) return 0;
    I* raw = nullptr;
    if (m_pState->GetInterface(ComInterfaceTraits<I>::id(), reinterpret_cast<void**>(&raw)) < 0 || !raw) return 0;
    const HRESULT hr = call(raw);
    raw->Release();
    return hr >= 0 ? 1 : 0;
  }
  // One debug line "Device <name>(<index>) ..." with the result last; nothing when logging is off.
  template <class... Values>
  void LogOperation(BOOL result, const char16_t* format, Values... values) const {
    if (!m_pLogger || !format) return;
    KORVAN::LOG::LogDebug(m_pLogger, format, m_pCardInfo->GetName().GetString(), GetDeviceIndex(), values..., result);
  }
  PlayBackState* PlaybackState() const;
  // One value of the playback state into *out (left alone without one), logged with `format`.
  BOOL ReadPlaybackValue(INT (PlayBackState::*read)() const, INT* out, const char16_t* format);
  PreviewState* InnerPreview() const;
  BOOL CallSignal(HRESULT (IZelkSignal::*operation)(INT), INT value, bool withValue);
  template <class F>
  BOOL WithLatencyTimer(F&& call);

  KORVAN::LOG::NamedLogger* m_pLogger = nullptr;
  IBaseFilter* m_apFilters[5] = {};
  char m_szDevicePath[128] = {};
  char m_szDisplayName[128] = {};
  std::unique_ptr<CardInfo> m_pCardInfo;
  IZelkAPI* m_pHardwareAPI = nullptr;
  std::unique_ptr<TVDeviceState> m_pState;
  EpgCallback m_pfnEpgCallback = nullptr;
  HANDLE m_evEpgStop = nullptr;
  void* m_pEpgContext = nullptr;
  BYTE m_bFirstInit = 1;
  HANDLE m_hEpgThread = nullptr;
  INT m_bEpgRun = 0;
  INT m_bEpgEnded = 0;

};

}  // namespace KORVAN::DEVICE
