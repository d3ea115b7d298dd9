// CAVTimeShiftProperty: the time-shift filter's property page. The page object, its connection
// to the engine and what its controls do are here, with the controls held as plain state; the
// dialog that shows them waits for the window layer.
#pragma once

#include <string>
#include <vector>

#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/dshow/base/cunknown.h"

class CAVTimeShiftProperty final : public CUnknown {
 public:
  static constexpr int kDialogId = 101;
  static constexpr int kTitleStringId = 1;  // "AVTimeShiftProperty"
  static constexpr int kSlider = 1001, kDriveList = 1007, kSizeEdit = 1008, kPauseButton = 1009,
                       kPathEdit = 1010, kKeepCheck = 1011, kResumeButton = 1012, kPidList = 1013,
                       kEnableCheck = 1014, kMapButton = 1015, kUnmapButton = 1016, kSetButton = 1018;
  static constexpr int kSliderRange = 1000;
  static constexpr int kMaxDrives = 24;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CAVTimeShiftProperty(IUnknown* pUnkOuter, HRESULT* phr);
  ~CAVTimeShiftProperty() override;

  HRESULT IsPageDirty() { return S_FALSE; }  // every action takes effect at once
  HRESULT OnConnect(IUnknown* pUnknown);
  HRESULT OnDisconnect();

  // Dialog set-up: the volume roots to offer (the list ends at the first without free space).
  void OnInitDialog(const std::vector<std::string>& roots);
  void Refresh();
  void OnPause();
  void OnResume();
  void OnEnableClicked(bool checked);
  void OnMap();
  void OnUnmap();
  // "Set": keepCheck is 0 clear, 1 ticked, anything else indeterminate.
  void OnSet(int keepCheck);
  void OnTimer();
  void OnSliderTracking() { m_dragging = true; }
  void OnSliderReleased();

  // The controls' state.
  struct Controls {
    std::vector<std::string> drives;  // "root  NMB Available"
    int drive = 0;
    std::string path, size;
    bool keep = false, enable = false;
    std::vector<std::string> pids;
    int pid = 0;
    int slider = 0;
    bool setupEnabled = true, sliderEnabled = false, pauseEnabled = false, resumeEnabled = false;
  };
  Controls& Page() { return m_controls; }

 private:
  LONGLONG FreeMB(const std::string& root) const;

  IZelkTSTimeShifter* m_pShifter = nullptr;
  BYTE m_keep = 0;
  bool m_dragging = false;
  bool m_pausedHere = false;
  std::vector<std::string> m_roots;
  Controls m_controls;
};
