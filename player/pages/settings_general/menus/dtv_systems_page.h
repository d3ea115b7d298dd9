// The digital source choice (pages 158 for TV, 159 for radio): one button per digital system of
// the current card; a press stores the system as the device's "DigitalSourceType" and opens the
// digital TV (46) or radio (110) menu. On the TV page a further button opens the CAM module page
// (168) once the user agrees to stop the running picture.
#pragma once

#include <vector>

#include "player/device/card_info.h"
#include "player/ui/pages/menu_base.h"

class CSettingDtvSystemsPage;

// The page's companion: the card read once when the page is built and the buttons given out.
class CDtvSystemChoice {
 public:
  struct Entry {
    int sourceType;
    int controlId;
    int captionId;
  };

  CDtvSystemChoice(CSettingDtvSystemsPage* page, int radio);

  // The supported systems in display order, with their buttons 4109, 4110, ...
  void BuildEntries();
  const std::vector<Entry>& GetEntries() const { return entries_; }
  void SetChosenType(int type) { chosenType_ = type; }
  // Writes the chosen type to the card's device key; nothing when the key does not open.
  void SaveSourceType();
  bool HasCamSlot();
  bool IsCardKnown() const { return cardKnown_; }

 private:
  CSettingDtvSystemsPage* page_;
  int radio_;
  int chosenType_ = 0;
  bool cardKnown_ = false;
  KORVAN::DEVICE::CardInfo card_;
  std::vector<Entry> entries_;
};

class CSettingDtvSystemsPage : public CMenuBase {
 public:
  CSettingDtvSystemsPage(int pageId, CPageLinker* linker, int radio);
  ~CSettingDtvSystemsPage() override;

  BOOL Activate() override;
  void OnCtrl(UINT id) override;

  bool IsRadioVariant() const { return radio_ != 0; }
  CDtvSystemChoice* GetChoice() const { return choice_.get(); }

 private:
  void OpenCamPage();

  int radio_;
  std::unique_ptr<CDtvSystemChoice> choice_;
};
