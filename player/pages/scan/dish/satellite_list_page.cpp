#include "player/pages/scan/dish/satellite_list_page.h"

#include "platform/gdi/gdi_blit.h"
#include "platform/mfc/list.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/satellite_data_page.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {
constexpr int kListId = 3344, kCounter = 3539, kImport = 3625, kNew = 3626, kDelete = 3627, kUp = 3345, kDown = 3346;
// Opening a row leaves the page and destroys the list that is still sending its click: the
// open waits for the notice to return.
constexpr UINT kOpenTimer = 0x4D71;

void DeleteList(CObList*& list) {
  if (list == nullptr) return;
  while (!list->IsEmpty()) delete list->RemoveHead();
  delete list;
  list = nullptr;
}
}  // namespace

CSettingDvbsSatelliteListPage::CSettingDvbsSatelliteListPage(int pageId, CPageLinker* linker) : CDishPage(pageId, linker) {}

CSettingDvbsSatelliteListPage::~CSettingDvbsSatelliteListPage() {
  FreeSatellites();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
  }
}

void CSettingDvbsSatelliteListPage::FreeSatellites() { DeleteList(satellites_); }

void CSettingDvbsSatelliteListPage::CalcLayout() {
  IPageFrame* frame = GetFrame();
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  int top = 329, bottom = 791, margin = 41;
  if (aspect == 1) top = 310, bottom = 772;
  if (aspect == 2) top = 222, bottom = 582, margin = 35;
  if (aspect == 3) top = 245, bottom = 707;
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  listRect_ = RECT{arabic ? 54 : 444, top, arabic ? 849 : 1239, bottom};
  frameRect_ = RECT{listRect_.left - 11, top - 11, listRect_.right + 11, bottom + margin};
  CVylPage::CalcLayout();
}

BOOL CSettingDvbsSatelliteListPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  frame_.reset(LoadBitmap(2120));
  font_ = std::make_unique<CFont>();
  font_->CreatePointFont(200, u"Segoe UI");
  list_ = new CFadeList();
  IPageFrame* frame = GetFrame();
  list_->rightToLeft = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  list_->SetFont(font_.get());
  list_->SetDesignSize(listRect_.right - listRect_.left, listRect_.bottom - listRect_.top);
  list_->ShowHeader(false);
  list_->SetBkColor(RGB(0x31, 0x31, 0x31));
  list_->SetHeaderTextColor(RGB(0xFF, 0xFF, 0xFF));
  list_->SetTextColor(RGB(0, 0, 0));
  list_->SetColumnCount(2);
  list_->SetColumn(0, u"Longitude", 120);
  list_->SetColumn(1, u"Satellite", 600);
  RECT device;
  ScaleRect(&listRect_, &device);
  if (!list_->Create(nullptr, u"List", WS_CHILD | WS_VISIBLE | WS_TABSTOP, device, GetMainWnd(), kListId)) {
    delete list_;
    list_ = nullptr;
    return FALSE;
  }
  CString folder;
  if (Store() == nullptr || Store()->GetSatelliteNativePath(folder) != ERROR_SUCCESS) return FALSE;
  satellites_ = CSatelliteInfo::LoadFolder(folder);
  if (satellites_ != nullptr) {
    for (POSITION pos = satellites_->GetHeadPosition(); pos;) {
      const auto* satellite = static_cast<CSatelliteInfo*>(satellites_->GetNext(pos));
      CString longitude;
      longitude.Format(u"[%03.1fE]", satellite->m_nPosition / 10.0);
      const int row = list_->InsertItem(list_->GetItemCount(), longitude.GetString());
      list_->SetItemText(row, 1, satellite->m_strName.GetString());
      list_->SetItemData(row, static_cast<DWORD_PTR>(satellite->m_nPosition));
    }
    UpdateCounter();
    ScrollToSelected();
  }
  ChromeOn(377);
  return TRUE;
}

void CSettingDvbsSatelliteListPage::Deactivate() {
  KillTimer(kOpenTimer);
  FreeSatellites();
  if (list_ != nullptr) {
    if (list_->m_hWnd != nullptr) list_->DestroyWindow();
    delete list_;
    list_ = nullptr;
  }
  font_.reset();
  frame_.reset();
  ChromeOff();
  CVylPage::Deactivate();
}

void CSettingDvbsSatelliteListPage::ScrollToSelected() {
  if (list_ == nullptr) return;
  const int row = selected_ >= 0 && selected_ < list_->GetItemCount() ? selected_ : 0;
  if (list_->GetItemCount() > 0) {
    list_->SetCurSel(row);
    list_->EnsureVisible(row);
  }
  UpdateCounter();
}

