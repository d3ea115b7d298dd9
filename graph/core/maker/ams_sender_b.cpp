// The network stream sender: each operation's calls on the transport, stream and RTSP control
// interfaces, in order.
#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// Walks the interfaces in turn: a missing one leaves its query's failure as the result and the
// next is still asked; the first negative call result ends everything.
class SenderCalls {
 public:
  // The sender is borrowed without a reference of its own; the caller must keep it alive until the
  // chain ends.
  explicit SenderCalls(IUnknown* sender) : m_sender(sender) {}

  // Runs the given calls on one interface of the sender, in argument order, and returns itself so
  // that blocks can be chained. The interface is held only for the length of one block.
  template <class I, class... Calls>
  SenderCalls& On(Calls... calls) {
    // Once a call has failed, later blocks do not even query their interface, so the failing
    // result is kept to the end.
    if (m_stopped) return *this;
    ComPtr<I> i;
    HRESULT hr = QueryPrivate(m_sender, i);
    if (FAILED(hr)) {
      // m_stopped stays false here, so a later block still runs and its results replace this
      // failure; the failure is returned only when no later call writes over it.
      m_result = hr;
      return *this;
    }
    auto step = [&](auto& call) {
      // Success codes other than S_OK do not stop the chain, and the last one written is what
      // Result gives.
      m_result = call(i.Get());
      m_stopped = FAILED(m_result);
      return !m_stopped;
    };
    (step(calls) && ...);
    return *this;
  }
  HRESULT Result() const { return m_result; }

 private:
  IUnknown* m_sender;
  HRESULT m_result = S_OK;
  bool m_stopped = false;
};

}  // namespace

// Transport 1 is selected before the stream interface is touched, and Switch(1) comes before the
// values. A failure partway leaves the earlier settings in place, as nothing is rolled back.
HRESULT SetAmsSenderStreamMode(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG_PTR x1, LONG x2, LONG x3, LONG x4) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(1); })
      .On<IAmsStream>([](auto* s) { return s->Switch(1); }, [&](auto* s) { return s->SetValue5(a); },
                      [&](auto* s) { return s->SetValue7(b); }, [&](auto* s) { return s->SetValues14(x1, x2, x3, x4); })
      .Result();
}

// Shares its steps with SetAmsSenderStreamMode up to the last call, where one value, x, takes the
// place of the four.
HRESULT SetAmsSenderStreamTarget(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG_PTR x) {
  // A zero x is refused before the sender is touched, so no transport is selected for it.
  if (!sender || !x) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(1); })
      .On<IAmsStream>([](auto* s) { return s->Switch(1); }, [&](auto* s) { return s->SetValue5(a); },
                      [&](auto* s) { return s->SetValue7(b); }, [&](auto* s) { return s->SetValue13(x); })
      .Result();
}

// Differs from the stream variants in giving a and b to the transport as a pair; the stream then
// gets Switch(0) and a zero SetValue9 before its four values.
HRESULT SetAmsSenderPairMode(IUnknown* sender, LONG_PTR x1, LONG x2, LONG x3, LONG x4, LONG_PTR a, LONG_PTR b) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(1); }, [&](auto* t) { return t->SetPair(a, b); })
      .On<IAmsStream>([](auto* s) { return s->Switch(0); }, [](auto* s) { return s->SetValue9(0); },
                      [&](auto* s) { return s->SetValues14(x1, x2, x3, x4); })
      .Result();
}

HRESULT SetAmsSenderPairTarget(IUnknown* sender, LONG_PTR x, LONG_PTR a, LONG_PTR b) {
  if (!sender || !x) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(1); }, [&](auto* t) { return t->SetPair(a, b); })
      .On<IAmsStream>([](auto* s) { return s->Switch(0); }, [](auto* s) { return s->SetValue9(0); },
                      [&](auto* s) { return s->SetValue13(x); })
      .Result();
}

// The pair is set only after transport 3 has been selected successfully.
HRESULT SetAmsSenderHttpParam(IUnknown* sender, LONG_PTR a, LONG_PTR b) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(3); }, [&](auto* t) { return t->SetPair(a, b); })
      .Result();
}

// If the transport interface is missing, the RTSP values are still tried; if selecting transport 2
// fails, they are not.
HRESULT SetAmsSenderRtspParam(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG x1, LONG x2) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsTransport>([](auto* t) { return t->SelectTransport(2); })
      .On<IAmsRtspControl>([&](auto* r) { return r->SetValues3(a, b, x1, x2); })
      .Result();
}

// Selects no transport itself, and x must be accepted before a is passed on.
HRESULT SetAmsSenderRtspSsrc(IUnknown* sender, LONG x, LONG_PTR a) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsRtspControl>([&](auto* r) { return r->SetValue14(x); }, [&](auto* r) { return r->SetValue16(a); })
      .Result();
}

HRESULT SetAmsSenderRtspClientDesc(IUnknown* sender, LONG_PTR a, LONG x) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender).On<IAmsRtspControl>([&](auto* r) { return r->SetValues18(a, x); }).Result();
}

HRESULT SetAmsSenderStreamValue(IUnknown* sender, LONG x) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender).On<IAmsStream>([&](auto* s) { return s->SetValue18(x); }).Result();
}

// The array reference fixes the count at seven values, passed on in order. A zero v[1] is refused
// with the same code as a null sender.
HRESULT SetAmsSenderSessionValues(IUnknown* sender, const LONG (&v)[7]) {
  if (!sender || v[1] == 0) return E_POINTER;
  return SenderCalls(sender)
      .On<IAmsRtspControl>([&](auto* r) { return r->SetValues12(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); })
      .Result();
}

// Selects the same transport as SetAmsSenderHttpParam but leaves the pair alone.
HRESULT SetAmsSenderTransport3(IUnknown* sender) {
  if (!sender) return E_POINTER;
  return SenderCalls(sender).On<IAmsTransport>([](auto* t) { return t->SelectTransport(3); }).Result();
}

}  // namespace maker_ops
