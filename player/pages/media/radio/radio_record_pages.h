// The radio variants of the recording and schedule pages: the recorded radio files (16), one
// recorded radio program (17), the radio schedules (18); the bases list, play and edit for the
// radio flag. The new radio schedule (19) is CRadioNewSchedulePage of the schedule form.
#pragma once

#include "player/pages/tv/guide/schedule_page.h"
#include "player/pages/tv/watch/tv_rec_prog_page.h"
#include "player/pages/tv/watch/tv_record_page.h"

class CRadioRecordPage : public CRecordPage {
 public:
  CRadioRecordPage(int pageId, CPageLinker* linker) : CRecordPage(pageId, linker, true) {}
  // Opens the selected recording on page 17 with every listed one as the playback's steps.
  void PlayRecording() override;
};

class CRadioRecProgPage : public CRecProgPage {
 public:
  CRadioRecProgPage(int pageId, CPageLinker* linker) : CRecProgPage(pageId, linker, true) {}
};

class CRadioSchedulePage : public CSchedulePage {
 public:
  CRadioSchedulePage(int pageId, CPageLinker* linker) : CSchedulePage(pageId, linker, true) {}
  void EditSchedule() override;
  bool NewSchedule() override;
};
