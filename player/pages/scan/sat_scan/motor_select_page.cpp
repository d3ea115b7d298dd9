/*
 * Shows the stored dish positions as a check list and opens the satellite scan page for the ticked
 * ones or for all. Activate creates the control before filling it, and each row index is also the
 * index into entries_, which the tick handling relies on. Clicks copy the control's tick into
 * entries_, and OpenScanPage reads the ticks from there, not from the control. Deactivate destroys
 * the control and frees the loaded satellites.
 */
#include "player/pages/scan/sat_scan/motor_select_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/message.h"
#include "platform/user/input.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {
constexpr UINT kListId = 10001;
constexpr int kTickedButton = 4157, kAllButton = 3208;
// Said when "scan ticked ones" finds no row ticked (the scan would cover every position).
constexpr int kNoneTickedText = 8653;
// Indexed by the frame's aspect index, in design units that ScaleRect turns into device pixels.
constexpr RECT kRects[4] = {{435, 380, 1000, 860}, {435, 360, 1000, 780}, {435, 300, 1000, 565}, {435, 320, 1000, 665}};
// The first row serves every language but Arabic; the column is the check list's state number, so
// the order matters.
constexpr int kImages[2][8] = {{2312, 2314, 2315, 2313, 2316, 2318, 2319, 2317},
                               {2478, 2480, 2481, 2479, 2482, 2484, 2485, 2483}};
}  // namespace

CSettingDvbsMotorSelectSatellitePage::CSettingDvbsMotorSelectSatellitePage(int pageId, CPageLinker* linker, bool radio)
    : CVylPage(pageId, linker), radio_(radio) {}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full types.
CSettingDvbsMotorSelectSatellitePage::~CSettingDvbsMotorSelectSatellitePage() = default;

BOOL CSettingDvbsMotorSelectSatellitePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  SetTitleImage(2015);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, 106);
  ShowBkgSubtitle(TRUE, 120);
  ShowTime(TRUE);
  ShowDate(TRUE);
  InitSatelliteList();
  FillPositionList();
  SetCounter(0);
  return TRUE;
}

BOOL CSettingDvbsMotorSelectSatellitePage::InitSatelliteList() {
  if (list_ != nullptr && list_->m_hWnd != nullptr) list_->DestroyWindow();
  list_ = std::make_unique<CCheckList>();
  const int language = GetFrame() != nullptr ? GetFrame()->GetCurrentLanguage() : 0;
  // 1025 is the Windows language id for Arabic (Saudi Arabia); it selects the second image row and
  // moves the list to the left.
  const bool arabic = language == 1025;
  for (int state = 0; state < 8; ++state)
    if (CBitmap* bitmap = LoadBitmap(kImages[arabic ? 1 : 0][state])) list_->SetStateBitmap(state, bitmap);
  // Held in a member so that it outlives this method; it is declared before list_ and so is
  // destroyed after it.
  font_ = std::make_unique<CFont>();
  font_->CreatePointFont(200, u"Segoe UI");
  list_->SetFont(font_.get());
  list_->SetColumnCount(1);
  list_->SetColumn(0, u"Program", 300);
  const int aspect = GetFrame() != nullptr ? GetFrame()->GetAspectIndex() : 0;
  if (aspect >= 0 && aspect <= 3) {
    listRect_ = kRects[aspect];
    if (arabic) {
      listRect_.left = 235;
      listRect_.right = 890;
    }
  } else {
    // An unknown aspect index is only logged: listRect_ keeps its last value, at first the
    // rectangle of index 0, and the list is still created.
    CString text;
    text.Format(u"[Error][%s] Unknow Screen Aspect ratio %d\n", u"CSettingDvbsMotorSelectSatellitePage::InitSatelliteList",
                aspect);
    OutputDebugStringW(text.GetString());
  }
  list_->SetDesignSize(listRect_.right - listRect_.left, listRect_.bottom - listRect_.top);
  RECT device{};
  ScaleRect(&listRect_, &device);
  list_->Create(nullptr, u"List", WS_CHILD | WS_VISIBLE | WS_TABSTOP, device, GetMainWnd(), kListId);
  return TRUE;
}

void CSettingDvbsMotorSelectSatellitePage::FillPositionList() {
  entries_.clear();
  if (list_ != nullptr) list_->DeleteAllItems();
  CVylConfigure* store = GetFrame() != nullptr ? GetFrame()->GetConfigure() : nullptr;
  if (store == nullptr) return;
  CVylRegKey* key = store->OpenDeviceKey(GetFrame()->GetCurrentDeviceName());
  if (key == nullptr) return;
  // Gaps and satellites that fail to load are skipped, so rows and positions drift apart: if only
  // positions 1 and 3 load, they become rows 0 and 1. That is why each entry keeps its position.
  for (int position = 1; position <= 60; ++position) {
    CString name;
    if (store->GetSatName(key, position, name, TRUE) != ERROR_SUCCESS) continue;
    std::unique_ptr<CSatelliteInfo> satellite(CSatelliteInfo::Load(name));
    if (satellite == nullptr) continue;
    CString text;
    // m_nPosition is in tenths of a degree, so 192 shows as 19.2E. The text must be built before
    // the satellite is moved into its entry.
    text.Format(u"Pos %d-[%03.1fE] %s", position, satellite->m_nPosition / 10.0, satellite->m_strName.GetString());
    if (list_ != nullptr) list_->InsertItem(list_->GetItemCount(), text.GetString());
    entries_.push_back({position, std::move(satellite), true});
  }
  // The loop skips with continue and never returns, so the opened key always reaches this close.
  store->CloseDeviceKey(key);
}

