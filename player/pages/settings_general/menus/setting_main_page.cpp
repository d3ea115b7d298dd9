/*
 * Runs two menu pages: one leading to the settings areas, with a translucent picture for the
 * focused button, and one for general options. Activating the first loads the pictures, hides the
 * entries that do not apply, packs the rest and sets the highlight. Focus messages and control
 * colouring refresh the highlight, and a change invalidates the main window so that OnDraw blends
 * the new picture. The second can also mark the devices for first run and start a wizard. Both
 * turn button ids into pages through OpenPageById.
 */
#include "player/pages/settings_general/menus/setting_main_page.h"

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "skin/commands.h"
#include "skin/controls.h"
#include "skin/images.h"
#include "skin/pages.h"
#include "skin/strings.h"

using namespace settings_menus;

namespace {

namespace main_ids = skin::ctl::setting_main_page;
namespace general_ids = skin::ctl::setting_general_page;
constexpr int kGeneral = main_ids::kGeneralButton, kTv = main_ids::kTVButton, kRadio = main_ids::kRadioButton,
              kVideo = main_ids::kVideoButton, kPicture = main_ids::kPicturesButton, kAbout = main_ids::kAboutButton,
              kDvd = main_ids::kDVDButton, kBack = skin::cmd::kBack;
constexpr int kStorage = general_ids::kStorageButton, kSnapshots = general_ids::kSnapshotsButton,
              kDeviceChoice = general_ids::kDeviceButton, kMoreOptions = general_ids::kMoreOptionsButton,
              kWizard = general_ids::kRunTheSetUpWizardButton;
constexpr int kButtonFocusMessage = 1584;

// The row is the aspect index and the column the highlight point; HighlightFor uses columns 0, 1,
// 2, 4 and 6.
constexpr POINT kAnchors[4][7] = {
    {{898, 554}, {837, 585}, {795, 630}, {676, 657}, {751, 657}, {852, 602}, {648, 567}},  // any other
    {{908, 519}, {849, 548}, {809, 591}, {695, 616}, {767, 616}, {864, 564}, {667, 532}},  // 4:3
    {{948, 390}, {895, 411}, {864, 443}, {766, 462}, {829, 463}, {909, 423}, {737, 399}},  // 16:9
    {{935, 433}, {880, 457}, {846, 492}, {742, 513}, {808, 513}, {894, 470}, {714, 443}},  // 16:10
};

}  // namespace

CSettingMainPage::CSettingMainPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}
CSettingMainPage::~CSettingMainPage() = default;

const POINT* CSettingMainPage::AnchorsFor(int aspectIndex) {
  return kAnchors[aspectIndex >= 1 && aspectIndex <= 3 ? aspectIndex : 0];
}

// Image and point are separate indexes: video is image 3 at point 4, about is image 5 at point 6.
// Both are set or both stay -1, which OnDraw relies on when it checks the range of the image
// alone.
CSettingMainPage::Highlight CSettingMainPage::HighlightFor(int controlId) {
  switch (controlId) {
    case kGeneral: return {0, 0};
    case kTv: return {1, 1};
    case kRadio: return {2, 2};
    case kVideo: return {3, 4};
    case kAbout: return {5, 6};
    default: return {};
  }
}

int CSettingMainPage::GetImageId(int index) const {
  return index >= 0 && index < static_cast<int>(imageIds_.size()) ? imageIds_[static_cast<size_t>(index)] : 0;
}

void CSettingMainPage::CalcLayout() {
  CMenuBase::CalcLayout();
  IPageFrame* frame = GetFrame();
  const POINT* anchors = AnchorsFor(frame != nullptr ? frame->GetAspectIndex() : 0);
  for (int i = 0; i < 7; ++i) anchors_[i] = anchors[i];
}

