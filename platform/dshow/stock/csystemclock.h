// CSystemClock: the graph's reference clock on the system clock (virtual in tests). Advise
// requests set an event or release a semaphore from one worker thread.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <thread>

#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/core/streaming_interfaces.h"
#include "platform/win32/clock.h"

class CSystemClock : public CUnknown, public IReferenceClock {
 public:
  CSystemClock(IUnknown* pUnk, HRESULT* phr);
  ~CSystemClock() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetTime(REFERENCE_TIME* pTime) override;
  HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                     DWORD_PTR* pdwAdviseCookie) override;
  HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                         DWORD_PTR* pdwAdviseCookie) override;
  HRESULT Unadvise(DWORD_PTR dwAdviseCookie) override;

 private:
  struct Advise {
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0: one shot (event), else periodic (semaphore)
    HANDLE handle;
  };
  void Worker();
  static REFERENCE_TIME Now();

  ClockCondition m_wake;
  std::map<DWORD_PTR, Advise> m_advises;
  DWORD_PTR m_nextCookie = 1;
  bool m_exit = false;
  std::thread m_thread;
};

CORVEXA_EXPORT_END
