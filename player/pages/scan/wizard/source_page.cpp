/*
 * Shows the broadcast standards of the current card as labelled lines with a status icon, either
 * as the start page of one source type or as the completion page. The constructor's source type
 * decides which, through HeadingOf and IsCompletion. Activate loads the bitmaps, sets up the
 * buttons and adds the icons, which are child windows of the main window and so have to be moved
 * and redrawn by OnSize and OnDraw. The bitmaps belong to the page and are merely lent to the
 * icons, so the icons always go first.
 */
#include "player/pages/scan/wizard/source_page.h"

#include <new>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_host.h"
#include "player/ui/controls/lists/icon_ctrl.h"
#include "player/ui/controls/shared_window_class.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

namespace {
constexpr int kInfo = 3825, kIconId = 3820, kCompletionText = 482;
constexpr int kDoneImage = 2519, kDoneFallback = 2221, kCurrentImage = 2232;

SharedWindowClass& IconClass() {
  static SharedWindowClass c(u"WizardIconEx", CS_VREDRAW | CS_HREDRAW | CS_PARENTDC);
  return c;
}

// The breathing icon as a child of the main window.
class CWizardIcon : public CIconCtrl {
 public:
  ~CWizardIcon() override { IconClass().UnregisterIfPending(); }
  BOOL Create(const RECT& rect, CWnd* parent) {
    return IconClass().CreateCounted(this, &counted_, u"ICON", WS_CHILD | WS_VISIBLE, rect, parent, kIconId);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // WM_NCDESTROY is the last message a window gets, so the shared class is told here that this
    // window is gone. counted_ is the flag that CreateCounted was given for this icon.
    if (message == WM_NCDESTROY) IconClass().Destroyed(&counted_);
    return CIconCtrl::WindowProc(message, wParam, lParam);
  }

 private:
  bool counted_ = false;
};

struct Heading {
  int image, title, subtitle;
};
// The same source must give the same heading in Activate and Deactivate, which switches off the
// title and subtitle by these ids. The types listed here are those for which IsCompletion returns
// false; a new type has to be added to both.
Heading HeadingOf(int source) {
  switch (source) {
    case 1: return {2010, 101, 101};
    case 4: return {2011, 102, 118};
    case 5:
    case 6:
    case 7:
    case 8:
    case 10: return {2010, 309, 309};
    default: return {2015, 106, 106};
  }
}

bool IsCompletion(int source) {
  switch (source) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 10: return false;
    default: return true;
  }
}
}  // namespace

// The window is destroyed before its object. The bitmap is taken out without being freed, since
// the page still owns it and other icons may be showing it.
WizardStatusIcon::~WizardStatusIcon() {
  if (icon != nullptr) {
    if (icon->m_hWnd != nullptr) icon->DestroyWindow();
    icon->ownsStateBitmaps = FALSE;
    icon->SetStateBitmap(0, nullptr);
    delete icon;
  }
}

CSettingWizardSourcePage::CSettingWizardSourcePage(int pageId, CPageLinker* linker, int sourceType, bool grey)
    : CDishPage(pageId, linker), sourceType_(sourceType), grey_(grey) {}

// Cleared by hand so that the icons are gone before the page's bitmaps are destroyed, whatever the
// order of the members.
CSettingWizardSourcePage::~CSettingWizardSourcePage() { icons_.clear(); }

