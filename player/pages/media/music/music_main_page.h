// CMusicMainPage (page 25): the music player. It shows "Playback.dat" as a list with move and
// remove buttons, plays an entry through the main window's file playback with the whole list,
// follows the position on a slider and goes to the music folder page to add files. Playback goes
// on when the page is left.
#pragma once

#include <memory>

#include "player/ui/pages/vyl_page.h"

class CEffectSlider;
class CLabel;
class CPlayListInfo;
class CProgList;
class IMusicHost;

inline constexpr int kMusicListId = 3222;
inline constexpr int kMusicSliderId = 3417;

class CMusicMainPage : public CVylPage {
 public:
  CMusicMainPage(int pageId, CPageLinker* linker);
  ~CMusicMainPage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;
  void OnTimer(UINT_PTR timerId) override;
  void RefreshStatus() override;

  void PlayItem(int row);
  void RemoveItem(int row);
  void MoveItemDown(int row);
  void MoveItemUp(int row);
  // The file's name without its folder and extension.
  static CString GetDisplayName(const CString& path);
  void OnSliderScroll(UINT code);

  CProgList* GetList() const { return list_.get(); }
  CEffectSlider* GetSlider() const { return slider_.get(); }
  const CPlayListInfo* GetPlayList() const { return playList_; }
  bool IsPlayingFromList() const { return playingFromList_; }
  bool PositionTimerRunning() const { return positionTimer_; }
  int GetPlayOrder() const { return playOrder_; }
  bool GetRepeat() const { return repeat_; }
  const CString& GetRememberedFolder() const { return rememberedFolder_; }

 private:
  IMusicHost* Host() const;
  // Whether the current window plays this play list, as it stands.
  bool PlaysThisList() const;
  // What the window plays may have changed without the page hearing of it: asked again before
  // the page acts on the window's playback.
  bool RecheckPlayingFromList();
  void SelectRow(int row);
  void SelectCurrentFile();
  // Slider and seek buttons on with the duration's range and the timer, or off.
  bool EnableSliderFromDuration();
  void DisableSlider();
  void UpdateCounter();
  void ClearList();
  void OnOrder(int order);

  CPlayListInfo* playList_ = nullptr;
  std::unique_ptr<CProgList> list_;
  std::unique_ptr<CEffectSlider> slider_;
  std::unique_ptr<CFont> listFont_;
  std::unique_ptr<CBitmap> sliderBackground_;
  CLabel* counterLabel_ = nullptr;
  CWnd* repeatBox_ = nullptr;
  int playOrder_ = 0;
  bool repeat_ = true;
  bool playingFromList_ = false;
  bool positionTimer_ = false;
  CString rememberedFolder_;
  RECT listRect_{433, 300, 1095, 675};
  RECT sliderRect_{483, 888, 1096, 921};
  RECT sliderBackgroundRect_{431, 874, 1148, 935};
};
