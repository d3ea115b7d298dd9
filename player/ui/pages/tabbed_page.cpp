/*
 * Adds a tab bar to a page, with a separate set of controls for each tab. Activation loads the tab
 * layouts, creates the bar through a table of function pointers and builds one control record per
 * tab; selecting a tab then shows that record's controls and hides the rest. The layouts in
 * tabList_ and the records in tabs_ are matched by index, so both must keep the same order.
 * Keyboard and scroll handling reuse the base page's code by temporarily putting the tab's layout
 * in the page's layout slot.
 */
#include "player/ui/pages/tabbed_page.h"

#include <new>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_control_rows.h"
#include "player/ui/pages/page_frame.h"

namespace {
// Tab bar rectangles by aspect index: 5:4 (and any other), 4:3, 16:9, 16:10.
constexpr RECT kTabBarRects[4] = {{400, 250, 1200, 300}, {400, 234, 1200, 284}, {400, 176, 1200, 226},
                                  {400, 195, 1200, 245}};
// Strict comparisons: rectangles that only share an edge do not intersect, so a paint area ending
// at 250 does not touch a bar starting there.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

// The id is read during construction, so the pointer must be valid then but is not kept.
CVylTabbedPage::CVylTabbedPage(const int* pageId, CPageLinker* linker) : CVylPage(*pageId, linker) {}

// Cleans up when the page is destroyed without Deactivate. The bar's window is destroyed before
// its object is deleted.
CVylTabbedPage::~CVylTabbedPage() {
  DestroyTabCtrls();
  if (tabBar_ != nullptr && tabBar_->m_hWnd != nullptr) tabBar_->DestroyWindow();
  delete tabBar_;
}

// The returned list is borrowed and dies with tabList_, so it must not be kept past Deactivate.
CUiCtrlList* CVylTabbedPage::TabList(int index) const {
  return tabList_ != nullptr && index >= 0 ? tabList_->GetTabCtrlList(static_cast<unsigned>(index)) : nullptr;
}

// Prefers the bar's own selection and falls back to currentTab_ when there is no bar or no
// getCurSel function. A value outside the tab count becomes -1, which TabList turns into a null
// list.
int CVylTabbedPage::SelectedTab() const {
  const int count = tabList_ != nullptr ? tabList_->GetCount() : 0;
  if (count == 0) return -1;
  const PageTabBarRow& maker = PageTabBarMaker();
  const int selected = tabBar_ != nullptr && maker.getCurSel != nullptr ? maker.getCurSel(tabBar_) : currentTab_;
  return selected >= 0 && selected < count ? selected : -1;
}

BOOL CVylTabbedPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  if (tabList_ == nullptr) tabList_.reset(new (std::nothrow) CUiTabCtrlList);
  CResHolder* holder = GetResHolder();
  // The layouts are loaded only into an empty list, so activating again does not add the same tabs
  // twice.
  if (tabList_ != nullptr && holder != nullptr && tabList_->GetCount() == 0) {
    holder->LoadPageTabs(pageId_, false, tabList_.get());
  }
  DestroyTabCtrls();
  const PageTabBarRow& maker = PageTabBarMaker();
  if (tabBar_ == nullptr && tabList_ != nullptr) {
    IPageFrame* frame = GetFrame();
    const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
    // Kept in design units, with only the scaled copy in device units, because OnSize, OnMove and
    // OnDraw need the original. An aspect outside 1 to 3 uses entry 0.
    tabBarRect_ = kTabBarRects[(aspect >= 1 && aspect <= 3) ? aspect : 0];
    RECT device;
    ScaleRect(&tabBarRect_, &device);
    if (maker.create != nullptr) tabBar_ = maker.create(holder, GetMainWnd(), tabBarRect_, device, kTabBarId);
    // Runs in ascending order because CreateTabCtrls appends, which is what makes record i belong
    // to tab i.
    for (int i = 0; i < tabList_->GetCount(); ++i) {
      UiTabEntry* tab = tabList_->GetTab(i);
      CreateTabCtrls(tab, &i);
      CString caption;
      if (holder != nullptr) holder->LoadStrById(tab->caption, caption, u"");
      if (tabBar_ != nullptr && maker.insertTab != nullptr) maker.insertTab(tabBar_, tab->id, caption);
    }
  }
  // Without tabs nothing is selected and no tab controls exist.
  const int selected = SelectedTab();
  if (selected >= 0) SelectTab(&selected);
  return TRUE;
}

