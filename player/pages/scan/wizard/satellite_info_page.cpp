/*
 * Edits one satellite record and writes it to an XML file. SetParam has to come before Activate,
 * which reads the mode from the unpacked step: mode 1 gives a form with default values, other
 * modes load the folder and show one record. Next runs SaveSatellite, and the wizard goes on to
 * page 100 only when that returns true. The records belong to the page through satellites_, while
 * shown_ merely points at one of them, so FreeList resets them together.
 */
#include "player/pages/scan/wizard/satellite_info_page.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/mfc/list.h"
#include "platform/user/dialog.h"
#include "platform/win32/text.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/wizard/satellite_data_page.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

namespace {
constexpr int kName = 3634, kPosition = 3682, kEast = 3636, kWest = 3637;
// "A satellite file of this name is there already. Replace it…?"
constexpr int kReplaceText = 8551;
}  // namespace

CSettingWizardDvbsSatelliteInfoPage::~CSettingWizardDvbsSatelliteInfoPage() { FreeList(); }

void CSettingWizardDvbsSatelliteInfoPage::SetParam(int param) { received_ = wizard::DvbsStep::Unpack4(param); }

// An MFC CObList does not delete the objects it holds, so the records are deleted through
// satellites_ as well as the list. With the pointers reset, a second call does nothing.
void CSettingWizardDvbsSatelliteInfoPage::FreeList() {
  for (CSatelliteInfo* satellite : satellites_) delete satellite;
  satellites_.clear();
  delete list_;
  list_ = nullptr;
  shown_ = nullptr;
}

// Converts west to east, then cuts to whole tenths. The factor just above 10 lifts products that
// single precision leaves slightly under a whole tenth, which the cast would cut to the tenth
// below. 19.2 east gives about 192.0002, so 192; 5 west becomes 355, then about 3550.004, so 3550.
int CSettingWizardDvbsSatelliteInfoPage::StoredPosition(float degrees, bool west) {
  const float east = west ? 360.0f - degrees : degrees;
  // 360 east and 0 west are 0 east: the files keep 0 to 3599.
  return static_cast<int>(east * 10.00001f) % 3600;
}

BOOL CSettingWizardDvbsSatelliteInfoPage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  mode_ = received_.second;
  if (mode_ == 1) {
    SetChecked(kEast, true);
    SetChecked(kWest, false);
    west_ = 0;
    SetCtrlText(kName, LoadText(376));
    SetCtrlText(kPosition, CString(u"0.0"));
    return TRUE;
  }
  CString folder;
  if (Store() == nullptr || Store()->GetSatelliteNativePath(folder) != ERROR_SUCCESS) return FALSE;
  if (!folder.IsEmpty() && folder.Right(1) != u"/" && folder.Right(1) != u"\\") folder += u"/";
  FreeList();
  list_ = CSatelliteInfo::LoadFolder(folder);
  for (POSITION at = list_ != nullptr ? list_->GetHeadPosition() : nullptr; at != nullptr;) {
    if (auto* satellite = dynamic_cast<CSatelliteInfo*>(list_->GetNext(at))) satellites_.push_back(satellite);
  }
  // A fourth value of 2 means satellites_[0]. Below 2 or past the end nothing is shown and the
  // controls keep their contents.
  const int index = received_.fourth - 2;
  shown_ = index >= 0 && static_cast<size_t>(index) < satellites_.size() ? satellites_[static_cast<size_t>(index)] : nullptr;
  if (shown_ != nullptr) {
    SetCtrlText(kName, shown_->m_strName);
    const int p = shown_->m_nPosition;
    CString text;
    // Above 1799 the position is shown as degrees west: 3550 gives 3600 - 3550 = 50, shown as 5.0
    // with west checked. StoredPosition turns that back into 3550.
    text.Format(u"%03.1f", (p > 1799 ? 3600 - p : p) / 10.0);
    SetCtrlText(kPosition, text);
    west_ = p > 1799 ? 1 : 0;
    SetChecked(kWest, west_ == 1);
    SetChecked(kEast, west_ == 0);
  }
  return TRUE;
}

void CSettingWizardDvbsSatelliteInfoPage::Refuse(int stringId) {
  CString text;
  text.Format(LoadText(stringId == 377 ? 8553 : 8552).GetString(), LoadText(stringId).GetString());
  ShowBox(text, LoadText(stringId));
}