// The entry goes only when the store says so: a missing store, frame or device key keeps it, and
// so does an FM flag of 1. With FM 0, a digital removal flag read as 1 drops it, while 0 or a
// failed read keeps it.
bool CSettingMainPage::KeepsRadioEntry() {
  CVylConfigure* store = StoreOf(*this);
  IPageFrame* frame = GetFrame();
  if (store == nullptr || frame == nullptr) return true;
  CVylRegKey* key = store->OpenDeviceKey(frame->GetCurrentDeviceName());
  if (key == nullptr) return true;
  BOOL fm = 0, removeDigital = 0;
  bool keep = store->GetIsFmRadio(key, fm) == ERROR_SUCCESS && fm == 1;
  if (!keep) keep = store->GetRemoveDigitalRadio(key, removeDigital) != ERROR_SUCCESS || removeDigital != 1;
  store->CloseDeviceKey(key);
  return keep;
}

void CSettingMainPage::RemoveRadioEntry() {
  ShowCtrl(kRadio, SW_HIDE);
  // The layout entry is marked as well as the window. PackShownRows looks at the window's style,
  // so the hiding has to come before the packing.
  if (CUiCtrlList* layout = GetLayout()) {
    const int index = layout->FindById(kRadio);
    if (index >= 0) const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)))->visible = FALSE;
  }
}

BOOL CSettingMainPage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  const bool captureOnly = host != nullptr && host->IsOnlyCaptureDevice();
  using namespace skin::img;
  // The order must match the image indexes in HighlightFor. Index 4 is loaded although no button
  // selects it, and keeps the about picture at index 5.
  imageIds_ = {kMainPageSettingsPicture, captureOnly ? kSettingMainPageHighlightCapture : kMainPageTVPicture,
               kMainPageRadioPicture, kMainPageVideoPicture, kSettingMainPageHighlightPictures,
               kSettingMainPageHighlightAbout};
  images_.clear();
  for (int id : imageIds_) images_.emplace_back(LoadAlphaBitmap(id));
  if (!KeepsRadioEntry()) RemoveRadioEntry();
  ShowSettingsFrame(*this, skin::str::kSettings);
  ShowCtrl(kPicture, SW_HIDE);
  // Runs after all hiding, so the gaps left by the picture button and a removed radio entry close
  // up.
  PackShownRows(*this, {kGeneral, kTv, kRadio, kVideo, kPicture, kAbout, kDvd});
  if (captureOnly) SetCtrlText(*this, kTv, LoadText(*this, skin::str::kCapture));
  UpdateHighlight();
  return TRUE;
}

void CSettingMainPage::Deactivate() {
  // With the images gone OnDraw finds no index in range and paints no highlight; the cleared
  // highlight_ makes the next activation count any lit button as a change.
  images_.clear();
  imageIds_.clear();
  highlight_ = {};
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

bool CSettingMainPage::UpdateHighlight() {
  CWnd* focus = CWnd::GetFocus();
  Highlight next;
  if (focus != nullptr && focus->m_hWnd != nullptr && focus->IsWindowVisible()) next = HighlightFor(focus->GetDlgCtrlID());
  // OnCtlColor calls this while controls paint. Without this early return each such call would
  // invalidate the window again, and painting might never settle.
  if (next.image == highlight_.image && next.point == highlight_.point) return false;
  highlight_ = next;
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
  return true;
}

HBRUSH CSettingMainPage::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  UpdateHighlight();
  return CMenuBase::OnCtlColor(dc, control, kind);
}

BOOL CSettingMainPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A button telling that it gained or lost the focus: the highlight follows it at once.
  if (msg == kButtonFocusMessage) UpdateHighlight();
  return CMenuBase::OnMessage(msg, wParam, lParam, result);
}

void CSettingMainPage::OnDraw(CDC* dc, const RECT* paint) {
  CMenuBase::OnDraw(dc, paint);
  if (dc == nullptr || highlight_.image < 0 || highlight_.image >= static_cast<int>(images_.size())) return;
  CBitmap* image = images_[static_cast<size_t>(highlight_.image)].get();
  const POINT at = anchors_[highlight_.point];
  if (image == nullptr || at.x < 0 || at.y < 0 || at.x >= kDesignWidth || at.y >= kDesignHeight) return;
  BITMAP info{};
  if (image->GetBitmap(&info) == 0) return;
  const float scale = Layout().imageScale;
  // A 200 by 100 bitmap at scale 0.5 is drawn 100 by 50; a negative height counts by its size.
  const int w = static_cast<int>(static_cast<float>(info.bmWidth) * scale);
  const int h = static_cast<int>(static_cast<float>(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight) * scale);
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(image);
  // The constant alpha, 50 of 255, comes on top of the bitmap's own alpha and shows the picture at
  // about a fifth of its strength.
  dc->AlphaBlend(at.x, at.y, w, h, &memory, 0, 0, info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight,
                 BLENDFUNCTION{AC_SRC_OVER, 0, 50, AC_SRC_ALPHA});
  // Put back so that the bitmap is no longer selected when the memory DC goes; images_ still owns
  // it.
  memory.SelectObject(old);
}

