// CAVTimeShiftProperty: the time-shift filter's property page: the ring file (volume, path,
// size, keep), PID mapping, time-shift on and off, pause and resume, and a slider over the kept
// data. Every action takes effect at once; Apply has nothing to do.
#pragma once

#include <string>
#include <vector>

#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/proppage/cbasepropertypage.h"

// The local file systems' mount points, in mount-table order, each with a trailing '/'. The
// table is $CORVEXA_MOUNT_TABLE when set (tests), else /proc/self/mounts.
std::vector<std::string> LocalVolumeRoots();

class CAVTimeShiftProperty final : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 101;
  static constexpr int kTitleStringId = 1;  // "AVTimeShiftProperty"
  static constexpr int kSlider = 1001, kDriveList = 1007, kSizeEdit = 1008, kPauseButton = 1009,
                       kPathEdit = 1010, kKeepCheck = 1011, kResumeButton = 1012, kPidList = 1013,
                       kEnableCheck = 1014, kMapButton = 1015, kUnmapButton = 1016, kSetButton = 1018,
                       kBackwardButton = 1019, kForwardButton = 1020;
  static constexpr int kSliderRange = 1000;
  static constexpr int kMaxDrives = 24;

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CAVTimeShiftProperty(IUnknown* pUnkOuter, HRESULT* phr);
  ~CAVTimeShiftProperty() override;

  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }  // never set: nothing waits for Apply
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Dialog 101 and string 1 of the module the page lives in.
  static void RegisterResources(HINSTANCE module);

 private:
  void OnInitDialog(HWND dialog);
  void Refresh();
  void OnSet();
  void OnTimer();
  void OnSliderReleased();
  LONG ChosenPid() const;
  LONGLONG FreeMB(const std::string& root) const;

  IZelkTSTimeShifter* m_pShifter = nullptr;
  BYTE m_keep = 0;
  UINT_PTR m_timerId = 1;
  bool m_dragging = false;
  bool m_pausedHere = false;
  std::vector<std::string> m_roots;  // the roots the drive list shows, in its order
};