bool CSettingWizardDvbsSatelliteInfoPage::SaveSatellite() {
  CString name = CtrlText(kName);
  const CString typed = CtrlText(kPosition);
  // A text that is no number is refused as a position out of range is; the point is '.' in
  // every locale.
  WCHAR* end = nullptr;
  double degrees = wcstod16(typed.GetString(), &end);
  // -1 marks a text without a usable number, so the range test below refuses it. NaN has to be
  // caught here, because both comparisons of that test would be false for it.
  if (end == typed.GetString() || !std::isfinite(degrees)) degrees = -1;
  if (degrees < 0 || degrees > 360) {
    Refuse(388);
    return false;
  }
  const int position = StoredPosition(static_cast<float>(degrees), IsChecked(kWest));
  name.Trim();
  if (name.IsEmpty()) {
    Refuse(377);
    return false;
  }
  SetCtrlText(kName, name);
  CString folder;
  if (Store() != nullptr) Store()->GetSatelliteNativePath(folder);
  if (!folder.IsEmpty() && folder.Right(1) != u"/" && folder.Right(1) != u"\\") folder += u"/";
  if (mode_ != 1) {
    // Only the shown record changed: it is written to its own file, and Next moves on only once
    // the file holds it.
    if (shown_ != nullptr) {
      const CString path =
          shown_->m_strFilePath.IsEmpty() ? folder + SatelliteFileName(name) + u".xml" : shown_->m_strFilePath;
      // The edit is made on a copy. shown_ takes the new values only after the save has worked, so
      // a failed write leaves the record in memory unchanged.
      CSatelliteInfo edited(*shown_);
      edited.m_strName = name;
      edited.m_nPosition = position;
      if (FAILED(CSatelliteInfo::Save(path, &edited))) {
        ShowWriteFailed(path);
        return false;
      }
      shown_->m_strName = name;
      shown_->m_nPosition = position;
      shown_->m_strFilePath = path;
    }
    return true;
  }
  // The typed name may hold separators or "..": the file name is made safe and never empty.
  const CString path = folder + SatelliteFileName(name) + u".xml";
  std::error_code error;
  // A file this page wrote last is replaced without asking, so coming back and pressing Next again
  // raises no question. With the error_code, a failing check yields false instead of throwing.
  if (path != written_ && std::filesystem::exists(std::filesystem::path(path.ToUtf8()), error) && GetFrame() != nullptr &&
      GetFrame()->ShowMessageBox(LoadText(kReplaceText), LoadText(377), MB_YESNO, false) != IDYES)
    return false;
  CSatelliteInfo satellite;
  satellite.m_bChanged = true;
  satellite.m_nPosition = position;
  satellite.m_strName = name;
  // A file that could not be written is said, and the page stays: page 100 would find no
  // "SatName" for the input, or an older satellite's.
  if (FAILED(CSatelliteInfo::Save(path, &satellite))) {
    ShowWriteFailed(path);
    return false;
  }
  written_ = path;
  const int type = connectType_;
  if (type == DVBS_CONNECT_DIRECT || type == DVBS_CONNECT_MOTOR || IsDvbsSwitchConnect(type)) {
    if (CVylRegKey* key = OpenKey()) {
      Store()->SetSatName(key, received_.input, path, type == DVBS_CONNECT_MOTOR);
      CloseKey(key);
    }
  }
  return true;
}

void CSettingWizardDvbsSatelliteInfoPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (static_cast<int>(id)) {
    case kEast:
    case kWest:
      west_ = id == kWest ? 1 : 0;
      SetChecked(kEast, west_ == 0);
      SetChecked(kWest, west_ == 1);
      return;
    case kNext: {
      if (!SaveSatellite() || linker == nullptr) return;
      MakeNext(100);
      const int type = connectType_;
      // The connection type is handed over after the step, since only then is the active page the
      // new one.
      if (linker->WizardNext(wizard::DvbsStep{received_.input, mode_, type, 0}.Pack4())) {
        if (auto* data = dynamic_cast<CSettingWizardDvbsSatelliteDataPage*>(linker->GetActivePage()))
          data->SetConnectType(type);
      }
      return;
    }
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingWizardDvbsSatelliteInfoPage::Deactivate() {
  FreeList();
  CWizardDvbsPage::Deactivate();
}
