// CTvTeletextPage (page 12): teletext over the current video. The device's graph decodes and
// draws it; the page switches it on and off, goes back to the window's last page, takes page
// numbers typed as digits (shown in a text OSD), passes the colour keys, arrows and clicks to the
// decoder and toggles the transparent background.
#pragma once

#include "player/pages/tv/watch/teletext_entry.h"
#include "player/ui/pages/blank_page.h"

// How long the decoder is given to collect pages before the last page is asked for.
inline constexpr UINT kTeletextRestoreTimer = 12;
inline constexpr UINT kTeletextRestoreMs = 2000;

class CTvTeletextPage : public CBlankPage {
 public:
  CTvTeletextPage(int pageId, CPageLinker* linker);
  ~CTvTeletextPage() override = default;

  void CalcLayout() override;
  void OnKeyDown(UINT, UINT, UINT) override {}
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnLButtonDblClk(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void OnCtrl(UINT id) override;
  void OnCommand(UINT id) override;
  void OnTimer(UINT_PTR id) override;

  // Switches teletext on (1) or off (0) for the current window; false when the device refuses.
  bool StartTeletext(int flag);
  void OnTeletextPageEvent(int event, int value, int extra);

  int GetDevice() const { return device_; }
  bool IsTransparent() const { return transparent_ != 0; }
  const tvwatch::TeletextEntry& GetEntry() const { return entry_; }
  const CString& GetCountry() const { return country_; }
  bool IsRestorePending() const { return restoreTimer_ != 0; }

 private:
  void ShowPageNumberOsd(const CString& text);
  void ShowSubtitlePage();
  CString FindTeletextCountry();
  void SetPage(int page, int subPage);

  int device_ = -1;
  tvwatch::TeletextEntry entry_;
  int subtitlePage_ = 100;
  int subtitleSubPage_ = 0;
  int transparent_ = 1;
  CString country_;
  UINT_PTR restoreTimer_ = 0;
  int restorePage_ = 100;
  int restoreSubPage_ = 0;
};
