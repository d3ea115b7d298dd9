// CFrameEncoderFilter: a transform filter that feeds its input samples to a frame encoder
// (VideoFrameEncoder or PcmFrameEncoder) and delivers what comes out. The subclass opens the
// encoder in StartStreaming; stopping drops it and the end of the stream drains it first.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/record/encoder_support.h"

template <class Encoder>
class CFrameEncoderFilter : public CTransformFilter {
 public:
  using CTransformFilter::CTransformFilter;

  HRESULT StopStreaming() override {
    m_codec.reset();
    return S_OK;
  }

  HRESULT Receive(IMediaSample* pSample) override {
    if (!m_codec) return VFW_E_WRONG_STATE;
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(pSample->GetTime(&start, &stop))) start = 0;
    return m_codec->Push(data, pSample->GetActualDataLength(), start,
                         [this](const EncodedUnit& unit) { return DeliverUnit(m_pOutput, unit); });
  }

  HRESULT EndOfStream() override {
    if (m_codec) m_codec->Flush([this](const EncodedUnit& unit) { return DeliverUnit(m_pOutput, unit); });
    return CTransformFilter::EndOfStream();
  }

 protected:
  std::unique_ptr<Encoder> m_codec;  // while streaming
};

CORVEXA_EXPORT_END
