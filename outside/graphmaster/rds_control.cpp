/*
 * Turns a tuner's RDS source, which has to be polled, into window messages. ActiveRds starts a
 * reader thread that wakes every 100 ms, empties the source and posts each group to the window and
 * message set by SetNotifyRdsEvent. Window, message and active flag are atomics; the stop flag is
 * guarded by the mutex of wake_, and Stop sets it, wakes the thread and joins it.
 */
#include "outside/graphmaster/rds_control.h"

#include <mutex>

#include "platform/dshow/core/filter_interfaces.h"
#include "platform/user/message.h"

namespace {

// The reader looks every 100 ms: about one group in each look at 11.4 groups a second.
constexpr uint32_t kReadPeriodMs = 100;

}  // namespace

ComPtr<CRdsControl> CRdsControl::Over(IBaseFilter* tuner) {
  if (tuner == nullptr) return nullptr;
  ComPtr<ICorvexaRdsSource> source;
  if (FAILED(tuner->QueryInterface(IID_ICorvexaRdsSource, reinterpret_cast<void**>(&source))) || !source) return nullptr;
  return MakeComObject<CRdsControl>(std::move(source));
}

CRdsControl::CRdsControl(ComPtr<ICorvexaRdsSource> source) : source_(std::move(source)) {}

// A std::thread still joinable when destroyed ends the process, so the reader is joined first.
CRdsControl::~CRdsControl() { Stop(); }

HRESULT CRdsControl::IsRdsSupported(LONG* supported) {
  if (!supported) return E_POINTER;
  BOOL value = FALSE;
  const HRESULT hr = source_->RdsSupported(&value);
  *supported = SUCCEEDED(hr) && value ? 1 : 0;
  return S_OK;
}

HRESULT CRdsControl::IsRdsAvailable(LONG* available) {
  if (!available) return E_POINTER;
  BOOL value = FALSE;
  const HRESULT hr = source_->RdsAvailable(&value);
  *available = SUCCEEDED(hr) && value ? 1 : 0;
  return S_OK;
}

HRESULT CRdsControl::SetNotifyRdsEvent(HWND window, UINT message) {
  window_ = window;
  message_ = message;
  return S_OK;
}

HRESULT CRdsControl::ActiveRds(LONG on) {
  if (on == 0) {
    Stop();
    return S_OK;
  }
  // A second start would assign over a running thread, which ends the process.
  if (active_) return S_OK;
  {
    std::lock_guard hold(wake_.Mutex());
    // Cleared before the thread starts; left over from an earlier Stop, it would end Run at its
    // first wait.
    stop_ = false;
  }
  // What was sent before the reader started is not news.
  RdsGroup skipped[64];
  ULONG count = 0;
  // A full batch means more may be waiting: 150 groups are dropped as 64, 64 and 22.
  while (source_->ReadRdsGroups(skipped, 64, &count) == S_OK && count == 64) {
  }
  active_ = true;
  reader_ = std::thread([this] { Run(); });
  return S_OK;
}

HRESULT CRdsControl::IsRdsActive(LONG* active) {
  if (!active) return E_POINTER;
  *active = active_ ? 1 : 0;
  return S_OK;
}

void CRdsControl::Stop() {
  {
    std::lock_guard hold(wake_.Mutex());
    // Set under the mutex so the reader cannot miss it between testing the flag and going to
    // sleep.
    stop_ = true;
  }
  wake_.NotifyAll();
  if (reader_.joinable()) reader_.join();
  active_ = false;
}

void CRdsControl::Run() {
  RdsGroup groups[32];
  for (;;) {
    {
      std::unique_lock lock(wake_.Mutex());
      // True means stop_ was set; a plain timeout goes on to read.
      if (wake_.WaitUntil(lock, ClockDeadline(kReadPeriodMs), [this] { return stop_; })) return;
    }
    ULONG count = 0;
    while (source_->ReadRdsGroups(groups, 32, &count) == S_OK) {
      const HWND window = window_;
      const UINT message = message_;
      // With no window or message set, groups are still taken from the source but dropped.
      for (ULONG i = 0; i < count && window != nullptr && message != 0; ++i) {
        const RdsGroup& g = groups[i];
        // Words 1234, 0408, 2020, 4142 (hex) give wParam 12340408 and lParam 20204142.
        PostMessageW(window, message, static_cast<WPARAM>((static_cast<DWORD>(g[0]) << 16) | g[1]),
                     static_cast<LPARAM>((static_cast<DWORD>(g[2]) << 16) | g[3]));
      }
      if (count < 32) break;
    }
  }
}
