// CTuneRequest: the DVB tune request (ONID, TSID, SID) and the ATSC channel tune request
// (channel, minor channel), each on its tuning space with an optional locator.
#pragma once

#include "platform/win32/export.h"
// One object implements both the DVB and the ATSC request interfaces, and the kind given to Create
// decides which of them NonDelegatingQueryInterface admits. The plain numeric properties go
// through the shared Get and Put helpers, while the locator and tuning space are counted
// references.
CORVEXA_EXPORT_BEGIN

#include "platform/bda/clocator.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/com/object.h"

enum class TuneRequestKind { Dvb, AtscChannel };

class CTuneRequest : public ComObject<IDVBTuneRequest, IATSCChannelTuneRequest> {
 public:
  CTuneRequest(TuneRequestKind kind, ITuningSpace* space) : kind_(kind), space_(space) {}
  static ComPtr<CTuneRequest> Create(TuneRequestKind kind, ITuningSpace* space) {
    return MakeComObject<CTuneRequest>(kind, space);
  }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT get_TuningSpace(ITuningSpace** space) override;
  HRESULT Clone(ITuneRequest** copy) override;
  HRESULT get_Locator(ILocator** locator) override;
  HRESULT put_Locator(ILocator* locator) override;

  HRESULT get_ONID(LONG* v) override { return Get(onid_, v); }
  HRESULT put_ONID(LONG v) override { return Put(onid_, v); }
  HRESULT get_TSID(LONG* v) override { return Get(tsid_, v); }
  HRESULT put_TSID(LONG v) override { return Put(tsid_, v); }
  HRESULT get_SID(LONG* v) override { return Get(sid_, v); }
  HRESULT put_SID(LONG v) override { return Put(sid_, v); }

  // Storage does not depend on the kind: a DVB request has these fields too, but its query refuses
  // the ATSC interfaces that reach them.
  HRESULT get_Channel(LONG* v) override { return Get(channel_, v); }
  HRESULT put_Channel(LONG v) override { return Put(channel_, v); }
  HRESULT get_MinorChannel(LONG* v) override { return Get(minor_, v); }
  HRESULT put_MinorChannel(LONG v) override { return Put(minor_, v); }

 private:
  static HRESULT Get(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // Stores any LONG unchecked, so a put cannot fail.
  static HRESULT Put(LONG& field, LONG value) {
    field = value;
    return S_OK;
  }

  TuneRequestKind kind_;
  ComPtr<ITuningSpace> space_;
  ComPtr<CLocator> locator_;
  // Each number reads back as -1 until it is put.
  LONG onid_ = -1, tsid_ = -1, sid_ = -1, channel_ = -1, minor_ = -1;
};

CORVEXA_EXPORT_END
