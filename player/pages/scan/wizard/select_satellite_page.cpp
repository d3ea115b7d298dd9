/*
 * Fills a list with the satellites of the folder and stores the chosen one's file path under an
 * input number. Two fixed entries come first and the satellites follow from entry 2 in the order
 * of satellites_, so the code converts between the two with an offset of 2. Activate builds the
 * satellite list, then the port list, then the positioner marks. A new choice of satellite updates
 * current_ and, for a positioner, input_. On Next, SaveChoice fills outgoing_ before the wizard
 * moves on to page 99 or 103.
 */
#include "player/pages/scan/wizard/select_satellite_page.h"

#include "platform/mfc/list.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/wizard/satellite_info_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

namespace {
constexpr int kLabel = 3825, kSatellites = 3620, kPorts = 5011, kPortLabel = 3616, kSatLabel = 3619, kEdit = 3627;
// "New satellite…": the wizard's own entry text.
constexpr int kNewSatelliteText = 9300;
// "No positioner position is free."
constexpr int kNoPositionText = 8550;
constexpr int kLastPosition = 59;

CString WithSeparator(CString folder) {
  if (!folder.IsEmpty() && folder.Right(1) != u"/" && folder.Right(1) != u"\\") folder += u"/";
  return folder;
}
}  // namespace

CSettingWizardDvbsSelectSatellitePage::~CSettingWizardDvbsSelectSatellitePage() { FreeList(); }

// MarkMotorPositions searches the list for exactly this text, so the entries have to be built here
// too. The position stays in degrees east: 3550 gives "[355.0E]".
CString CSettingWizardDvbsSelectSatellitePage::ItemText(int position, const CString& name) {
  CString text;
  text.Format(u"[%03.1fE] %s", position / 10.0, name.GetString());
  return text;
}

void CSettingWizardDvbsSelectSatellitePage::SetParam(int param) { received_ = wizard::DvbsStep::Unpack2(param); }

// Both the records and the list that held them are deleted. current_ points into satellites_ and
// must not outlive it.
void CSettingWizardDvbsSelectSatellitePage::FreeList() {
  for (CSatelliteInfo* satellite : satellites_) delete satellite;
  satellites_.clear();
  delete list_;
  list_ = nullptr;
  current_ = nullptr;
}

// Moves a control 100 design units down, in the layout entry as well as on screen. The original y
// is kept on the first call and reused afterwards: an entry at 200 goes to 300 on every activation
// rather than to 300, then 400. The two saved values serve ids 3619 and 3620 only.
void CSettingWizardDvbsSelectSatellitePage::MoveDown(int id) {
  CUiCtrlList* layout = GetLayout();
  const int index = layout != nullptr ? layout->FindById(id) : -1;
  if (index < 0) return;
  auto* entry = const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)));
  int& base = id == kSatLabel ? baseY3619_ : baseY3620_;
  if (base < 0) base = entry->y;
  entry->y = base + 100;
  if (CWnd* control = Ctrl(id)) {
    int x, y, cx, cy;
    ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
    control->MoveWindow(x, y, cx, cy, TRUE);
  }
}

