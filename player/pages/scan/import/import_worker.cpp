#include "player/pages/scan/import/import_worker.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/controls.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/pages/vyl_page.h"

namespace {

constexpr int kProgressId = 10002, kStatusId = 10003;

std::mutex gHoldLock;
std::function<void()> gHold;
// Workers still running, taken or left.
std::atomic<int> gRunningWorkers{0};

}  // namespace

SatelliteImportJob::~SatelliteImportJob() { DiscardStagedSatelliteFiles(prepared); }

void SatelliteImportWorker::SetHoldForTest(std::function<void()> hold) {
  std::lock_guard lock(gHoldLock);
  gHold = std::move(hold);
}

std::function<void()> SatelliteImportWorker::Hold() {
  std::lock_guard lock(gHoldLock);
  return gHold;
}

int SatelliteImportWorker::Running() { return gRunningWorkers.load(); }

void SatelliteImportWorker::Read(SatelliteImportJob& job) {
  auto told = [&job](int step) {
    job.step = step;
    if (job.window != nullptr) PostMessageW(job.window, kProgressMessage, 0, static_cast<LPARAM>(job.serial));
  };
  if (job.hold) job.hold();
  if (job.cancelled) return;
  job.read = job.library.Read(job.path, job.satellites);
  for (const OrbitabImportSatellite& satellite : job.satellites) job.anyRecord = job.anyRecord || !satellite.records.empty();
  told(1);
  if (!job.read || job.cancelled || job.kind != kImportTransponders || !job.anyRecord) return;
  job.prepared = PrepareSatelliteTransponders(job.satellites, job.folder, job.mode, job.circular);
  job.satellites.clear();
  told(2);
  // Written beside the files away from the window; a job left meanwhile removes them.
  if (!job.cancelled && job.window != nullptr) StageSatelliteFiles(job.prepared);
}

bool SatelliteImportWorker::Start(std::shared_ptr<SatelliteImportJob> job, HWND window) {
  job->window = window;
  job->serial = ++serial_;
  job_ = job;
  ++gRunningWorkers;
  try {
    thread_ = std::thread([job]() mutable {
      Read(*job);
      job->ended = true;
      const HWND window = job->window;
      const uint64_t serial = job->serial;
      // A left import's job (and its hold on the library) ends here, not with the page.
      job.reset();
      if (window != nullptr) PostMessageW(window, kEndMessage, 0, static_cast<LPARAM>(serial));
      --gRunningWorkers;
    });
  } catch (const std::system_error&) {
    --gRunningWorkers;
    // No thread to spare: the import runs here, as it always could.
    job->window = nullptr;
    Read(*job);
    job->ended = true;
    return false;
  }
  return true;
}

SatelliteImportWorker::Posted SatelliteImportWorker::Classify(UINT msg, LPARAM lParam) const {
  if (msg != kProgressMessage && msg != kEndMessage) return Posted::kNotOurs;
  // A left import's messages find no job of that serial: only its worker is joined.
  if (job_ == nullptr || static_cast<uint64_t>(lParam) != job_->serial) return Posted::kNotOurs;
  return msg == kEndMessage && job_->ended ? Posted::kEnded : Posted::kProgress;
}

std::shared_ptr<SatelliteImportJob> SatelliteImportWorker::Take() {
  std::shared_ptr<SatelliteImportJob> job = std::move(job_);
  if (thread_.joinable()) thread_.join();  // past its last post
  return job;
}

void SatelliteImportWorker::Cancel() {
  if (job_ != nullptr) job_->cancelled = true;
  // A read the library is inside cannot be stopped: its worker runs on alone, touches only its
  // job and stores nothing, so neither Back nor the page's end waits for it.
  if (thread_.joinable()) thread_.detach();
  job_.reset();
}

// ---- the page's words and bar ----

ImportProgressView::ImportProgressView() = default;

ImportProgressView::~ImportProgressView() = default;

void ImportProgressView::Show(CVylPage& page, const CString& words, bool importing, const RECT& wordsPlace,
                              const RECT& barPlace) {
  CWnd* main = page.GetMainWnd();
  if (main == nullptr) return;
  if (importing && progress_ == nullptr) {
    RECT device{};
    progress_ = std::make_unique<CEffectProgress>();
    for (int i = 0; i < 2; ++i) {
      if (CBitmap* bitmap = page.LoadBitmap(2152 + i)) progress_->SetStateBitmap(i, bitmap);
    }
    progress_->SetDesignSize(barPlace.right - barPlace.left, barPlace.bottom - barPlace.top);
    page.ScaleRect(&barPlace, &device);
    progress_->Create(nullptr, u"Progress", WS_CHILD | WS_VISIBLE, device, main, kProgressId);
    progress_->SetRange(0, SatelliteImportWorker::kSteps);
  }
  if (label_ == nullptr) {
    RECT device{};
    page.ScaleRect(&wordsPlace, &device);
    label_ = std::make_unique<CLabel>();
    label_->Create(words.GetString(), WS_CHILD | WS_VISIBLE, device, main, kStatusId);
    font_ = std::make_unique<CFont>();
    if (font_->CreatePointFont(200, u"Segoe UI")) label_->SetFont(font_.get());
  }
  if (progress_ != nullptr) {
    progress_->SetPos(0);
    progress_->ShowWindow(importing ? SW_SHOW : SW_HIDE);
  }
  label_->SetWindowText(words.GetString());
  main->Invalidate();
}

void ImportProgressView::SetStep(int step) {
  if (progress_ == nullptr) return;
  progress_->SetPos(step);
  progress_->Invalidate();
}

int ImportProgressView::Step() const { return progress_ != nullptr ? progress_->GetPos() : -1; }

void ImportProgressView::Destroy() {
  if (progress_ != nullptr && progress_->m_hWnd != nullptr) progress_->DestroyWindow();
  progress_.reset();
  if (label_ != nullptr && label_->m_hWnd != nullptr) label_->DestroyWindow();
  label_.reset();
  font_.reset();
}
