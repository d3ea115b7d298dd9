/*
 * Offers the digital systems of the current card as buttons and stores the one the user presses.
 * The card is read once, when the companion object is constructed; each activation hides the whole
 * button range, rebuilds the entries from that card data and shows one button per entry. A press
 * is matched to its entry by control id, its source type goes to the card's device key, and the TV
 * or radio menu opens. The CAM button leads to its own page, after a question if a picture is
 * running.
 */
#include "player/pages/settings_general/menus/dtv_systems_page.h"

#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/routing/page_player.h"

using namespace settings_menus;
using KORVAN::DEVICE::CardInfo;

namespace {

constexpr int kFirstSystem = 4109, kLastSystem = 4113, kCam = 4160;
constexpr int kCamPage = 168;

struct SystemRow {
  BOOL (CardInfo::*supports)() const;
  int sourceType;
  int captionId;
};
// Row order is display order: BuildEntries hands out the button ids from top to bottom.
constexpr SystemRow kSystems[] = {{&CardInfo::HasDVBT, 5, 119},
                                  {&CardInfo::HasDVBC, 7, 121},
                                  {&CardInfo::HasDVBS, 6, 120},
                                  {&CardInfo::HasDMBTH, 10, 512},
                                  {&CardInfo::HasATSC, 8, 122}};

}  // namespace

CDtvSystemChoice::CDtvSystemChoice(CSettingDtvSystemsPage* page, int radio) : page_(page), radio_(radio) {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*page_);
  const int device = CurrentDeviceOf(*page_);
  cardKnown_ = wrapper != nullptr && device >= 0 && wrapper->GetCardInfo(device, &card_, true) != FALSE;
}

// Buttons are packed without gaps, so an id does not stand for a fixed system. A card with only
// DVB-C and DVB-S gets 4109 with source type 7 and 4110 with type 6. An unreadable card leaves the
// list empty.
void CDtvSystemChoice::BuildEntries() {
  entries_.clear();
  if (!cardKnown_) return;
  int next = kFirstSystem;
  for (const SystemRow& row : kSystems) {
    if ((card_.*row.supports)() && next <= kLastSystem) entries_.push_back({row.sourceType, next++, row.captionId});
  }
}

void CDtvSystemChoice::SaveSourceType() {
  CVylConfigure* store = StoreOf(*page_);
  if (store == nullptr || !cardKnown_) return;
  if (CVylRegKey* key = store->OpenDeviceKey(card_.GetDisplayName())) {
    store->SetDigitalSourceType(key, static_cast<DWORD>(chosenType_));
    store->CloseDeviceKey(key);
  }
}

// Asks the wrapper on each call, unlike the card data kept from construction. The slots start at
// 0, so a call that fills in nothing counts as no slot.
bool CDtvSystemChoice::HasCamSlot() {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*page_);
  const int device = CurrentDeviceOf(*page_);
  INT slot1 = 0, slot2 = 0;
  if (wrapper == nullptr || device < 0) return false;
  wrapper->GetCamSlotsExistence(device, &slot1, &slot2);
  return slot1 != 0;
}

CSettingDtvSystemsPage::CSettingDtvSystemsPage(int pageId, CPageLinker* linker, int radio)
    : CMenuBase(pageId, linker), radio_(radio), choice_(std::make_unique<CDtvSystemChoice>(this, radio)) {}

CSettingDtvSystemsPage::~CSettingDtvSystemsPage() = default;

BOOL CSettingDtvSystemsPage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ShowSettingsFrame(*this, radio_ != 0 ? 152 : 309);
  for (int id = kFirstSystem; id <= kLastSystem; ++id) {
    ShowCtrl(id, SW_HIDE);
    EnableCtrl(id, FALSE);
  }
  choice_->BuildEntries();
  for (const CDtvSystemChoice::Entry& entry : choice_->GetEntries()) {
    SetCtrlText(*this, entry.controlId, LoadText(*this, entry.captionId));
    ShowCtrl(entry.controlId, SW_SHOW);
    EnableCtrl(entry.controlId, TRUE);
  }
  if (radio_ != 0 || !choice_->HasCamSlot()) {
    ShowCtrl(kCam, SW_HIDE);
    EnableCtrl(kCam, FALSE);
  } else {
    ShowCtrl(kCam, SW_SHOW);
    EnableCtrl(kCam, TRUE);
    RECT first{}, second{};
    if (DesignRectOf(*this, kFirstSystem, &first) && DesignRectOf(*this, kFirstSystem + 1, &second)) {
      // The CAM button takes up one row, so the other slide buttons move down by the distance
      // between the first two: with tops at 100 and 150, a button at y 200 goes to 250.
      const int row = second.top - first.top;
      if (CUiCtrlList* layout = GetLayout()) {
        for (int i = 0; i < layout->GetCount(); ++i) {
          const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(i));
          if (entry == nullptr || entry->type != kUiSlideButton || entry->id == kCam) continue;
          MoveCtrlTo(*this, entry->id, entry->x, entry->y + row);
        }
      }
    }
  }
  if (!choice_->GetEntries().empty()) {
    if (CWnd* first = FindCtrl<CWnd>(*this, choice_->GetEntries().front().controlId)) first->SetFocus();
  }
  return TRUE;
}

// Only states 2, 3 and 5 need the user's consent; an answer other than 1 leaves everything as it
// is. Without a frame the state counts as 1, so the frame is never null inside the block. Multi
// view is left before playback stops.
void CSettingDtvSystemsPage::OpenCamPage() {
  IPageFrame* frame = GetFrame();
  const int state = frame != nullptr ? frame->GetCurrentState() : 1;
  if (state == 2 || state == 3 || state == 5) {
    const CString text(u"This operation will stop playing video.\n\t Continue?");
    if (AskBox(*this, text, LoadText(*this, 533), 1) != 1) return;
    IPagePlayer* player = GetPlayer();
    if (frame->IsMultiView() && (player == nullptr || !player->IsMultiChannelPreview()) && player != nullptr) {
      player->ToggleMultiView(nullptr, 0, 0);
    }
    frame->StopCurrentState();
    SetVideoFrame(FALSE);
    RefreshStatus();
  }
  OpenPageById(*this, kCamPage);
}

void CSettingDtvSystemsPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control >= kFirstSystem && control <= kLastSystem) {
    for (const CDtvSystemChoice::Entry& entry : choice_->GetEntries()) {
      if (entry.controlId != control) continue;
      choice_->SetChosenType(entry.sourceType);
      // Writes the type set on the line above, so the two calls must keep this order.
      choice_->SaveSourceType();
      OpenPageById(*this, radio_ != 0 ? 110 : 46);
      return;
    }
    return;
  }
  if (control == kCam) {
    OpenCamPage();
    return;
  }
  CMenuBase::OnCtrl(id);
}
