// The operating states of a tuner device: the base every state shares (its source parameters,
// action and the sound-card mixer lines it changed) and the blank (idle) state.
#pragma once

#include <functional>
#include <memory>

#include "interfaces/graph_master_interfaces.h"
#include "player/base/log_tracker.h"
#include "player/data/object.h"
#include "player/device/comm_params.h"

namespace KORVAN::DEVICE {

enum StateId : INT { kStateBlank = 1, kStatePreview = 2, kStateRecord = 3, kStateTimeShift = 4, kStatePlayBack = 5,
                     kStateDvd = 8 };
enum ActionId : INT { kActionStopped = 0, kActionPaused = 1, kActionRunning = 2 };

class TVDeviceState : public KORVAN::BASE::Object {
 public:
  TVDeviceState() : TVDeviceState(kStateBlank) {}
  explicit TVDeviceState(INT stateId) : m_nStateId(stateId) {}
  // Restores the mixer lines this state changed.
  virtual ~TVDeviceState();
  TVDeviceState(const TVDeviceState&) = delete;
  TVDeviceState& operator=(const TVDeviceState&) = delete;

  virtual void ReservedOperation(INT) {}
  virtual BOOL SetCommParams(const CommParams& params);
  virtual CommParams GetCommParams() const { return m_CommParams; }
  virtual BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) = 0;
  virtual INT GetStateID() const { return m_nStateId; }
  virtual INT GetActionID() const { return m_nActionId; }
  virtual BOOL ChangeAction(INT action) = 0;
  virtual HRESULT GetInterface(REFIID iid, void** out) = 0;
  virtual BOOL GetMute(INT* mute);
  virtual BOOL SetMute(INT mute);
  virtual BOOL CheckRecordTime() { return 0; }
  virtual BOOL CheckSpace(INT megabytes) {
    (void)megabytes;
    return 0;
  }
  virtual void OpenMixerControls(DWORD mixer, BOOL openRecordLine, BOOL unmute);
  virtual void SetVolume(INT value);

  DWORD PlaybackLine() const { return m_hPlaybackLine; }
  DWORD RecordLine() const { return m_hRecordLine; }

 protected:
  // Gets the interface from this state's graph, makes one call and releases it.
  template <class I, class F>
  bool CallInterface(F&& call) {
    I* raw = nullptr;
    if (GetInterface(ComInterfaceTraits<I>::id(), reinterpret_cast<void**>(&raw)) < 0 || !raw) return false;
    const HRESULT hr = call(raw);
    raw->Release();
    return hr >= 0;
  }
  // The five colour values through the live control, unless the source is an HD input.
  void ApplyColorValues();
  void ApplyAspectRatio();
  // Free space through the recording interface, compared in whole mebibytes; 0 when unknown.
  BOOL FreeSpaceAtLeast(INT megabytes);

  CommParams m_CommParams;
  INT m_nStateId;
  INT m_nActionId = kActionStopped;
  DWORD m_hMixer = 0;
  DWORD m_hPlaybackLine = 0;
  DWORD m_hRecordLine = 0;
  INT m_nSavedPlaybackMute = 0;
  INT m_nSavedRecordVolume = 0;
};

class BlankState : public TVDeviceState {
 public:
  BlankState() : TVDeviceState(kStateBlank) {}
  const char16_t* GetClassName() const override { return u"TVDeviceBlankState"; }
  BOOL CreateStateMode(DWORD, INT, INT) override { return 0; }
  BOOL ChangeAction(INT) override { return 1; }
  HRESULT GetInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_FAIL;
  }
  BOOL SetMute(INT mute) override {
    m_nMuteFlag = mute;
    return 1;
  }
  BOOL GetMuteFlag(INT* mute) const {
    *mute = m_nMuteFlag;
    return 1;
  }

 private:
  INT m_nMuteFlag = 0;
};

// The state switch every device class makes: the current state's parameters are kept, the state
// is deleted (its mode ends, the mixer is restored), the new one made by `make` (null for an id
// it does not know) and given the kept parameters. 1 when a state was made.
BOOL SwitchState(std::unique_ptr<TVDeviceState>* current, INT stateId,
                 const std::function<std::unique_ptr<TVDeviceState>(INT)>& make);

// A state's named logger, held for the state's life.
class StateLogger {
 public:
  explicit StateLogger(const char16_t* name) : logger_(KORVAN::LOG::GetLogger(name)) {}
  ~StateLogger() { KORVAN::LOG::ReleaseLogger(logger_); }
  StateLogger(const StateLogger&) = delete;
  StateLogger& operator=(const StateLogger&) = delete;
  KORVAN::LOG::NamedLogger* get() const { return logger_; }

 private:
  KORVAN::LOG::NamedLogger* logger_;
};

}  // namespace KORVAN::DEVICE
