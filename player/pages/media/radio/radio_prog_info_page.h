// CRadioProgInfoPage (page 14): one radio program's channel, name and, for a digital radio
// service, provider and scrambling; listen, listen with time-shift, or delete the program.
#pragma once

#include <memory>

#include "player/ui/pages/vyl_page.h"

namespace KORVAN::PROGRAM {
class BaseProgramInfo;
}

class CRadioProgInfoPage : public CVylPage {
 public:
  CRadioProgInfoPage(int pageId, CPageLinker* linker);
  ~CRadioProgInfoPage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
  void RefreshStatus() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnCommand(UINT commandId) override;

  void SetSourceType(int type) { sourceType_ = type; }
  int GetSourceType() const { return sourceType_; }
  // The record stays the list's; the page only points at it.
  void ShowProgram(KORVAN::PROGRAM::BaseProgramInfo* program);
  KORVAN::PROGRAM::BaseProgramInfo* GetProgram() const { return program_; }
  void UpdateButtons();
  void Listen();
  void ListenWithTimeshift();
  void DeleteProgram();

 private:
  // Switches the window to the page's source when it plays another or shows video; true when it
  // switched.
  bool CheckSource();
  void SetLabel(int id, const CString& text);

  int sourceType_ = 0;
  KORVAN::PROGRAM::BaseProgramInfo* program_ = nullptr;
  std::unique_ptr<CFont> titleFont_;
  std::unique_ptr<CFont> labelFont_;
  CString scrambledText_;
  CString freeText_;
};
