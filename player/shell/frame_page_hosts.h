// What the settings and media pages ask of the main window beyond IPageFrame, answered from the
// frame's own store, device wrapper and video windows. CMainFrame derives from it; an area of
// the frame that builds one of these operations in full declares it in CMainFrame, whose
// declaration then answers instead of the one here.
#pragma once

#include <atomic>
#include <memory>

#include "player/pages/media/media_host.h"
#include "player/pages/settings_general/settings_host.h"

class CMainFrame;
class IRecordPageHost;

class CFramePageHosts : public ISettingsHost, public IMediaHost {
 public:
  // Both hosts.
  int ShowMessageBox(const CString& text, const CString& caption, UINT type) override;
  int GetCurrentDeviceId() override;

  // ISettingsHost (the store and the device wrapper come from CMainFrame itself).
  RatingRegionTable GetRatingRegionTable(int region) override;
  void RecheckParentalControl() override {}
  void ShowLoading(BOOL show) override { CountLoading(show != FALSE); }
  int GetCurrentInputSource() override;

  // IMediaHost.
  // True once the device layer's start has ended (at once when this process starts no devices),
  // its record applied: a page that polls it on the user-interface thread gets there.
  bool IsDeviceInitDone() override;
  bool IsFirstRunPending() override;
  bool IsSuspended() override { return false; }
  void ShowLoading(bool show) override { CountLoading(show); }
  bool IsRadioEnabled() override;
  bool CardOffersRadio() override;
  bool IsRecording() override;
  bool IsRecordingRadio() override;
  bool IsMessageBoxShown() override;
  void SetMessageBoxState(bool shown, UINT deferredMessage) override;
  void SetDeferredMessage(UINT message) override;
  UINT GetDeferredMessage() override;
  int GetInstanceState() override;
  CString GetAppFolder() override;
  bool IsOnlyCaptureDevice() override;

  // Shows of the busy indicator not yet hidden.
  int LoadingCount() const { return loadingCount_; }

 private:
  CMainFrame& Frame();
  void CountLoading(bool show);

  std::atomic<int> loadingCount_{0};
};

// The recording-format pages' host over the frame's device wrapper, store and current device.
std::unique_ptr<IRecordPageHost> MakeFrameRecordPageHost(CMainFrame* frame);
