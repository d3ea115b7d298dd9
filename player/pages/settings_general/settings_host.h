// What the parental-control and caption pages ask of the main window beyond IPageFrame: the
// configuration store, the rating tables it holds, the parental re-check, the message box, the
// busy indicator and the current device. The main window implements it beside IPageFrame; a
// page finds it on its frame and works without it (defaults shown, nothing stored or sent).
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/data/rating_region_table.h"

class CVylConfigure;
class CVylPage;
namespace KORVAN::CONTROL {
class CVylControl;
}

class ISettingsHost {
 public:
  virtual ~ISettingsHost() = default;

  // Null when the store could not be opened.
  virtual CVylConfigure* GetConfigure() = 0;
  // A copy: 2 the Canadian table, 5 the downloadable one, any other value the US table.
  virtual RatingRegionTable GetRatingRegionTable(int region) = 0;
  virtual void RecheckParentalControl() = 0;
  // The pressed button (1 OK, 2 Cancel, 6 Yes, 7 No); type as the Windows message box's.
  virtual int ShowMessageBox(const CString& text, const CString& caption, UINT type) = 0;
  // Counted: the first show starts the indicator, the last hide ends it.
  virtual void ShowLoading(BOOL show) = 0;
  // -1 when no video window is current.
  virtual int GetCurrentDeviceId() = 0;
  // The current window's input code (0 without one).
  virtual int GetCurrentInputSource() = 0;
  // Null before the devices are loaded.
  virtual KORVAN::CONTROL::CVylControl* GetVylControl() = 0;
};

// The host of the page's frame; null when the frame offers none.
ISettingsHost* SettingsHostOf(const CVylPage& page);
