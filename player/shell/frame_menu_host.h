// The settings menus' host (ISettingsMenuHost) answered by the main window: its capture-only
// flag, wizards, video-window rebuild, renderer, restart, language flags and bars, common
// interface, busy indicator and status marks. CMainFrame derives from it.
#pragma once

#include "player/pages/settings_general/menus/settings_menu_host.h"

class CMainFrame;

class CFrameMenuHost : public ISettingsMenuHost {
 public:
  bool IsOnlyCaptureDevice() override;
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override;
  void StartFirstRunWizard(BOOL ask) override;
  void StartDeviceChoiceOnlyWizard(BOOL ask) override;
  void RebuildVideoWindows(const std::vector<int>& devices) override;
  int GetRenderMode() override;
  void SetRenderMode(int renderer) override;
  void SetRestart(bool on) override;
  void ApplyInterfaceLanguage(int languageId) override;
  void SetCamTerrestrialFlag(bool on) override;
  void CloseCommonInterface() override;
  void ShowBusy(bool show) override;
  void ShowStatusMarks(bool show) override;

 private:
  CMainFrame& Frame();
};
