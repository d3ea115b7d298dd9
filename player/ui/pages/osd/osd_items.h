// Stand-ins for the main window's on-screen display items and their window until the real ones
// come: each item keeps what the page sets (fonts, colour, rectangle, texts, flags) so tests and
// pagewalk can read it back, and draws its texts in a dark box.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/types.h"

class CDC;
class CFont;

class COsdInfo {
 public:
  explicit COsdInfo(CWnd* owner);
  virtual ~COsdInfo();
  COsdInfo(const COsdInfo&) = delete;
  COsdInfo& operator=(const COsdInfo&) = delete;

  // The class name the page's run-time class tests go by.
  virtual const char* ClassName() const = 0;
  // The renderer operation: 1 prepares the item before it shows.
  void Prepare(int what);
  // Draws the item's texts in a box over `deviceRect` of `dc`.
  virtual void Draw(CDC* dc, const RECT& deviceRect) const;
  // One animation step; false once the item has nothing left to animate.
  bool AnimateStep();

  // A GDI font of `pointTenths` tenths of a point, face "Segoe UI"; the size is kept.
  void SetFont(int pointTenths);
  void SetSecondFont(int pointTenths);

  CWnd* owner;
  COLORREF color = 0xFFFFFF;
  std::unique_ptr<CFont> font;
  std::unique_ptr<CFont> secondFont;
  int fontTenths = 0;
  int secondFontTenths = 0;
  // GDI+ font sizes in pixels; 0 where no GDI+ font was made.
  float plusFontPixels = 0.0f;
  float secondPlusFontPixels = 0.0f;
  BYTE background = 0;
  BYTE animationRunning = 0;
  BYTE animated = 0;
  int interval = 40;  // the animation step, ms
  RECT rect{};
  CString text;
  CString secondText;
  CString thirdText;
  int number = 0;
  int secondNumber = 0;
  int prepared = 0;
  int animationSteps = 0;
};

#define CORVEXA_OSD_ITEM(Name)                                  \
  class Name : public COsdInfo {                                \
   public:                                                      \
    using COsdInfo::COsdInfo;                                   \
    const char* ClassName() const override { return #Name; }    \
  };
CORVEXA_OSD_ITEM(CChOsd)
CORVEXA_OSD_ITEM(CTextInfoOsd)
CORVEXA_OSD_ITEM(CTextNumOsd)
CORVEXA_OSD_ITEM(CVolumeOsd)
CORVEXA_OSD_ITEM(CAudioModeOsd)
CORVEXA_OSD_ITEM(CVideoInfoOsd)
CORVEXA_OSD_ITEM(CSnapshotNumOsd)
CORVEXA_OSD_ITEM(CSignalQualityOsd)
#undef CORVEXA_OSD_ITEM

// The window one item shows in; the colour key stays with it.
class COsdWnd : public CWnd {
 public:
  explicit COsdWnd(COLORREF colorKey) : colorKey_(colorKey) {}
  void SetItem(COsdInfo* item) { item_ = item; }
  COsdInfo* GetItem() const { return item_; }
  COLORREF GetColorKey() const { return colorKey_; }
  void Redraw();
  // The window class, registered on first use.
  static const char16_t* ClassName();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int redraws = 0;

 private:
  COLORREF colorKey_;
  COsdInfo* item_ = nullptr;
};
