// The remote-control service stand-in: each client gets a service object with a connection
// point for the event interface; a key handed to any of them reaches the sinks of all of them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "interfaces/remote_service.h"
#include "platform/com/connpoint.h"

// Hands keys to the sinks on a thread of its own, in order, so a slow or dead sink never holds
// up the receiver that sent the key.
class RemoteKeyHub {
 public:
  static RemoteKeyHub& Instance();
  void AddPoint(DispatchConnectionPoint* point);
  void RemovePoint(DispatchConnectionPoint* point);
  void Post(LONG key);
  // Waits until every posted key has gone out; stops the thread.
  void Stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<ComPtr<DispatchConnectionPoint>> points_;
  std::deque<LONG> keys_;
  bool stopping_ = false;
  std::thread thread_;
};

class RemoteService : public ComObject<IZelkRemoteService, IConnectionPointContainer> {
 public:
  RemoteService();
  ~RemoteService() override;

  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetDefaultPath(BSTR path) override;
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Initialize() override { return S_OK; }
  HRESULT Uninitialize() override { return S_OK; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  // Raises DISPID 1 with (key, 1225, 0) and then (key, 1226, 0) in every sink.
  HRESULT SetHIDData(LONG key) override;

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 private:
  ComPtr<DispatchConnectionPoint> point_;
};

CORVEXA_EXPORT_END
