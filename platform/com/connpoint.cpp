/*
 * Keeps the dispatch sinks that clients register for one event interface and calls them when the
 * source fires. Advise stores a sink under a cookie and Unadvise takes it out; both change the
 * list under one mutex. The fire methods copy the list under that mutex and call the sinks after
 * letting it go, so a sink may advise or unadvise from inside an event. FireInt32 calls the sinks
 * one after another on the caller's thread, while FireVariants uses a thread per sink when there
 * are several and removes those whose peer is lost.
 */
#include "platform/com/connpoint.h"

#include <cstdio>
#include <thread>

DispatchConnectionPoint::DispatchConnectionPoint(IConnectionPointContainer* container, REFIID events)
    : container_(container), events_(events) {}

HRESULT DispatchConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT DispatchConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  // The caller receives a counted pointer and has to release it, although the point itself holds
  // no reference.
  container_->AddRef();
  return S_OK;
}

HRESULT DispatchConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IDispatch> dispatch;
  // A sink that refuses the event interface but answers IDispatch is still accepted. Either
  // pointer is later called through Invoke, so the event interface has to be a dispatch interface.
  if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(dispatch.ReleaseAndGetAddressOf()))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.ReleaseAndGetAddressOf()))))
    return CONNECT_E_CANNOTCONNECT;
  // Numbering starts at 1, so the 0 stored above tells the caller that nothing was registered.
  std::lock_guard lock(mutex_);
  *cookie = nextCookie_++;
  sinks_.push_back({*cookie, std::move(dispatch)});
  return S_OK;
}

HRESULT DispatchConnectionPoint::Unadvise(DWORD cookie) {
  // Lives outside the locked block because dropping the last reference runs the sink's destructor,
  // which may call back into this point.
  ComPtr<IDispatch> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        gone = std::move(it->dispatch);
        sinks_.erase(it);
        break;
      }
    }
  }
  return gone ? S_OK : CONNECT_E_NOCONNECTION;  // released outside the lock
}

HRESULT DispatchConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

int DispatchConnectionPoint::FireInt32(DISPID id, const std::vector<LONG>& args) {
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  // Arguments go last first, as Invoke expects them.
  std::vector<VARIANT> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // With args {7, 8, 9}, i = 0 fills values[2] and i = 2 fills values[0], so the array reads 9,
    // 8, 7.
    VARIANT& v = values[args.size() - 1 - i];
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = args[i];
  }
  DISPPARAMS params{values.empty() ? nullptr : values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  int reached = 0;
  for (Sink& sink : sinks) {
    HRESULT hr = sink.dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr))
      ++reached;
    else
      std::fprintf(stderr, "com: event %d did not reach sink %u (0x%08x)\n", id, sink.cookie, static_cast<unsigned>(hr));
  }
  return reached;
}

size_t DispatchConnectionPoint::SinkCount() {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

int DispatchConnectionPoint::FireVariants(DISPID id, const std::vector<VARIANT>& args) {
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  // Each call gets its own copy, last argument first, as Invoke expects them.
  std::vector<HRESULT> results(sinks.size(), E_FAIL);
  auto call = [&](size_t i) {
    std::vector<VARIANT> values(args.size());
    // All slots are made empty first, so the VariantClear loop below is valid even when a copy
    // fails part way.
    for (VARIANT& v : values) VariantInit(&v);
    HRESULT hr = S_OK;
    for (size_t a = 0; a < args.size() && SUCCEEDED(hr); ++a) hr = VariantCopy(&values[args.size() - 1 - a], &args[a]);
    if (SUCCEEDED(hr)) {
      DISPPARAMS params{values.empty() ? nullptr : values.data(), nullptr, static_cast<UINT>(values.size()), 0};
      hr = sinks[i].dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    for (VARIANT& v : values) VariantClear(&v);
    results[i] = hr;
  };
  if (sinks.size() == 1) {
    call(0);
  } else {
    std::vector<std::thread> threads;
    // The joins below finish before anything is counted: the lambda refers to locals of this
    // method, and results must be complete. The method therefore returns only after the slowest
    // sink.
    for (size_t i = 0; i < sinks.size(); ++i) threads.emplace_back(call, i);
    for (std::thread& t : threads) t.join();
  }
  int reached = 0;
  for (size_t i = 0; i < sinks.size(); ++i) {
    if (SUCCEEDED(results[i])) {
      ++reached;
      continue;
    }
    std::fprintf(stderr, "com: event %d did not reach sink %u (0x%08x)\n", id, sinks[i].cookie,
                 static_cast<unsigned>(results[i]));
    // Only these two codes cost a sink its registration; after another failure it is called again
    // at the next event. Unadvise locks the mutex itself, so it must not be held here.
    if (results[i] == RPC_E_DISCONNECTED || results[i] == RPC_E_TIMEOUT) {
      std::fprintf(stderr, "com: sink %u dropped\n", sinks[i].cookie);
      Unadvise(sinks[i].cookie);
    }
  }
  return reached;
}
