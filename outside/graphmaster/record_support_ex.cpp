/*
 * Answers the extended record-format calls by forwarding them to two interfaces of an existing
 * graph object, one for MPEG-2 and capture formats and one for H.264. Over fetches both interfaces
 * and creates the object only if both are there, which is why the methods use them without a
 * check. Results and error codes come back unchanged from the graph.
 */
#include "outside/graphmaster/record_support_ex.h"

// Passes the twelve outputs on by name, so the parameters declared by CORVEXA_RECORD_OUTS12 must
// keep these names and this order.
#define CORVEXA_EX_M12 m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12
#define CORVEXA_EX_X11 x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11

ComPtr<CRecordSupportEx> CRecordSupportEx::Over(IUnknown* graph) {
  if (!graph) return {};
  ComPtr<IRecordSupportFormat> record;
  ComPtr<IH264RecordSupportFormat> h264;
  // Both or nothing: if the second query fails, the ComPtr gives the first interface back.
  if (FAILED(graph->QueryInterface(IID_IRecordSupportFormat, reinterpret_cast<void**>(&record))) ||
      FAILED(graph->QueryInterface(IID_IH264RecordSupportFormat, reinterpret_cast<void**>(&h264))))
    return {};
  ComPtr<CRecordSupportEx> object = MakeComObject<CRecordSupportEx>();
  // The pointers are set after construction, so an object not made through Over would have none to
  // forward to.
  object->record_ = record;
  object->h264_ = h264;
  return object;
}

// The unnamed first argument is dropped; the answer depends on the standard alone.
HRESULT CRecordSupportEx::GetMPEG2SupportFormatEx(LONG, LONG standard, CORVEXA_RECORD_OUTS12) {
  return record_->GetMPEG2SupportFormat(standard, CORVEXA_EX_M12);
}
HRESULT CRecordSupportEx::GetCapturePinSupportFormatEx(LONG, LONG standard, LONG* resolutions, LONG* frameRates) {
  return record_->GetCapturePinSupportFormat(standard, resolutions, frameRates);
}
// Time shift has no table of its own here: it gets the MPEG-2 recording formats.
HRESULT CRecordSupportEx::GetTimeShiftSupportFormatEx(LONG, LONG standard, CORVEXA_RECORD_OUTS12) {
  return record_->GetMPEG2SupportFormat(standard, CORVEXA_EX_M12);
}
HRESULT CRecordSupportEx::IsMPEG2SupportFormatEx(LONG, LONG standard, CORVEXA_RECORD_VALUES11) {
  return record_->IsMPEG2SupportFormat(standard, CORVEXA_EX_X11);
}
HRESULT CRecordSupportEx::IsCapturePinSupportFormatEx(LONG, LONG standard, LONG x1, LONG x2) {
  return record_->IsCapturePinSupportFormat(standard, x1, x2);
}
// Checked against the same MPEG-2 call as recording, to match GetTimeShiftSupportFormatEx.
HRESULT CRecordSupportEx::IsTimeShiftSupportFormatEx(LONG, LONG standard, CORVEXA_RECORD_VALUES11) {
  return record_->IsMPEG2SupportFormat(standard, CORVEXA_EX_X11);
}

HRESULT CRecordSupportEx::GetH264RecordCaps(LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2, LONG* m3,
                                            LONG* m4, LONG* m5, LONG* m6, LONG* m7, LONG* m8, LONG* m9) {
  return h264_->GetH264RecordCaps(standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9);
}
HRESULT CRecordSupportEx::IsH264RecordParamSupported(LONG standard, LONG profile, LONG level, LONG x1, LONG x2,
                                                     LONG x3, LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) {
  return h264_->IsH264RecordParamSupported(standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9);
}
// Despite its name, the first argument is handed on.
HRESULT CRecordSupportEx::GetH264RecordProfileCaps(LONG ignored, LONG* m1, LONG* m2, LONG* m3) {
  return h264_->GetH264RecordProfileCaps(ignored, m1, m2, m3);
}
// Same answer as GetH264RecordCaps once the first argument is dropped.
HRESULT CRecordSupportEx::GetH264SupportFormatEx(LONG, LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2,
                                                 LONG* m3, LONG* m4, LONG* m5, LONG* m6, LONG* m7, LONG* m8,
                                                 LONG* m9) {
  return h264_->GetH264RecordCaps(standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9);
}
HRESULT CRecordSupportEx::IsH264SupportFormatEx(LONG, LONG standard, LONG profile, LONG level, LONG x1, LONG x2,
                                                LONG x3, LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) {
  return h264_->IsH264RecordParamSupported(standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9);
}
HRESULT CRecordSupportEx::GetH264SupportParamEx(LONG source, LONG* m1, LONG* m2, LONG* m3, LONG* m4) {
  // The call below fills only three values, so the fourth is set to 0 here, whether or not that
  // call succeeds. A null m4 is allowed.
  if (m4) *m4 = 0;
  return h264_->GetH264RecordProfileCaps(source, m1, m2, m3);
}