void CSettingMainPage::OnCtrl(UINT id) {
  if (linker_ == nullptr) return;
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  switch (static_cast<int>(id)) {
    case kGeneral: OpenPageById(*this, skin::page::kSettingGeneralPage); return;
    case kTv:
      // The same test as in Activate, which captions the button to match.
      OpenPageById(*this, host != nullptr && host->IsOnlyCaptureDevice() ? skin::page::kSettingCapturePage
                                                                          : skin::page::kSettingTvPage);
      return;
    case kRadio: OpenPageById(*this, skin::page::kSettingRadioMainPage); return;
    case kVideo: OpenPageById(*this, skin::page::kSettingVideoPage); return;
    case kPicture: OpenPageById(*this, skin::page::kSettingPicPage); return;
    case kAbout: OpenPageById(*this, skin::page::kSettingAboutPage); return;
    case kDvd: OpenPageById(*this, skin::page::kSettingDvdPage); return;
    case kBack: linker_->ReplaceActivatedPage(1); return;
    default: CMenuBase::OnCtrl(id);
  }
}

BOOL CSettingGeneralPage::Activate() {
  const BOOL activated = CMenuBase::Activate();
  ShowSettingsFrame(*this, skin::str::kGeneral_107);
  ShowCtrl(kSnapshots, SW_HIDE);
  ArrangeCtrlsVertically({kStorage, kSnapshots, kDeviceChoice, kMoreOptions, kWizard}, 15, TRUE);
  if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) {
    main->Invalidate(FALSE);
    main->UpdateWindow();
  }
  return activated;
}

void CSettingGeneralPage::Deactivate() {
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

void CSettingGeneralPage::RunWizardAgain() {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  CVylConfigure* store = StoreOf(*this);
  int cards = 0;
  // Marks each device key it can open, both halves of a combo card included, but counts a card
  // once: one combo card gives two devices and 1 card, a combo plus a single card gives three
  // devices and 2 cards. Without a wrapper the count stays 0.
  for (int d = 0; wrapper != nullptr && d < wrapper->GetDeviceCount(); ++d) {
    KORVAN::DEVICE::CardInfo card;
    // If the card info cannot be read, the device counts as a card of its own.
    const bool secondHalf = wrapper->IsComboDevice(d) && wrapper->GetCardInfo(d, &card, false) && !card.IsComboPrimary();
    if (!secondHalf) ++cards;
    if (store == nullptr) continue;
    if (CVylRegKey* key = store->OpenDeviceKey(wrapper->GetDeviceDisplayName(d))) {
      store->SetIsFirstRun(key, TRUE);
      store->CloseDeviceKey(key);
    }
  }
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  // The marking is done by now, so a missing host only keeps the wizard from starting.
  if (host == nullptr) return;
  if (cards < 2) {
    host->StartFirstRunWizard(FALSE);
  } else {
    host->StartDeviceChoiceOnlyWizard(FALSE);
  }
}

void CSettingGeneralPage::OnCtrl(UINT id) {
  if (linker_ == nullptr) return;
  switch (static_cast<int>(id)) {
    case kStorage: OpenPageById(*this, skin::page::kSettingStoragePage); return;
    case kSnapshots: OpenPageById(*this, skin::page::kSettingSnapshotPage); return;
    case kDeviceChoice: OpenPageById(*this, skin::page::kSettingChangeDevicePage); return;
    case kMoreOptions: OpenPageById(*this, skin::page::kSettingGenMorePage); return;
    case kWizard: RunWizardAgain(); return;
    default: CMenuBase::OnCtrl(id);
  }
}