BOOL CSettingWizardSourcePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowTime(TRUE);
  ShowDate(TRUE);
  done_.reset(LoadBitmap(kDoneImage));
  if (done_ == nullptr) done_.reset(LoadBitmap(kDoneFallback));
  currentImage_.reset(LoadBitmap(kCurrentImage));
  IPageFrame* frame = GetFrame();
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  // These are DrawText flags: 0x10 is DT_WORDBREAK, and 0x12 adds DT_RIGHT for Arabic.
  if (auto* info = dynamic_cast<CCommonControl*>(Ctrl(kInfo))) info->textFormat = arabic ? 0x12 : 0x10;
  KORVAN::DEVICE::CardInfo card;
  IWizardHost* host = WizardHostOf(*this);
  const bool haveCard = host != nullptr && host->GetCurrentCard(&card);
  const Heading heading = HeadingOf(sourceType_);
  SetTitleImage(heading.image);
  ShowBkgTitle(TRUE, heading.title);
  ShowBkgSubtitle(TRUE, heading.subtitle);
  if (IsCompletion(sourceType_)) {
    CString text;
    text.Format(LoadText(kCompletionText).GetString(), haveCard ? wizard::WizardDeviceName(card).GetString() : u"");
    SetCtrlText(kInfo, text);
    EnableCtrl(kSkip, FALSE);
    EnableCtrl(kNext, FALSE);
    // Finish takes Next's place on the layout: the greyed Next is not left under it.
    ShowCtrl(kNext, SW_HIDE);
    ShowCtrl(kFinish2, SW_HIDE);
    ShowCtrl(kFinish, SW_SHOW);
    EnableCtrl(kFinish, TRUE);
    FocusOn(kFinish);
  } else {
    ShowCtrl(kFinish, SW_HIDE);
  }
  // On the completion page Next was disabled above, so the focus stays on Finish.
  if (IsEnabled(kNext)) FocusOn(kNext);
  const std::vector<wizard::StandardLine> lines = haveCard ? wizard::StandardLines(card) : std::vector<wizard::StandardLine>{};
  CPageLinker* linker = GetLinker();
  size_t used = 0;
  for (const wizard::StandardLine& line : lines) {
    // Lines beyond the number of labels are dropped, and labels left over are hidden below.
    // Without a card there are no lines, so every label is hidden.
    if (used >= std::size(kLabels)) break;
    const int label = kLabels[used++];
    SetCtrlText(label, line.textId == 0 ? CString(u"(DVBS)") : LoadText(line.textId));
    ShowCtrl(label, SW_SHOW);
    EnableCtrl(label, wizard::LineEnabled(line.sourceType, sourceType_, grey_));
    const bool completed = linker != nullptr && linker->WasGroupCompleted(line.group);
    switch (wizard::IconOf(line.sourceType, sourceType_, completed)) {
      case wizard::StatusIcon::kCurrent: AddStatusIcon(label, currentImage_.get(), true); break;
      case wizard::StatusIcon::kDone: AddStatusIcon(label, done_.get(), false); break;
      case wizard::StatusIcon::kNone: break;
    }
  }
  for (; used < std::size(kLabels); ++used) ShowCtrl(kLabels[used], SW_HIDE);
  return TRUE;
}

// Places an icon beside a label and returns false if the label, the bitmap or the window is not to
// be had. The icon ends 5 units left of the label and is centred on its height: a label at x 100,
// y 200, height 40 with a 32 by 32 bitmap gives 63 to 95 across and 204 to 236 down. In Arabic the
// right edge is at 800.
bool CSettingWizardSourcePage::AddStatusIcon(int labelId, CBitmap* bitmap, bool animate) {
  CUiCtrlList* layout = GetLayout();
  const int index = layout != nullptr ? layout->FindById(labelId) : -1;
  const UiCtrlEntry* entry = index >= 0 ? layout->GetEntry(static_cast<unsigned>(index)) : nullptr;
  BITMAP info{};
  if (entry == nullptr || bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return false;
  const int w = info.bmWidth, h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  IPageFrame* frame = GetFrame();
  const int right = frame != nullptr && frame->GetCurrentLanguage() == 1025 ? 800 : entry->x - 5;
  auto record = std::make_unique<WizardStatusIcon>();
  record->label = labelId;
  record->current = animate;
  record->design = RECT{right - w, entry->y + (entry->height - h) / 2, right, entry->y + (entry->height - h) / 2 + h};
  auto* icon = new (std::nothrow) CWizardIcon;
  if (icon == nullptr) return false;
  icon->SetDesignSize(w, h);
  // The page owns the bitmaps; the icon only draws them.
  icon->ownsStateBitmaps = FALSE;
  icon->SetStateBitmap(0, bitmap);
  RECT scaled;
  ScaleRect(&record->design, &scaled);
  // The record takes the icon only once its window exists; until then a failure has to free it
  // here.
  if (!icon->Create(scaled, GetMainWnd())) {
    icon->SetStateBitmap(0, nullptr);
    delete icon;
    return false;
  }
  record->icon = icon;
  if (animate) icon->Start();
  icons_.push_back(std::move(record));
  return true;
}

void CSettingWizardSourcePage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  // The window is scaled from the stored design rectangle each time, not from its last size, so
  // rounding does not add up over several resizes.
  for (const auto& record : icons_) {
    RECT scaled;
    ScaleRect(&record->design, &scaled);
    if (record->icon != nullptr && record->icon->m_hWnd != nullptr) {
      record->icon->MoveWindow(scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top, TRUE);
      record->icon->Invalidate(FALSE);
    }
  }
}