// Resetting both the bar and the layouts makes the next Activate load and build them again.
void CVylTabbedPage::Deactivate() {
  if (tabBar_ != nullptr && tabBar_->m_hWnd != nullptr) tabBar_->DestroyWindow();
  delete tabBar_;
  tabBar_ = nullptr;
  tabList_.reset();
  DestroyTabCtrls();
  CVylPage::Deactivate();
}

void CVylTabbedPage::CreateTabCtrls(UiTabEntry* tab, const int* tabIndex) {
  const int i = *tabIndex;
  if (i >= 0 && static_cast<size_t>(i) < tabs_.size() && !tabs_[static_cast<size_t>(i)].controls.empty()) {
    DestroyTabCtrlsAt(&i);
  }
  // A record is added even when the tab has no layout list. Its empty control set keeps the
  // indexes of later tabs in step with tabList_.
  TabCtrls record;
  record.tabId = tab->id;
  if (CUiCtrlList* list = TabList(i)) CreateCtrls(list, &record.controls);
  tabs_.push_back(std::move(record));
}

// Erasing moves later records down by one, so indexes held across this call no longer name the
// same tab.
void CVylTabbedPage::DestroyTabCtrlsAt(const int* tabIndex) {
  if (*tabIndex < 0 || static_cast<size_t>(*tabIndex) >= tabs_.size()) return;
  DestroyCtrls(tabs_[static_cast<size_t>(*tabIndex)].controls);
  tabs_.erase(tabs_.begin() + *tabIndex);
}

void CVylTabbedPage::DestroyTabCtrls() {
  for (TabCtrls& record : tabs_) DestroyCtrls(record.controls);
  tabs_.clear();
}

void CVylTabbedPage::SelectTab(const int* tabIndex) {
  const int index = *tabIndex;
  if (index < 0 || static_cast<size_t>(index) >= tabs_.size()) return;
  // Old scroll rows go before OnTabChanged runs, so rows registered from that call belong to the
  // new tab and are kept.
  ClearScrollRows();
  SetCurrentTab(&index);
  // The hook receives the tab's id from the layout, not its position; a copy is passed so the
  // record itself is not exposed.
  const int tabId = tabs_[static_cast<size_t>(index)].tabId;
  OnTabChanged(&tabId);
  for (size_t k = 0; k < tabs_.size(); ++k) {
    CUiCtrlList* list = TabList(static_cast<int>(k));
    for (PageCtrl& c : tabs_[k].controls) {
      bool show = false;
      // Being on the current tab is not enough: the layout entry must also be marked visible, so
      // controls hidden by the layout stay hidden after a tab change.
      if (static_cast<int>(k) == currentTab_ && list != nullptr) {
        const UiCtrlEntry* entry = list->GetEntry(static_cast<unsigned>(c.layoutIndex));
        show = entry != nullptr && entry->visible;
      }
      c.control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
  }
  PlaceCurrentTabCtrls();
  if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->Invalidate(TRUE);
}

void CVylTabbedPage::PlaceCurrentTabCtrls() {
  if (currentTab_ < 0 || static_cast<size_t>(currentTab_) >= tabs_.size()) return;
  PlaceCtrls(tabs_[static_cast<size_t>(currentTab_)].controls, TabList(SelectedTab()));
  for (PageCtrl& c : tabs_[static_cast<size_t>(currentTab_)].controls) c.control->Invalidate(TRUE);
}

void CVylTabbedPage::OnDraw(CDC* dc, const RECT* paint) {
  const PageTabBarRow& maker = PageTabBarMaker();
  if (tabBar_ != nullptr && Intersects(tabBarRect_, *paint) && maker.setBackground != nullptr) {
    // Limits the copy to the part of the bar being painted: a bar spanning 400 to 1200 and a paint
    // area spanning 1000 to 1600 give 1000 to 1200.
    RECT cut{std::max(tabBarRect_.left, paint->left), std::max(tabBarRect_.top, paint->top),
             std::min(tabBarRect_.right, paint->right), std::min(tabBarRect_.bottom, paint->bottom)};
    maker.setBackground(tabBar_, dc, cut);
  }
  CaptureTabBackgrounds(dc, paint);
}

void CVylTabbedPage::CaptureTabBackgrounds(CDC* dc, const RECT* paint) {
  const int selected = SelectedTab();
  CUiCtrlList* list = TabList(selected);
  // The selection can be -1, but then list is null and the first test returns before the cast to
  // size_t.
  if (list == nullptr || static_cast<size_t>(selected) >= tabs_.size()) return;
  for (PageCtrl& c : tabs_[static_cast<size_t>(selected)].controls) {
    UiPlacementInfo place{};
    if (!list->GetPlacement(static_cast<unsigned>(c.layoutIndex), place)) continue;
    const RECT r{place.x, place.y, place.x + place.width, place.y + place.height};
    // Controls outside the painted area keep the background they captured earlier, since dc has
    // nothing new for them.
    if (!Intersects(r, *paint)) continue;
    const POINT at{place.x, place.y};
    c.control->CaptureBackground(dc, &at);
    c.control->Invalidate(TRUE);
  }
}

// Scales from the stored design rectangle each time, so repeated resizing does not add up rounding
// errors. The base runs first, then the bar and the current tab's controls are placed.
void CVylTabbedPage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  if (tabBar_ != nullptr) {
    RECT r;
    ScaleRect(&tabBarRect_, &r);
    tabBar_->MoveWindow(r, TRUE);
    tabBar_->Invalidate(TRUE);
  }
  PlaceCurrentTabCtrls();
}

