// The DVB-S wizard's satellite-file import: page 101 chooses how imported satellites meet
// satellite files already there, page 102 lists ".sdx" files and imports the one clicked,
// records its last satellite file as the input's satellite and goes on to the LNB page (103).
#pragma once

#include "player/pages/media/folder_pages.h"
#include "player/pages/scan/import/orbitab_module.h"
#include "player/ui/pages/vyl_page.h"

// The wizard's step record in one page parameter: the input in the low 16 bits, the second
// field in the next 8, the import mode (0, 1 or 3) in the top byte.
struct ImportStep {
  int input = 0;
  int second = 0;
  int mode = 3;
};
inline int PackImportStep(const ImportStep& step) {
  return (step.input & 0xFFFF) | ((step.second & 0xFF) << 16) | ((step.mode & 0xFF) << 24);
}
inline ImportStep UnpackImportStep(int param) {
  return {param & 0xFFFF, (param >> 16) & 0xFF, (param >> 24) & 0xFF};
}

inline constexpr int kWizardImportOptionPage = 101;
inline constexpr int kWizardImportFilePage = 102;
inline constexpr int kWizardLnbPage = 103;

class CSettingWizardDvbsImportOptionPage : public CVylPage {
 public:
  CSettingWizardDvbsImportOptionPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void SetParam(int param) override { received_ = UnpackImportStep(param); }
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

  int GetMode() const { return mode_; }
  const ImportStep& Received() const { return received_; }

 private:
  bool Checked(int id) const;

  ImportStep received_;
  int mode_ = 3;
};

class CSettingWizardDvbsImportFilePage : public CImportFilePage {
 public:
  CSettingWizardDvbsImportFilePage(int pageId, CPageLinker* linker);

  void SetParam(int param) override { received_ = UnpackImportStep(param); }
  BOOL Activate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  // Loads the library, checks the chosen file, imports it and records the input's satellite;
  // false (the page stays) when any of it fails.
  bool ImportSelectedFile();
  void SetChosenFile(const CString& path) { chosen_ = path; }
  const CString& LastSatelliteFile() const { return lastSatellite_; }
  const ImportStep& Received() const { return received_; }

 private:
  int ShowBox(int textId, const CString& argument, int captionId, int type);

  ImportStep received_;
  int mode_ = 3;
  CString chosen_;
  CString lastSatellite_;
  COrbitabModule library_;
};