BOOL CSettingWizardDvbsSelectSatellitePage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  CBitmapComboBox* combo = Combo(kSatellites);
  if (combo == nullptr) return FALSE;
  // A satellite's name can be longer than its box: it ends in an ellipsis.
  combo->textFormat |= DT_END_ELLIPSIS;
  if (CBitmapComboBox* ports = Combo(kPorts)) ports->textFormat |= DT_END_ELLIPSIS;
  combo->ResetContent();
  combo->InsertString(0, LoadText(192).GetString());
  combo->InsertString(1, LoadText(kNewSatelliteText).GetString());
  // "New satellite…" is the default. A stored "0" selects entry 0, and a stored path selects the
  // satellite with that file; a path that matches no loaded satellite leaves the default.
  int selection = 1;
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return FALSE;
  input_ = received_.input;
  connectType_ = received_.second;
  CString stored;
  if (Store()->GetSatName(key, input_, stored, connectType_ == DVBS_CONNECT_MOTOR) != ERROR_SUCCESS) stored.Empty();
  if (stored == u"0") selection = 0;
  CString folder;
  if (Store()->GetSatelliteNativePath(folder) != ERROR_SUCCESS) {
    CloseKey(key);
    return FALSE;
  }
  folder = WithSeparator(folder);
  FreeList();
  list_ = CSatelliteInfo::LoadFolder(folder);
  if (list_ != nullptr) {
    for (POSITION at = list_->GetHeadPosition(); at != nullptr;) {
      auto* satellite = dynamic_cast<CSatelliteInfo*>(list_->GetNext(at));
      if (satellite == nullptr) continue;
      satellites_.push_back(satellite);
      // The entry has to land at the end of the list, because later code takes selection - 2 as
      // the index in satellites_.
      const int item = combo->AddString(ItemText(satellite->m_nPosition, satellite->m_strName).GetString());
      if (!stored.IsEmpty() && satellite->m_strFilePath == stored) selection = item;
    }
  }
  combo->SetCurSel(selection);
  CloseKey(key);
  // Two entries are fixed, so three or more mean that at least one satellite was loaded.
  EnableCtrl(kEdit, combo->GetCount() >= 3);
  FillPortList();
  if (connectType_ == DVBS_CONNECT_MOTOR) MarkMotorPositions();
  if (showPorts_ != 0) {
    ShowCtrl(kPortLabel, SW_SHOW);
    ShowCtrl(kPorts, SW_SHOW);
    MoveDown(kSatLabel);
    MoveDown(kSatellites);
  }
  // Called directly so that Next, current_ and a positioner's input_ fit the entry selected above,
  // without waiting for the user to change it.
  OnSatelliteSelChange();
  return TRUE;
}

// Lists the ports by number first, then replaces the text of those whose stored satellite file can
// be loaded: "2" becomes "2 - [19.2E]Astra". Entry i - 1 stands for port i throughout. showPorts_
// keeps its former value for a type that has no ports and lies outside 0 to 2.
void CSettingWizardDvbsSelectSatellitePage::FillPortList() {
  const int ports = wizard::PortCount(connectType_);
  CBitmapComboBox* combo = Combo(kPorts);
  if (ports > 0) {
    showPorts_ = 1;
  } else if (connectType_ >= 0 && connectType_ <= 2) {
    showPorts_ = 0;
  }
  if (combo == nullptr) return;
  combo->ResetContent();
  for (int i = 1; i <= ports; ++i) {
    CString text;
    text.Format(u"%d", i);
    combo->AddString(text.GetString());
  }
  combo->SetCurSel(input_ - 1);
  CVylRegKey* key = OpenKey();
  for (int i = 1; key != nullptr && i <= ports; ++i) {
    CString path;
    if (Store()->GetSatName(key, i, path, FALSE) != ERROR_SUCCESS) continue;
    std::unique_ptr<CSatelliteInfo> satellite(CSatelliteInfo::Load(path));
    if (satellite == nullptr) continue;
    CString text;
    text.Format(u"%d - [%03.1fE]%s", i, satellite->m_nPosition / 10.0, satellite->m_strName.GetString());
    // Deleting the selected entry would lose the selection, so it is read before the swap and set
    // again after it.
    const int selected = combo->GetCurSel();
    combo->DeleteString(i - 1);
    combo->InsertString(i - 1, text.GetString());
    combo->SetCurSel(selected);
  }
  CloseKey(key);
  if (CWnd* label = Ctrl(kLabel)) label->Invalidate(TRUE);
}

