// CRdsControl: what the broker's analog object answers for IRdsControl, which the graph library's
// object does not: RDS of the FM station the card's tuner hears (the tuner filter's private
// ICorvexaRdsSource), each whole group posted to the window the device layer names, while on.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <thread>

#include "interfaces/graph_option_interfaces.h"
#include "platform/analog/rds_source.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/win32/clock.h"

struct IBaseFilter;

class CRdsControl : public ComObject<IRdsControl> {
 public:
  // Null when the tuner hears no RDS.
  static ComPtr<CRdsControl> Over(IBaseFilter* tuner);
  ~CRdsControl() override;

  HRESULT IsRdsSupported(LONG* supported) override;
  HRESULT IsRdsAvailable(LONG* available) override;
  // Groups go to `window` as `message`: wParam A << 16 | B, lParam C << 16 | D.
  HRESULT SetNotifyRdsEvent(HWND window, UINT message) override;
  HRESULT ActiveRds(LONG on) override;
  HRESULT IsRdsActive(LONG* active) override;

  // Ends the reader (the graph closes).
  void Stop();

  explicit CRdsControl(ComPtr<ICorvexaRdsSource> source);

 private:
  void Run();

  ComPtr<ICorvexaRdsSource> source_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<UINT> message_{0};
  std::thread reader_;
  ClockCondition wake_;
  bool stop_ = false;  // under wake_'s mutex
  std::atomic<bool> active_{false};
};

CORVEXA_EXPORT_END
