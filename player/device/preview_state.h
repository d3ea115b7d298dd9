// The live picture of the device's current input, on its analog or digital graph object.
#pragma once

#include "player/device/device_state.h"

namespace KORVAN::DEVICE {

class PreviewState : public TVDeviceState {
 public:
  // The state does not own the graph object; it only starts and closes modes on it.
  explicit PreviewState(IGraphMasterAnalogGraph* analog);
  explicit PreviewState(IGraphMasterDigitalGraph* digital);
  ~PreviewState() override;

  const char16_t* GetClassName() const override { return u"TVDevicePreviewState"; }
  BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) override;
  BOOL ChangeAction(INT action) override;
  HRESULT GetInterface(REFIID iid, void** out) override;

  virtual BOOL SetParentWindow(const HWND* window);
  virtual BOOL SetVideoRect(const RECT* rect);
  virtual BOOL PreviewReserved1(INT) { return 0; }
  virtual BOOL PreviewReserved2(INT) { return 0; }
  virtual BOOL PreviewReserved3(INT, INT) { return 0; }

  BOOL IsEvr(BOOL* active);
  BOOL EvrRepaintVideo();
  BOOL EvrSetFullScreen(BOOL on);
  BOOL EvrGetFullScreen(BOOL* on);
  BOOL EvrSetNonLinerStretch(BOOL on);
  BOOL EvrGetNonLinerStretch(BOOL* on);

 private:
  StateLogger m_logger{u"TVDevicePreviewState"};
  IGraphMasterDigitalGraph* m_pDigital = nullptr;
  IGraphMasterAnalogGraph* m_pAnalog = nullptr;
};

}  // namespace KORVAN::DEVICE
