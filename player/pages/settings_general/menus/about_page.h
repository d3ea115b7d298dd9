// The About page (58): the product's name, version and build, the versions of the maker's
// drivers and the virtual tuner, beside a logo that zooms in when the page opens; the text block
// scrolls upwards when it is taller than its area and pauses under the mouse. Two commands open
// the product and support pages in the desktop's browser.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/pages/settings_general/menus/about_drivers.h"
#include "player/ui/pages/vyl_page.h"

class CSettingAboutPage : public CVylPage {
 public:
  CSettingAboutPage(int pageId, CPageLinker* linker);
  ~CSettingAboutPage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void CalcLayout() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR timerId) override;
  void OnCtrl(UINT id) override;

  struct ScrollLine {
    CString text;
    RECT rect;  // design units
  };
  // A text cut at spaces into lines no wider than `maxWidth` by `width`.
  static std::vector<CString> WrapText(const CString& text, int maxWidth, const std::function<int(const CString&)>& width);

  void LoadAboutTexts();
  // Moves every line up two units; a line above the wrap line re-enters at the bottom.
  void ScrollTextStep();
  // Whether a point of the client area lies over the text block (the scrolling pauses there).
  bool IsOverText(POINT client) const;
  // The link button reaching past the logo's left moves logo and text right by the overlap.
  void AdjustForLinkButton();
  // The launcher's process id; 0 when nothing was started.
  DWORD OpenProductLink();
  DWORD OpenSupportLink();

  // Where the driver lines come from; the system's device tree and /sys/module by default.
  void SetDriverSource(std::function<std::vector<settings_menus::AboutDriver>()> source) { driverSource_ = std::move(source); }

  const CString& GetVersionLine() const { return versionLine_; }
  const std::vector<std::pair<CString, CString>>& GetDriverEntries() const { return drivers_; }
  const std::vector<ScrollLine>& GetScrollLines() const { return lines_; }
  bool IsScrolling() const { return scrolling_; }
  bool IsLogoDone() const { return logoDone_; }
  SIZE GetLogoSize() const { return logoSize_; }
  int GetFrameLeft() const { return frameLeft_; }
  int GetTextLeft() const { return textLeft_; }
  POINT GetLogoPos() const { return logoPos_; }
  int GetCorrection() const { return correction_; }

 private:
  void DrawLogo(CDC* dc);
  void DrawTexts(CDC* dc);
  void BuildScrollLines(CDC* dc);
  DWORD OpenLink(bool product);
  SIZE LogoBitmapSize() const;

  UINT_PTR logoTimer_ = 0;
  UINT_PTR scrollTimer_ = 0;
  SIZE logoSize_{0, 0};
  bool scrolling_ = false;
  bool logoDone_ = false;
  std::vector<ScrollLine> lines_;
  int wrapLine_ = 0;
  POINT logoPos_{336, 384};
  CString productName_;
  CString versionLine_;
  std::vector<std::pair<CString, CString>> drivers_;
  CString text292_, text293_;
  std::unique_ptr<CBitmap> logo_;
  int frameLeft_ = 336, frameTop_ = 384, textLeft_ = 551, textTop_ = 414, scrollTop_ = 496, scrollBottom_ = 801;
  int correction_ = 0;
  std::function<std::vector<settings_menus::AboutDriver>()> driverSource_;
};
