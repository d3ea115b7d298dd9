/*
 * Offers a broadcast standard for each of up to two modules, where the second choice depends on
 * the first. Activate fills both boxes, then LoadSlots combines the stored records with what the
 * device reports about its slots. OnMessage keeps the second box and its record in step while the
 * user chooses, and Save writes the records back and passes the standards on. records_ is the
 * shared state: it holds two entries while the page is usable and is emptied otherwise, and both
 * OnMessage and Save test for that size.
 */
#include "player/pages/settings_general/menus/cam_module_page.h"

#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/controls.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"

using namespace settings_menus;

namespace {
constexpr int kHeading = 5152;
constexpr int kLabel1 = 5150, kLabel2 = 5151, kBox1 = 5153, kBox2 = 5154, kOk = 4159, kCancel = 3208, kBack = 3811,
              kNext = 3812;
}  // namespace

CSettingDtvCamModulePage::CSettingDtvCamModulePage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
CSettingDtvCamModulePage::~CSettingDtvCamModulePage() = default;

// With one module the first box offers all three standards. With two, the first slot is limited to
// DVB-S and the second to DVB-T or DVB-C, so the boxes share nothing but N/A. For box 5153 a count
// of 0 gives the same list as 2, which is why Activate refills that box only for a count of 1.
std::vector<CSettingDtvCamModulePage::Item> CSettingDtvCamModulePage::ItemsFor(int box, int slots) {
  if (box == kBox1) {
    if (slots == 1) return {{u"N/A", 0}, {u"DVB-S", 3}, {u"DVB-T", 1}, {u"DVB-C", 4}};
    return {{u"N/A", 0}, {u"DVB-S", 3}};
  }
  if (slots == 2) return {{u"N/A", 0}, {u"DVB-T", 1}, {u"DVB-C", 4}};
  return {{u"N/A", 0}};
}

bool CSettingDtvCamModulePage::IsValidStandard(INT standard) {
  return standard == 0 || standard == 1 || standard == 3 || standard == 4;
}

void CSettingDtvCamModulePage::FillBox(int box, int slots) {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, box);
  if (combo == nullptr) return;
  combo->ResetContent();
  for (const Item& item : ItemsFor(box, slots)) {
    const int index = combo->AddString(item.text);
    // The standard travels as item data because positions differ between the lists: DVB-C is item
    // 3 in the first box with one module, but item 2 in the second box with two.
    combo->SetItemData(index, static_cast<DWORD>(item.standard));
  }
  combo->SetCurSel(0);
}

int CSettingDtvCamModulePage::SelectedStandard(int box) const {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, box);
  if (combo == nullptr || combo->GetCurSel() < 0) return 0;
  return static_cast<int>(combo->GetItemData(combo->GetCurSel()));
}

void CSettingDtvCamModulePage::SelectStandard(int box, int standard) {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, box);
  if (combo == nullptr) return;
  const int index = FindItemByData(*combo, static_cast<DWORD>(standard));
  // A negative index means the list lacks this standard; item 0 is N/A in every list, so that is
  // the fallback.
  combo->SetCurSel(index >= 0 ? index : 0);
}

// The standards come from the store, but when a device is available it is asked last which slots
// are occupied, so its answer replaces the stored present values. The slot count must therefore be
// taken after that call.
void CSettingDtvCamModulePage::LoadSlots() {
  records_ = {CamSlotRecord{0, 0, 0}, CamSlotRecord{0, 1, 0}};
  CVylConfigure* store = StoreOf(*this);
  IPageFrame* frame = GetFrame();
  // Without the device's key the default records stand.
  if (CVylRegKey* key = store != nullptr && frame != nullptr ? store->OpenDeviceKey(frame->GetCurrentDeviceName())
                                                             : nullptr) {
    for (INT slot = 0; slot < 2; ++slot) {
      CamSlotRecord record;
      if (store->GetCamSlot(key, slot, &record) == ERROR_SUCCESS && IsValidStandard(record.standard)) {
        // Save uses record.slot to pick where it writes, so the loop's index replaces whatever
        // number was stored.
        record.slot = slot;
        records_[static_cast<size_t>(slot)] = record;
      }
    }
    store->CloseDeviceKey(key);
  }
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  const int device = CurrentDeviceOf(*this);
  if (wrapper != nullptr && device >= 0) wrapper->GetCamSlotsExistence(device, &records_[0].present, &records_[1].present);
  slotCount_ = (records_[0].present != 0 ? 1 : 0) + (records_[1].present != 0 ? 1 : 0);
  // A second module counts only beside a first one set to DVB-S. With stored standards 0 and 4,
  // record 1 becomes absent with standard 0, yet slotCount_ stays 2 so that choosing DVB-S later
  // can enable the second box again.
  if (slotCount_ == 2 && records_[0].standard != 3) {
    records_[1].present = 0;
    records_[1].standard = 0;
  }
  standard0_ = records_[0].standard;
  standard1_ = records_[1].standard;
}

