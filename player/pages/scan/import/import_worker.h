// A satellite-file import away from the window's thread, as the settings pages (75-77) and the
// wizard's file page (102) run it: the job (copies of what it reads from, its own hold on the
// library), the worker that reads and makes it ready, the messages that bring its progress and
// its end back to the window, and the words and progress bar the page shows meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"
#include "player/pages/scan/import/orbitab_module.h"
#include "player/pages/scan/import/satellite_import.h"

class CEffectProgress;
class CFont;
class CLabel;
class CVylPage;

// Import kinds.
inline constexpr int kImportTelevision = 0;
inline constexpr int kImportRadio = 1;
inline constexpr int kImportTransponders = 2;

// One import: its own hold on the library and copies of what it reads from, so it can run away
// from the window and be dropped unstored when the page is left.
struct SatelliteImportJob {
  int kind = kImportTelevision;
  int mode = 0;
  bool circular = true;  // transponders: left- and right-hand ones too (the wizard takes H and V only)
  CString path;
  CString folder;  // the satellite folder (transponders)
  COrbitabModule library;
  std::function<void()> hold;
  HWND window = nullptr;  // told of progress and the end; null when run in place
  uint64_t serial = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};
  std::atomic<int> step{0};
  // Written by the worker before `ended`.
  bool read = false;
  bool anyRecord = false;
  std::vector<OrbitabImportSatellite> satellites;  // the program imports'
  std::vector<PreparedSatelliteFile> prepared;     // the transponder import's

  // A job dropped unstored leaves none of its staged files behind.
  ~SatelliteImportJob();
};

// The worker of one page: at most one import at a time, owned on the window's thread.
class SatelliteImportWorker {
 public:
  // Posted by the worker to the main window, which offers them to the active page (lParam: the
  // import's serial number).
  static constexpr UINT kProgressMessage = 1641;
  static constexpr UINT kEndMessage = 1642;
  // The progress bar's steps: read, made ready, stored.
  static constexpr int kSteps = 3;

  SatelliteImportWorker() = default;
  ~SatelliteImportWorker() { Cancel(); }
  SatelliteImportWorker(const SatelliteImportWorker&) = delete;
  SatelliteImportWorker& operator=(const SatelliteImportWorker&) = delete;

  // The reading and making ready, on the worker: `job` holds copies only. A job without a window
  // (run in place) stages nothing: its files are written when stored.
  static void Read(SatelliteImportJob& job);
  // The hold a new job takes (SetHoldForTest's), empty for none.
  static std::function<void()> Hold();
  // Run by each worker before it reads (a test holds the worker there); empty: none.
  static void SetHoldForTest(std::function<void()> hold);
  // Workers of every page still running, taken or left.
  static int Running();

  // Reads `job` on a worker that posts to `window`. False when no thread could be had: the job
  // was then read here and has ended; Take gives it.
  bool Start(std::shared_ptr<SatelliteImportJob> job, HWND window);
  // True from Start until the end was taken or the import dropped.
  bool IsRunning() const { return job_ != nullptr; }
  const SatelliteImportJob* Job() const { return job_.get(); }

  enum class Posted { kNotOurs, kProgress, kEnded };
  // What a message the window was offered means for this worker's import.
  Posted Classify(UINT msg, LPARAM lParam) const;
  // The ended import, its worker joined past its last post.
  std::shared_ptr<SatelliteImportJob> Take();
  // Drops a running import unstored; its worker ends on its own and touches only its job.
  void Cancel();

 private:
  std::shared_ptr<SatelliteImportJob> job_;
  std::thread thread_;
  uint64_t serial_ = 0;
};

// Where the import pages (the settings pages and the wizard's) show their words and bar, in the
// design space of the page.
inline constexpr RECT kImportWordsPlace{432, 740, 1132, 800};
inline constexpr RECT kImportBarPlace{432, 810, 1132, 860};

// What a page shows of its import: its words ("Importing …", why nothing was taken) and, while
// the worker runs, the progress bar, each at its place in the design space of the page.
class ImportProgressView {
 public:
  ImportProgressView();
  ~ImportProgressView();
  ImportProgressView(const ImportProgressView&) = delete;
  ImportProgressView& operator=(const ImportProgressView&) = delete;

  void Show(CVylPage& page, const CString& words, bool importing, const RECT& wordsPlace, const RECT& barPlace);
  void SetStep(int step);
  // The bar's position (0 to kSteps), -1 without a bar.
  int Step() const;
  void Destroy();

 private:
  std::unique_ptr<CEffectProgress> progress_;
  std::unique_ptr<CLabel> label_;
  std::unique_ptr<CFont> font_;
};