void CSettingDvbsSatelliteListPage::UpdateCounter() {
  const int count = list_ != nullptr ? list_->GetItemCount() : 0;
  const int row = list_ != nullptr ? list_->GetCurSel() : -1;
  CString text;
  text.Format(u"%d / %d", row >= 0 && count > 0 ? row + 1 : 0, count);
  SetCtrlText(kCounter, text);
}

void CSettingDvbsSatelliteListPage::OnDraw(CDC* dc, const RECT* rect) {
  if (frame_ == nullptr || dc == nullptr || rect == nullptr) return;
  RECT device;
  ScaleRect(&frameRect_, &device);
  if (rect->right <= device.left || rect->bottom <= device.top) return;
  if (GetFrame() != nullptr && GetFrame()->GetCurrentLanguage() == 1025) {
    RECT arabic{42, frameRect_.top, frameRect_.right, frameRect_.bottom};
    ScaleRect(&arabic, &device);
  }
  BITMAP info{};
  frame_->GetBitmap(&info);
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(frame_.get());
  TransparentBlt(*dc, device.left, device.top, device.right - device.left, device.bottom - device.top, memory, 0, 0,
                 info.bmWidth, info.bmHeight, RGB(255, 0, 255));
  memory.SelectObject(old);
}

void CSettingDvbsSatelliteListPage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  if (list_ != nullptr && list_->m_hWnd != nullptr) {
    RECT device;
    ScaleRect(&listRect_, &device);
    list_->MoveWindow(device.left, device.top, device.right - device.left, device.bottom - device.top, TRUE);
  }
}

BOOL CSettingDvbsSatelliteListPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY && lParam != 0) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != static_cast<UINT_PTR>(kListId)) return FALSE;
    if (header->code == NM_CLICK) SetTimer(kOpenTimer, 0);
    if (header->code == LVN_ITEMCHANGED) UpdateCounter();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsSatelliteListPage::OnTimer(UINT_PTR id) {
  if (id == kOpenTimer) {
    KillTimer(kOpenTimer);
    OpenSelected();
    return;
  }
  CVylPage::OnTimer(id);
}

void CSettingDvbsSatelliteListPage::OpenSelected() {
  if (list_ == nullptr || GetLinker() == nullptr) return;
  const int row = list_->GetCurSel();
  if (row < 0) return;
  const CString name = list_->GetItemText(row, 1);
  if (!GetLinker()->ActivatePage(72, nullptr)) return;
  if (auto* data = dynamic_cast<CSettingDvbsSatelliteDataPage*>(GetLinker()->GetActivePage())) {
    data->SetSatellite(row, name);
    data->FillFromSatellite();
  }
  if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(TRUE);
}

void CSettingDvbsSatelliteListPage::Reload() {
  CString folder;
  if (Store() != nullptr) Store()->GetSatelliteNativePath(folder);
  if (satellites_ != nullptr) CSatelliteInfo::SaveFolder(folder, satellites_);
  FreeSatellites();
  satellites_ = CSatelliteInfo::LoadFolder(folder);
  UpdateCounter();
}

void CSettingDvbsSatelliteListPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kImport:
      if (GetLinker() != nullptr) GetLinker()->ActivatePage(77, nullptr);
      return;
    case kNew:
      if (GetLinker() != nullptr) GetLinker()->ActivatePage(72, nullptr);
      return;
    case kDelete: {
      const int row = list_ != nullptr ? list_->GetCurSel() : -1;
      if (row >= 0 && satellites_ != nullptr) {
        if (POSITION pos = satellites_->FindIndex(row)) {
          static_cast<CSatelliteInfo*>(satellites_->GetAt(pos))->m_bRemoveOnSave = true;
          list_->DeleteItem(row);
        }
      }
      Reload();
      return;
    }
    case kUp:
    case kDown:
      if (list_ != nullptr) list_->Scroll(id == kUp ? -1 : 1);
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingDvbsSatelliteListPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focus = FocusId();
  if (focus == 0) return;
  if (key == VK_UP) {
    if (focus == -1) FocusOn(kDelete);
    else if (focus == kImport) FocusVideoOr(kDelete);
    else CVylPage::OnKeyDown(key, repeat, flags);
  } else if (key == VK_DOWN) {
    if (focus == -1) FocusOn(kImport);
    else if (focus == kDelete) FocusVideoOr(kImport);
    else MoveFocus(FALSE);
  } else {
    if (focus == -1 || (focus >= kImport && focus <= kDelete)) FocusOn(kListId);
    else FocusOn(kImport);
  }
}
