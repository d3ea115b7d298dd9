/*
 * Serves clock time and timed wake-ups from one worker thread. Advise calls add entries to
 * m_advises under the mutex of m_wake and notify the worker, which signals what is due and then
 * sleeps until the earliest entry left. Time is in units of 100 ns, while the sleep deadline is in
 * milliseconds.
 */
#include "platform/dshow/stock/csystemclock.h"

#include "platform/win32/sync.h"

namespace {
constexpr REFERENCE_TIME kUnitsPerMs = 10000;
}

CSystemClock::CSystemClock(IUnknown* pUnk, HRESULT* phr) : CUnknown("CSystemClock", pUnk) {
  // Started in the body, when the members that Worker uses are built.
  m_thread = std::thread([this] { Worker(); });
  if (phr) *phr = S_OK;
}

CSystemClock::~CSystemClock() {
  {
    std::lock_guard<std::mutex> guard(m_wake.Mutex());
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    m_exit = true;
  }
  m_wake.NotifyAll();
  m_thread.join();
}

CUnknown* CSystemClock::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CSystemClock(pUnk, phr); }

HRESULT CSystemClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CSystemClock::Now() { return static_cast<REFERENCE_TIME>(ClockTickMs()) * kUnitsPerMs; }

HRESULT CSystemClock::GetTime(REFERENCE_TIME* pTime) {
  if (!pTime) return E_POINTER;
  *pTime = Now();
  return S_OK;
}

HRESULT CSystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                 DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  if (!hEvent) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_wake.Mutex());
  *pdwAdviseCookie = m_nextCookie++;
  // The handle is stored as given and must stay valid until it fires or is unadvised. A time
  // already past fires on the worker's next pass.
  m_advises[*pdwAdviseCookie] = {baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent)};
  m_wake.NotifyAll();
  return S_OK;
}

HRESULT CSystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                     DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  // A period of 0 marks a one-shot event in Advise, so it cannot be accepted for a semaphore.
  if (!hSemaphore || periodTime <= 0 || startTime < 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_wake.Mutex());
  *pdwAdviseCookie = m_nextCookie++;
  m_advises[*pdwAdviseCookie] = {startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore)};
  m_wake.NotifyAll();
  return S_OK;
}

HRESULT CSystemClock::Unadvise(DWORD_PTR dwAdviseCookie) {
  std::lock_guard<std::mutex> guard(m_wake.Mutex());
  // S_FALSE also covers a one-shot request that has already fired, since Worker erases it. Signals
  // are sent under the same mutex, so the handle is not used after this returns.
  return m_advises.erase(dwAdviseCookie) ? S_OK : S_FALSE;
}

void CSystemClock::Worker() {
  std::unique_lock<std::mutex> lock(m_wake.Mutex());
  while (!m_exit) {
    REFERENCE_TIME next = INT64_MAX;
    for (auto it = m_advises.begin(); it != m_advises.end();) {
      Advise& a = it->second;
      if (a.due <= Now()) {
        if (a.period == 0) {
          SetEvent(a.handle);
          it = m_advises.erase(it);
          continue;
        }
        ReleaseSemaphore(a.handle, 1, nullptr);
        // Steps from the due time, not from now, so lateness does not add up. With a due time of
        // 50 ms, a period of 10 and the clock at 75, successive passes release for 50, 60 and 70.
        a.due += a.period;
      }
      next = std::min(next, a.due);
      ++it;
    }
    // Rounded up to whole milliseconds: 15,001 units give 2 ms. Rounding down would wake the
    // worker at 1 ms, before the request is due, and make it spin.
    uint64_t deadline = next == INT64_MAX ? kClockForever : static_cast<uint64_t>((next + kUnitsPerMs - 1) / kUnitsPerMs);
    size_t count = m_advises.size();
    DWORD_PTR cookie = m_nextCookie;
    // A changed cookie reveals a new request and a changed count a removed one; either calls for a
    // new deadline.
    m_wake.WaitUntil(lock, deadline, [&] { return m_exit || m_advises.size() != count || m_nextCookie != cookie; });
  }
}
