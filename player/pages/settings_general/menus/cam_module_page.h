// The CAM module page (168, and 169 as a first-run wizard step): which broadcast standard the
// conditional-access module in each of a card's two common-interface slots serves, stored per
// device as "CAM 0" and "CAM 1" and handed to the dual-CAM card models.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win32/types.h"
#include "player/ui/pages/vyl_page.h"

// One slot's stored record.
struct CamSlotRecord {
  INT present = 0;   // module present / usable (1 after a save)
  INT slot = 0;      // 0 or 1
  INT standard = 0;  // 0 none, 1 DVB-T, 3 DVB-S, 4 DVB-C
};
static_assert(sizeof(CamSlotRecord) == 12);
static_assert(offsetof(CamSlotRecord, standard) == 8);

class CFont;

class CSettingDtvCamModulePage : public CVylPage {
 public:
  CSettingDtvCamModulePage(int pageId, CPageLinker* linker);
  ~CSettingDtvCamModulePage() override;

  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  // The items (text, standard) of box 5153 or 5154 with that many slots holding a module.
  struct Item {
    const char16_t* text;
    int standard;
  };
  static std::vector<Item> ItemsFor(int box, int slots);
  // A stored record that reads as its slot's default: a size other than 12 bytes or a standard
  // outside 0, 1, 3, 4 (checked by the caller's read) gives {0, slot, 0}.
  static bool IsValidStandard(INT standard);

  int GetSlotCount() const { return slotCount_; }
  const std::vector<CamSlotRecord>& GetRecords() const { return records_; }
  void Save() override;

 private:
  void LoadSlots();
  void FillBox(int box, int slots);
  int SelectedStandard(int box) const;
  void SelectStandard(int box, int standard);

  std::vector<CamSlotRecord> records_;
  int slotCount_ = 0;
  int standard0_ = 0;
  int standard1_ = 0;
  std::unique_ptr<CFont> headingFont_;
};