// The icons are separate windows, so each copies the page's picture at its own place and then
// repaints over it. rect is compared in design units, and a null rect refreshes every icon that
// has a window.
void CSettingWizardSourcePage::OnDraw(CDC* dc, const RECT* rect) {
  for (const auto& record : icons_) {
    RECT overlap;
    if (rect != nullptr && !::IntersectRect(&overlap, &record->design, rect)) continue;
    if (record->icon == nullptr || record->icon->m_hWnd == nullptr) continue;
    const POINT at{record->design.left, record->design.top};
    record->icon->CaptureBackground(dc, &at);
    record->icon->Invalidate(FALSE);
  }
}

void CSettingWizardSourcePage::Deactivate() {
  // The icons go before the bitmaps they draw. The rest undoes what Activate switched on, with the
  // base class last.
  icons_.clear();
  done_.reset();
  currentImage_.reset();
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowTime(FALSE);
  ShowDate(FALSE);
  const Heading heading = HeadingOf(sourceType_);
  ShowBkgTitle(FALSE, heading.title);
  ShowBkgSubtitle(FALSE, heading.subtitle);
  CVylPage::Deactivate();
}

// Clears the first-run flag of the current device and then of its partner, if there is one; the
// partner is reached only when the current device's key opens. The wizard then jumps to group 95,
// and ends if it is already in the last group, on the last page, or the jump fails.
void CSettingWizardSourcePage::Finish() {
  IPageFrame* frame = GetFrame();
  CVylConfigure* store = Store();
  if (store != nullptr && frame != nullptr) {
    if (CVylRegKey* key = store->OpenDeviceKey(frame->GetCurrentDeviceName())) {
      store->SetIsFirstRun(key, FALSE);
      store->CloseDeviceKey(key);
      IWizardHost* host = WizardHostOf(*this);
      const CString partner = host != nullptr ? host->GetPartnerDeviceName() : CString();
      if (!partner.IsEmpty()) {
        if (CVylRegKey* next = store->OpenDeviceKey(partner)) {
          store->SetIsFirstRun(next, FALSE);
          store->CloseDeviceKey(next);
        }
      }
    }
  }
  CPageLinker* linker = GetLinker();
  if (linker == nullptr) return;
  if (linker->IsWizardInLastGroup() || linker->IsWizardAtLastPage() || !linker->WizardJumpToGroup(95, 0)) linker->EndWizard();
}

void CSettingWizardSourcePage::OnCtrl(UINT id) {
  // On the completion page Next counts as Finish, so a Next command that still arrives while the
  // button is hidden ends the same way.
  if (id == kFinish || (id == kNext && IsCompletion(sourceType_))) {
    Finish();
    return;
  }
  CVylPage::OnCtrl(id);
}
