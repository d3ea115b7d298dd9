// What the settings menus, the device choice, the more-options, CAM and About pages ask of the
// main window beyond IPageFrame and its player: the capture-only flag, the wizards, the video
// windows' rebuild, the renderer, restart, language flags and bars, the common interface, the
// busy indicator and the status marks. The main window implements it; a page
// without it shows its defaults and asks nothing of the program.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylPage;
namespace KORVAN::PROGRAM {
class ProgramCollector;
}

class ISettingsMenuHost {
 public:
  virtual ~ISettingsMenuHost() = default;

  // The configuration flag "IsOnlyCaptureDevice" as the main window keeps it.
  virtual bool IsOnlyCaptureDevice() = 0;
  // The country index and program lists; null before they are loaded.
  virtual KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() = 0;
  // The first-run wizard (source, scan and device pages of the loaded devices), or the wizard of
  // the device-choice page alone; `ask` asks the question first.
  virtual void StartFirstRunWizard(BOOL ask) = 0;
  virtual void StartDeviceChoiceOnlyWizard(BOOL ask) = 0;
  // One video window per listed device (main device first), the first made current.
  virtual void RebuildVideoWindows(const std::vector<int>& devices) = 0;

  // The renderer mode in use (3 when unset), and the stored choice applied (0: the machine
  // value "VideoRender", 3 when missing).
  virtual int GetRenderMode() = 0;
  virtual void SetRenderMode(int renderer) = 0;
  // The program starts itself again with "//restart" when it exits.
  virtual void SetRestart(bool on) = 0;
  // The interface language switched: the right-to-left (1025) and Chinese (1028, 2052) flags
  // set and the title and function bars closed so that they are built again in it.
  virtual void ApplyInterfaceLanguage(int languageId) = 0;

  // Whether CAM module 1 serves DVB-T or DVB-C (the dual-CAM cards' input choice).
  virtual void SetCamTerrestrialFlag(bool on) = 0;
  // Closes the common interface when it is open, so that it starts again with new standards.
  virtual void CloseCommonInterface() = 0;

  // Counted busy indicator.
  virtual void ShowBusy(bool show) = 0;
  // Every video window's status mark shown by its state, or removed.
  virtual void ShowStatusMarks(bool show) = 0;
};

// The host of the page's frame; null when the frame offers none.
ISettingsMenuHost* SettingsMenuHostOf(const CVylPage& page);
