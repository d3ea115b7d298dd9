// CSettingFmAuModePage (page 53): mono or stereo reception of one FM program, stored in the
// record's "audiomode" (1 mono, 2 stereo). The FM scan page sets the list and position.
#pragma once

#include "player/ui/pages/vyl_page.h"

namespace KORVAN::PROGRAM {
class ProgramInfos;
class BaseProgramInfo;
}

class CSettingFmAuModePage : public CVylPage {
 public:
  CSettingFmAuModePage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

  void SetProgramList(KORVAN::PROGRAM::ProgramInfos* list) { list_ = list; }
  void SetProgramPosition(int position) { position_ = position; }
  // The mode read from the record, shown on the radio pair; 0 without a record.
  int ShowAudioMode();

 private:
  // Null without a list or with a position outside it.
  KORVAN::PROGRAM::BaseProgramInfo* Record() const;

  KORVAN::PROGRAM::ProgramInfos* list_ = nullptr;
  int position_ = -1;
  bool monoChosen_ = false;
};
