// A connection point whose sinks are dispatch interfaces: what an event source keeps for each
// outgoing interface it offers through IConnectionPointContainer.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

class DispatchConnectionPoint : public ComObject<IConnectionPoint> {
 public:
  // `container` is not held: it owns this point and outlives it.
  DispatchConnectionPoint(IConnectionPointContainer* container, REFIID events);

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer the event interface or IDispatch; CONNECT_E_CANNOTCONNECT otherwise.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;  // CONNECT_E_NOCONNECTION for an unknown cookie
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // Calls method `id` on every sink with 32-bit integer arguments given first to last. A sink
  // that fails (its process gone, a hung peer) is logged and skipped; the others still hear it.
  // Returns how many sinks took the call.
  int FireInt32(DISPID id, const std::vector<LONG>& args);
  // The same with any arguments that cross processes (a byte array among them), first to last.
  // Each sink is called on its own thread, so a hung one never holds up the others; a sink whose
  // peer is gone or does not answer is dropped from the point.
  int FireVariants(DISPID id, const std::vector<VARIANT>& args);
  size_t SinkCount();

 private:
  struct Sink {
    DWORD cookie;
    ComPtr<IDispatch> dispatch;
  };
  IConnectionPointContainer* container_;
  IID events_;
  std::mutex mutex_;
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

CORVEXA_EXPORT_END
