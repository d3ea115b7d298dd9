// Playing recorded files from a list in the broker's playback graph (with the device's live
// picture in a picture-in-picture window beside it), and playing a disc in its DVD graph.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/device/preview_state.h"

namespace KORVAN::DEVICE {

class PlayBackState : public TVDeviceState {
 public:
  // Asks the graph broker for its playback object; without it every operation fails.
  PlayBackState();
  ~PlayBackState() override;

  const char16_t* GetClassName() const override { return u"TVDevicePlayBackState"; }
  BOOL SetCommParams(const CommParams& params) override;
  BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) override;
  BOOL ChangeAction(INT action) override;
  HRESULT GetInterface(REFIID iid, void** out) override;
  BOOL GetMute(INT* mute) override;
  BOOL SetMute(INT mute) override;
  void SetVolume(INT value) override;

  virtual BOOL SetPlaybackParams(const std::vector<std::u16string>& files);
  virtual BOOL SetRate(double rate);
  virtual BOOL GetRate(double* rate);
  virtual BOOL PlayNext(IBaseFilter** filters, INT direct);
  virtual BOOL IsEndofPlayCounter() const;
  virtual std::u16string GetFileName() const;
  virtual INT GetTotalFileNums() const { return static_cast<INT>(m_files.size()); }
  virtual INT GetCurrentFileNum() const { return m_nIndex + 1; }

  BOOL CreateInnerPreview(IGraphMasterDigitalGraph* digital, const HWND* window, BOOL run);
  BOOL CreateInnerPreview2(IGraphMasterAnalogGraph* analog, const HWND* window, BOOL run);
  BOOL CloseInnerPreview();
  PreviewState* InnerPreview() const { return m_pInner.get(); }
  BOOL SetAC3Output(BOOL on);

 private:
  BOOL StartInnerPreview(std::unique_ptr<PreviewState> inner, const HWND* window, BOOL run);

  StateLogger m_logger{u"TVDevicePlayBackState"};
  IGraphMasterPlaybackGraph* m_pGraph = nullptr;  // owned reference
  INT m_nIndex = 0;
  std::vector<std::u16string> m_files;
  std::unique_ptr<PreviewState> m_pInner;
};

class PlayBackDvdState : public TVDeviceState {
 public:
  PlayBackDvdState() : TVDeviceState(kStateDvd) {}
  ~PlayBackDvdState() override;

  const char16_t* GetClassName() const override { return u"TVDevicePlayBackDvdState"; }
  BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) override;
  BOOL ChangeAction(INT action) override;
  HRESULT GetInterface(REFIID iid, void** out) override;

 private:
  StateLogger m_logger{u"TVDevicePlayBackDvdState"};
  IGraphMasterDvdGraph* m_pDvd = nullptr;  // owned reference
};

}  // namespace KORVAN::DEVICE