// Adds the position number to satellites already stored for the positioner: "[19.2E] Astra" at
// position 3 becomes "[19.2E] Astra - Pos3". A marked entry no longer matches the plain text, so
// it keeps Pos3 even if the same satellite is also stored at 7. The entry goes back to its old
// index, which keeps the offset to satellites_ right.
void CSettingWizardDvbsSelectSatellitePage::MarkMotorPositions() {
  CBitmapComboBox* combo = Combo(kSatellites);
  CVylRegKey* key = OpenKey();
  for (int i = 1; combo != nullptr && key != nullptr && i <= kLastPosition; ++i) {
    CString path;
    if (Store()->GetSatName(key, i, path, TRUE) != ERROR_SUCCESS) continue;
    std::unique_ptr<CSatelliteInfo> satellite(CSatelliteInfo::Load(path));
    if (satellite == nullptr) continue;
    const CString text = ItemText(satellite->m_nPosition, satellite->m_strName);
    const int at = combo->FindStringExact(-1, text.GetString());
    if (at < 0) continue;
    CString marked;
    marked.Format(u"%s - Pos%d", text.GetString(), i);
    const int selected = combo->GetCurSel();
    combo->DeleteString(at);
    combo->InsertString(at, marked.GetString());
    combo->SetCurSel(selected);
  }
  CloseKey(key);
}

void CSettingWizardDvbsSelectSatellitePage::OnSatelliteSelChange() {
  CBitmapComboBox* combo = Combo(kSatellites);
  const int selection = combo != nullptr ? combo->GetCurSel() : 0;
  EnableCtrl(kNext, selection != 0);
  current_ = selection >= 2 && static_cast<size_t>(selection - 2) < satellites_.size() ? satellites_[static_cast<size_t>(selection - 2)]
                                                                                      : nullptr;
  if (connectType_ != DVBS_CONNECT_MOTOR) return;
  const CString path = current_ != nullptr ? current_->m_strFilePath : CString();
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return;
  int firstFree = 0;
  int found = 0;
  // The search goes on past a free position, since the chosen satellite may be stored further up.
  // With 1 and 3 taken and the chosen file at 3, input_ becomes 3; a file stored nowhere gets 2,
  // the lowest free one.
  for (int i = 1; i <= kLastPosition; ++i) {
    CString stored;
    if (Store()->GetSatName(key, i, stored, TRUE) != ERROR_SUCCESS) {
      if (firstFree == 0) firstFree = i;
      continue;
    }
    if (stored == path) {
      found = i;
      break;
    }
  }
  CloseKey(key);
  // With every position holding another satellite there is no input: Next says so rather than
  // handing on a position that belongs to another satellite.
  input_ = found != 0 ? found : firstFree != 0 ? firstFree : 255;
}

// Selects the satellite stored for the chosen port. List index 0 is port 1, hence the + 1; a port
// with nothing stored, or with a file that is not in the list, selects entry 0.
void CSettingWizardDvbsSelectSatellitePage::OnPortSelChange() {
  CBitmapComboBox* ports = Combo(kPorts);
  CBitmapComboBox* combo = Combo(kSatellites);
  if (ports == nullptr || combo == nullptr) return;
  // The port's stored file names its satellite: a name found in the port's text would take
  // "Hotbird" for a port holding "Hotbird 13B".
  CString stored;
  if (CVylRegKey* key = OpenKey()) {
    if (Store()->GetSatName(key, ports->GetCurSel() + 1, stored, FALSE) != ERROR_SUCCESS) stored.Empty();
    CloseKey(key);
  }
  int selection = 0;
  for (size_t i = 0; !stored.IsEmpty() && i < satellites_.size(); ++i) {
    if (satellites_[i]->m_strFilePath == stored) {
      selection = static_cast<int>(i) + 2;
      break;
    }
  }
  combo->SetCurSel(selection);
}

