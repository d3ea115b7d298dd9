// The source-aware record capabilities the broker's analog object answers for the graph library's
// object, which refuses them: the library's own answers for the card, for every input type, since
// a card encodes what its capture pin delivers whichever input feeds it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "interfaces/record_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

class CRecordSupportEx : public ComObject<IRecordSupportFormatEx, IH264RecordSupportFormatEx> {
 public:
  // Null when the library's object does not answer both plain capability interfaces.
  static ComPtr<CRecordSupportEx> Over(IUnknown* graph);

#define CORVEXA_RECORD_EX_STUB(name, params) \
  HRESULT name params override { return E_NOTIMPL; }
  CORVEXA_RECORD_EX_STUB(RecordExReserved1, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved2, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved3, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved4, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved5, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved6, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved7, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved8, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved9, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved10, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved11, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved12, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved13, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved14, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved15, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved17, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved18, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved19, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved22, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved24, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved25, ())
  CORVEXA_RECORD_EX_STUB(RecordExReserved26, ())
#undef CORVEXA_RECORD_EX_STUB

  // IRecordSupportFormatEx: the MPEG-2 and capture-pin answers; the time-shift buffer is MPEG-2.
  HRESULT GetMPEG2SupportFormatEx(LONG source, LONG standard, CORVEXA_RECORD_OUTS12) override;
  HRESULT GetCapturePinSupportFormatEx(LONG source, LONG standard, LONG* resolutions, LONG* frameRates) override;
  HRESULT GetTimeShiftSupportFormatEx(LONG source, LONG standard, CORVEXA_RECORD_OUTS12) override;
  HRESULT IsMPEG2SupportFormatEx(LONG source, LONG standard, CORVEXA_RECORD_VALUES11) override;
  HRESULT IsCapturePinSupportFormatEx(LONG source, LONG standard, LONG x1, LONG x2) override;
  HRESULT IsTimeShiftSupportFormatEx(LONG source, LONG standard, CORVEXA_RECORD_VALUES11) override;

  // IH264RecordSupportFormat and its Ex forms.
  HRESULT GetH264RecordCaps(LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5,
                            LONG* m6, LONG* m7, LONG* m8, LONG* m9) override;
  HRESULT IsH264RecordParamSupported(LONG standard, LONG profile, LONG level, LONG x1, LONG x2, LONG x3, LONG x4,
                                     LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) override;
  HRESULT GetH264RecordProfileCaps(LONG ignored, LONG* m1, LONG* m2, LONG* m3) override;
  HRESULT GetH264SupportFormatEx(LONG source, LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2, LONG* m3,
                                 LONG* m4, LONG* m5, LONG* m6, LONG* m7, LONG* m8, LONG* m9) override;
  HRESULT IsH264SupportFormatEx(LONG source, LONG standard, LONG profile, LONG level, LONG x1, LONG x2, LONG x3,
                                LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) override;
  // The profile and level masks and the third value of the plain profile query; the fourth is 0.
  HRESULT GetH264SupportParamEx(LONG source, LONG* m1, LONG* m2, LONG* m3, LONG* m4) override;

 private:
  ComPtr<IRecordSupportFormat> record_;
  ComPtr<IH264RecordSupportFormat> h264_;
};

CORVEXA_EXPORT_END