void CVylTabbedPage::OnMove(int x, int y) {
  CVylPage::OnMove(x, y);
  if (tabBar_ != nullptr) {
    RECT r;
    ScaleRect(&tabBarRect_, &r);
    tabBar_->MoveWindow(r, TRUE);
    tabBar_->Invalidate(TRUE);
  }
  PlaceCurrentTabCtrls();
}

BOOL CVylTabbedPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY) {
    // Notifications go to OnNotify and end here with FALSE; result is not written.
    OnNotify(reinterpret_cast<NMHDR*>(lParam));
    return FALSE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CVylTabbedPage::OnNotify(NMHDR* header) {
  // The notification code is unsigned, so it is cast to int before the comparison with a negative
  // number. The bar has already changed its selection at this point, and SelectTab brings the
  // controls in line with it.
  if (header->idFrom == static_cast<UINT_PTR>(kTabBarId) && static_cast<int>(header->code) == -551) {
    const int selected = SelectedTab();
    SelectTab(&selected);
    if (tabBar_ != nullptr) tabBar_->Invalidate(TRUE);
    return;
  }
  CVylPage::OnNotify(header);
}

void CVylTabbedPage::OnCtrl(UINT controlId) {
  if (controlId == 3880) {
    ScrollUp(TRUE);
  } else if (controlId == 3881) {
    ScrollDown(TRUE);
  } else {
    CVylPage::OnCtrl(controlId);
  }
}

namespace {
// Lends the page's layout slot to a tab's list for one call.
struct LayoutSwap {
  std::unique_ptr<CUiCtrlList>& slot;
  CUiCtrlList* saved;
  // The page's own list is released into saved first; otherwise the reset would delete it.
  LayoutSwap(std::unique_ptr<CUiCtrlList>& s, CUiCtrlList* tab) : slot(s), saved(s.release()) { slot.reset(tab); }
  // Releases the borrowed list before restoring the saved one, because tabList_ still owns it and
  // a plain reset would delete it. As a destructor it also runs when the wrapped call returns
  // early or throws.
  ~LayoutSwap() {
    (void)slot.release();
    slot.reset(saved);
  }
};
}  // namespace

void CVylTabbedPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CUiCtrlList* list = TabList(SelectedTab());
  // Only Up and Down need the tab's layout in place; other keys, or a page without a selected tab,
  // use the page's own.
  if ((key == VK_UP || key == VK_DOWN) && list != nullptr) {
    LayoutSwap swap(layout_, list);
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}

void CVylTabbedPage::ScrollStep() {
  CUiCtrlList* list = TabList(SelectedTab());
  if (list == nullptr) {
    CVylPage::ScrollStep();
    return;
  }
  // The swap lasts until the function returns, so the base step scrolls the tab's rows.
  LayoutSwap swap(layout_, list);
  CVylPage::ScrollStep();
}

// Looks the tab up by id, not by index. If two records share an id the later one wins, and an
// unknown id registers the row against the page's own layout.
void CVylTabbedPage::AddTabScrollRow(const int* rowCtrlId, const std::vector<int>& companionIds, const int* tabId) {
  CUiCtrlList* list = nullptr;
  for (size_t k = 0; k < tabs_.size(); ++k) {
    if (tabs_[k].tabId == *tabId) list = TabList(static_cast<int>(k));
  }
  if (list == nullptr) {
    AddScrollRow(*rowCtrlId, companionIds);
    return;
  }
  LayoutSwap swap(layout_, list);
  AddScrollRow(*rowCtrlId, companionIds);
}