BOOL CSettingWizardDvbsSelectSatellitePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
    if (LOWORD(wParam) == kPorts) OnPortSelChange();
    if (LOWORD(wParam) == kSatellites) OnSatelliteSelChange();
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Settles the input number by connection type: a switch takes the port list's index plus one, a
// positioner keeps the position found by OnSatelliteSelChange, and other types use 0. The same
// number goes into outgoing_ and into the store, so the next page works on the input saved here.
bool CSettingWizardDvbsSelectSatellitePage::SaveChoice() {
  CBitmapComboBox* combo = Combo(kSatellites);
  const int selection = combo != nullptr ? combo->GetCurSel() : 0;
  if (IsDvbsSwitchConnect(connectType_)) {
    CBitmapComboBox* ports = Combo(kPorts);
    input_ = (ports != nullptr ? ports->GetCurSel() : 0) + 1;
    outgoing_ = {input_, received_.second};
  } else if (connectType_ == DVBS_CONNECT_MOTOR) {
    // Only positions 1 to 59 can be stored: with every one taken by another satellite the page
    // says so rather than storing a 255th.
    if (input_ < 1 || input_ > kLastPosition) {
      if (GetFrame() != nullptr) ShowBox(LoadText(kNoPositionText), LoadText(120));
      return false;
    }
    outgoing_ = {input_, DVBS_CONNECT_MOTOR};
  } else {
    input_ = 0;
    outgoing_ = {0, DVBS_CONNECT_DIRECT};
  }
  // For "New satellite…" the path stays empty. Page 99 receives the same input number and stores
  // the new file's path for it once that file is written.
  CString path;
  if (selection != 1 && selection >= 2 && static_cast<size_t>(selection - 2) < satellites_.size())
    path = satellites_[static_cast<size_t>(selection - 2)]->m_strFilePath;
  if (CVylRegKey* key = OpenKey()) {
    Store()->SetSatName(key, input_, path, connectType_ == DVBS_CONNECT_MOTOR);
    CloseKey(key);
  }
  return true;
}

void CSettingWizardDvbsSelectSatellitePage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (static_cast<int>(id)) {
    case kEdit:
    case kSkip:
      return;
    case kBack:
      // outgoing_ is filled by SaveChoice, so this tests the type of the last saved choice. Going
      // back takes one switch off the saved count but never goes below 1: 3 becomes 2, and 1 stays
      // 1.
      if (IsDvbsSwitchConnect(outgoing_.second)) {
        if (CVylRegKey* key = OpenKey()) {
          DWORD saved = 0;
          if (Store()->GetTotalSwitchSaved(key, saved) == ERROR_SUCCESS && saved > 1)
            Store()->SetTotalSwitchSaved(key, saved - 1);
          CloseKey(key);
        }
      }
      CVylPage::OnCtrl(id);
      return;
    case kNext: {
      if (linker == nullptr) return;
      CBitmapComboBox* combo = Combo(kSatellites);
      const int selection = combo != nullptr ? combo->GetCurSel() : 0;
      if (selection == 0) return;
      if (!SaveChoice()) return;
      // The second value 1 puts page 99 in its mode for a new satellite. That page unpacks four
      // values, so Pack4 is needed here, while page 103 is given the two of outgoing_.
      // SetConnectType has to follow WizardNext, when the active page is already the new one.
      if (selection == 1) {
        MakeNext(99);
        const int type = connectType_;
        if (linker->WizardNext(wizard::DvbsStep{outgoing_.input, 1, type, 0}.Pack4())) {
          if (auto* info = dynamic_cast<CSettingWizardDvbsSatelliteInfoPage*>(linker->GetActivePage()))
            info->SetConnectType(type);
        }
      } else {
        MakeNext(103);
        linker->WizardNext(outgoing_.Pack2());
      }
      return;
    }
    default:
      CVylPage::OnCtrl(id);
  }
}

// Left and Right move between the satellite list and the buttons: from the list to Back, and from
// elsewhere to the list. False means the key was not dealt with here.
bool CSettingWizardDvbsSelectSatellitePage::OwnArrow(UINT key, int focus) {
  if (focus == kSatellites) {
    // Up and Down step through the combo box's own list.
    if (key == VK_UP || key == VK_DOWN) return true;
    FocusOn(kBack);
    return true;
  }
  if (key == VK_LEFT || key == VK_RIGHT) {
    FocusOn(kSatellites);
    return true;
  }
  return false;
}

void CSettingWizardDvbsSelectSatellitePage::Deactivate() {
  FreeList();
  CWizardDvbsPage::Deactivate();
}