void CSettingDvbsMotorSelectSatellitePage::UpdateEntryCheck(int row) {
  if (list_ == nullptr || row < 0 || row >= static_cast<int>(entries_.size())) return;
  entries_[static_cast<size_t>(row)].ticked = list_->GetCheck(row);
}

void CSettingDvbsMotorSelectSatellitePage::SetCounter(int row) {
  CString text;
  // Rows count from 0 and the label from 1; a selection of -1 shows as 0.
  text.Format(u"%d / %d", row + 1, static_cast<int>(entries_.size()));
  if (CWnd* label = GetMainWnd()->GetDlgItem(3535)) {
    label->SetWindowText(text.GetString());
    label->Invalidate(TRUE);
  }
}

BOOL CSettingDvbsMotorSelectSatellitePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY && list_ != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == kListId) {
      const int selected = list_->GetCurSel();
      // The tick is read back from the control, so it must already have changed when the click is
      // notified.
      if (header->code == static_cast<UINT>(NM_CLICK) && selected >= 0) UpdateEntryCheck(selected);
      // -101 is the list view's LVN_ITEMCHANGED, so the counter follows the selection however it
      // moves.
      if (header->code == static_cast<UINT>(-101)) SetCounter(selected);
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsMotorSelectSatellitePage::OpenScanPage(bool handTicked) {
  CPageLinker* linker = GetLinker();
  if (linker == nullptr) return;
  // Positions are copied to a local first, so the hand-over after the page switch does not depend
  // on this page's entries.
  std::vector<int> ticked;
  for (const PositionEntry& entry : entries_)
    if (entry.ticked) ticked.push_back(entry.position);
  // No row ticked: handing nothing would make the scan cover every stored position.
  if (handTicked && ticked.empty()) {
    CString text;
    if (CResHolder* holder = GetResHolder()) holder->LoadStrById(kNoneTickedText, text, nullptr);
    GetFrame()->ShowMessageBox(text, CString(u"Corvexa TV Player"), 0, false);
    return;
  }
  if (!linker->ActivatePage(radio_ ? 79 : 68, nullptr) || !handTicked) return;
  // The scan page must already be active to take positions. The radio page derives from this
  // class, so the cast fits both; any other active page gets nothing.
  if (auto* scan = dynamic_cast<CSettingDvbsFreqScanPage*>(linker->GetActivePage()))
    for (int position : ticked) scan->AddScanPosition(position);
}

void CSettingDvbsMotorSelectSatellitePage::OnCtrl(UINT id) {
  switch (id) {
    case 3166:
      if (list_ != nullptr) list_->Scroll(-1);
      return;
    case 3167:
      if (list_ != nullptr) list_->Scroll(1);
      return;
    case kAllButton:
      OpenScanPage(false);
      return;
    case kTickedButton:
      OpenScanPage(true);
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingDvbsMotorSelectSatellitePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // The four arrow codes are consecutive, from VK_LEFT to VK_DOWN, so one range test covers them.
  if (key < VK_LEFT || key > VK_DOWN) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  const int id = focus->GetDlgCtrlID();
  CWnd* main = GetMainWnd();
  if (key == VK_LEFT || key == VK_RIGHT) {
    // Left and right both toggle between the list and the buttons; coming back always selects the
    // first row.
    if (list_ != nullptr && focus->m_hWnd == list_->m_hWnd) {
      if (CWnd* button = main->GetDlgItem(kTickedButton)) button->SetFocus();
    } else if ((id == kAllButton || id == kTickedButton) && list_ != nullptr) {
      list_->SetCurSel(0);
      list_->SetFocus();
    }
    return;
  }
  // Up and down swap the two buttons; with the focus elsewhere they do nothing here.
  if (id == kAllButton || id == kTickedButton)
    if (CWnd* other = main->GetDlgItem(id == kAllButton ? kTickedButton : kAllButton)) other->SetFocus();
}

void CSettingDvbsMotorSelectSatellitePage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  if (list_ != nullptr && list_->m_hWnd != nullptr) {
    RECT device{};
    // Recomputed from the design rectangle each time, so rounding does not build up over repeated
    // resizes.
    ScaleRect(&listRect_, &device);
    list_->MoveWindow(device);
    list_->Invalidate(TRUE);
  }
}

void CSettingDvbsMotorSelectSatellitePage::Deactivate() {
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, 106);
  ShowBkgSubtitle(FALSE, 106);
  ShowTime(FALSE);
  ShowDate(FALSE);
  // Only the satellites are freed; positions and ticks stay until FillPositionList clears them on
  // the next activation.
  for (PositionEntry& entry : entries_) entry.satellite.reset();
  if (list_ != nullptr && list_->m_hWnd != nullptr) list_->DestroyWindow();
  list_.reset();
  CVylPage::Deactivate();
}