BOOL CSettingDtvCamModulePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 309);
  SetCtrlText(*this, kLabel1, CString(u"Cam Module 1:"));
  SetCtrlText(*this, kLabel2, CString(u"Cam Module 2:"));
  headingFont_ = std::make_unique<CFont>();
  if (auto* heading = FindCtrl<CLabel>(*this, kHeading); heading != nullptr && headingFont_->CreatePointFont(240, u"Segoe UI")) {
    heading->SetFont(headingFont_.get());
  }
  FillBox(kBox1, 0);
  FillBox(kBox2, 0);
  EnableCtrl(kBox1, FALSE);
  EnableCtrl(kBox2, FALSE);
  if (IsWizardStep()) {
    ShowCtrl(kOk, SW_HIDE);
    ShowCtrl(kCancel, SW_HIDE);
    ShowCtrl(kNext, SW_SHOW);
    ShowCtrl(kBack, SW_SHOW);
  }
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  const int device = CurrentDeviceOf(*this);
  if (wrapper == nullptr || device < 0 || !wrapper->IsSupportDualCAM(device)) {
    // Empty records turn Save into a no-op, so in the wizard the Next button can still move on
    // without storing anything.
    records_.clear();
    slotCount_ = 0;
    EnableCtrl(kOk, FALSE);
  } else {
    LoadSlots();
    if (slotCount_ == 1) {
      FillBox(kBox1, 1);
      EnableCtrl(kBox1, TRUE);
      SelectStandard(kBox1, standard0_);
    } else if (slotCount_ == 2) {
      EnableCtrl(kBox1, TRUE);
      FillBox(kBox2, 2);
      // With any other first standard both boxes stay on N/A and the second stays disabled,
      // matching what LoadSlots did to record 1.
      if (standard0_ == 3) {
        SelectStandard(kBox1, 3);
        EnableCtrl(kBox2, TRUE);
        SelectStandard(kBox2, standard1_);
      }
    }
  }
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame != nullptr) {
    if (frame->IsMultiView() && player != nullptr && !player->IsMultiChannelPreview()) player->ToggleMultiView(nullptr, 0, 0);
    frame->StopCurrentState();
  }
  SetVideoFrame(FALSE);
  return TRUE;
}

void CSettingDtvCamModulePage::Deactivate() {
  HideSettingsFrame(*this);
  records_.clear();
  CVylPage::Deactivate();
  headingFont_.reset();  // after the label that drew with it
}

BOOL CSettingDtvCamModulePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && records_.size() == 2) {
    const int id = LOWORD(wParam);
    if (id == kBox1) {
      // Only DVB-S in slot one of a two-module card opens the second box. Any other choice resets
      // the box, the record and standard1_ together, so that Save cannot store a leftover second
      // standard.
      if (slotCount_ == 2 && SelectedStandard(kBox1) == 3) {
        EnableCtrl(kBox2, TRUE);
        records_[1].present = 1;
      } else {
        EnableCtrl(kBox2, FALSE);
        SelectStandard(kBox2, 0);
        records_[1].present = 0;
        records_[1].standard = 0;
        standard1_ = 0;
      }
      standard0_ = SelectedStandard(kBox1);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    if (id == kBox2) {
      standard1_ = SelectedStandard(kBox2);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Reads the boxes once more rather than relying on earlier change messages. The second record
// takes its box's value only with two modules and present set; otherwise it is written back as it
// stands.
void CSettingDtvCamModulePage::Save() {
  if (records_.size() != 2) return;
  standard0_ = SelectedStandard(kBox1);
  standard1_ = SelectedStandard(kBox2);
  records_[0].present = 1;
  records_[0].standard = standard0_;
  if (slotCount_ == 2 && records_[1].present != 0) {
    records_[1].present = 1;
    records_[1].standard = standard1_;
  }
  CVylConfigure* store = StoreOf(*this);
  IPageFrame* frame = GetFrame();
  if (CVylRegKey* key = store != nullptr && frame != nullptr ? store->OpenDeviceKey(frame->GetCurrentDeviceName())
                                                             : nullptr) {
    for (const CamSlotRecord& record : records_) store->SetCamSlot(key, record.slot, &record);
    store->CloseDeviceKey(key);
  }
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  if (frame != nullptr && (frame->IsCurrentIdentCode(162) || frame->IsCurrentIdentCode(607))) {
    KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
    INT first = records_[0].standard, second = records_[1].standard, one = 1, zero = 0;
    if (wrapper != nullptr) wrapper->SetCamStandard(CurrentDeviceOf(*this), &first, &second, &one, &zero);
    // The flag is set for DVB-T and DVB-C alike and depends on the first slot only: 4 gives true,
    // 3 gives false.
    if (host != nullptr) host->SetCamTerrestrialFlag(first == 1 || first == 4);
  }
  if (host != nullptr) host->CloseCommonInterface();
}

void CSettingDtvCamModulePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kOk:
      // Saving has to come before leaving the page, because Deactivate empties records_ and Save
      // would then return at once.
      Save();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancel:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kNext:
      Save();
      CVylPage::OnCtrl(id);
      return;
    default: CVylPage::OnCtrl(id);
  }
}
