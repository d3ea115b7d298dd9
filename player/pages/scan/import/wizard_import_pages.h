// The DVB-S wizard's satellite-file import: page 101 chooses how imported satellites meet
// satellite files already there, page 102 lists ".sdx" files and imports the one clicked,
// records its last satellite file as the input's satellite and goes on to the LNB page (103).
// The click's import runs away from the window as the settings pages' does (import_worker.h).
#pragma once

#include <memory>
#include <vector>

#include "player/pages/media/folder_pages.h"
#include "player/pages/scan/import/import_worker.h"
#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/ui/pages/vyl_page.h"

// The wizard's step record in one page parameter, as the other DVB-S wizard pages pack their
// two fields: the first (the input) in the low 16 bits, the second, signed, in the high 16
// ("input + 65536 x second"). From page 101 to 102 the import mode rides in bits 12-15 of the
// first field (inputs stay below 4096), so the record page 102 hands on is the plain two-field one.
struct ImportStep {
  int input = 0;
  int second = 0;
  int mode = 0;
};
inline int PackImportStep(const ImportStep& step) {
  const unsigned first = (static_cast<unsigned>(step.input) & 0xFFFu) | ((static_cast<unsigned>(step.mode) & 0xFu) << 12);
  return static_cast<int>(first | (static_cast<unsigned>(step.second) << 16));
}
inline ImportStep UnpackImportStep(int param) {
  return {param & 0xFFF, param >> 16, (param >> 12) & 0xF};
}

inline constexpr int kWizardImportOptionPage = 101;
inline constexpr int kWizardImportFilePage = 102;
inline constexpr int kWizardLnbPage = 103;

// A DVB-S wizard page as the others are: their chrome (title 106, subtitle 120) and their arrow
// keys, its first and last control the first and last of its three choices.
class CSettingWizardDvbsImportOptionPage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsImportOptionPage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 106, 120) {}

  void SetParam(int param) override { received_ = UnpackImportStep(param); }
  BOOL Activate() override;
  void OnCtrl(UINT id) override;

  int GetMode() const { return mode_; }
  const ImportStep& Received() const { return received_; }

 protected:
  int FirstCtrl() const override { return 3675; }
  int LastCtrl() const override { return 3678; }

 private:
  bool Checked(int id) const;

  ImportStep received_;
  int mode_ = 3;
};

class CSettingWizardDvbsImportFilePage : public CImportFilePage {
 public:
  CSettingWizardDvbsImportFilePage(int pageId, CPageLinker* linker);

  void SetParam(int param) override { received_ = UnpackImportStep(param); }
  ~CSettingWizardDvbsImportFilePage() override;

  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  // Loads the library, checks the chosen file, imports it on the calling thread and records the
  // input's satellite; false (the page stays) when any of it fails.
  bool ImportSelectedFile();
  void SetChosenFile(const CString& path) { chosen_ = path; }
  const CString& LastSatelliteFile() const { return lastSatellite_; }
  const ImportStep& Received() const { return received_; }
  // True from the click on a file until its import's end was taken or the import was left.
  bool IsImporting() const { return worker_.IsRunning(); }
  // What the page says of its import ("Importing …", why nothing was taken), empty before one.
  const CString& ImportStatus() const { return status_; }
  // The progress bar's position (0 to SatelliteImportWorker::kSteps), -1 without a bar.
  int ImportProgress() const { return view_.Step(); }

 private:
  int ShowBox(int textId, const CString& argument, int captionId, int type);
  // The chosen file's import, not started; null (said) when the library, the file or the
  // satellite folder is missing.
  std::shared_ptr<SatelliteImportJob> MakeJob();
  // Stores what the job made and records the input's satellite; false (said) when nothing was.
  bool TakeImport(SatelliteImportJob& job);
  void StartImport();
  void OnImportEnded();
  // Drops a running import unstored.
  void CancelImport();
  // While the worker reads, only Back answers and the file list gives its place to the words
  // and the progress bar.
  void ShowImportControls(bool importing);

  ImportStep received_;
  int mode_ = 3;
  CString chosen_;
  CString lastSatellite_;
  CString status_;
  SatelliteImportWorker worker_;
  ImportProgressView view_;
  std::vector<HWND> disabled_;  // what ShowImportControls turned off, turned on again after
};
