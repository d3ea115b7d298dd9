// CVylTabbedPage: a page whose controls are grouped on tabs: a tab bar (control 10000) at the top
// of the content area and one set of controls per tab, each from its own layout list; only the
// selected tab's controls show.
#pragma once

#include <memory>
#include <vector>

#include "player/ui/pages/vyl_page.h"

class CUiTabCtrlList;
struct UiTabEntry;

struct TabCtrls {
  int tabId = -1;
  std::vector<PageCtrl> controls;
};

inline constexpr int kTabBarId = 10000;

class CVylTabbedPage : public CVylPage {
 public:
  CVylTabbedPage(const int* pageId, CPageLinker* linker);
  ~CVylTabbedPage() override;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDrawUnscaled(CDC*, const RECT*) override {}
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OnNotify(NMHDR* header) override;
  void ScrollStep() override;
  virtual void SelectTab(const int* tabIndex);
  virtual void OnTabChanged(const int*) {}

  void SetCurrentTab(const int* index) {
    previousTab_ = currentTab_;
    currentTab_ = *index;
  }
  int GetCurrentTab() const { return currentTab_; }
  void AddTabScrollRow(const int* rowCtrlId, const std::vector<int>& companionIds, const int* tabId);
  void CreateTabCtrls(UiTabEntry* tab, const int* tabIndex);
  void DestroyTabCtrls();
  void DestroyTabCtrlsAt(const int* tabIndex);
  void PlaceCurrentTabCtrls();
  void CaptureTabBackgrounds(CDC* dc, const RECT* paint);
  const std::vector<TabCtrls>& GetTabs() const { return tabs_; }
  CWnd* GetTabBar() const { return tabBar_; }
  const RECT& GetTabBarRect() const { return tabBarRect_; }

 protected:
  // The selected tab: the tab bar's, or the current tab while no bar exists; -1 without tabs.
  int SelectedTab() const;
  CUiCtrlList* TabList(int index) const;

  RECT tabBarRect_{400, 250, 1200, 300};
  CWnd* tabBar_ = nullptr;  // owned
  std::vector<TabCtrls> tabs_;
  std::unique_ptr<CUiTabCtrlList> tabList_;
  int previousTab_ = 0;
  int currentTab_ = 0;
};
