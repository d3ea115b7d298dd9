// The decoders' operations: H.264 picture, hardware decoding, statistics and deinterlacing; the
// caption decoder's mode and display attributes; the V-Chip decoder's rating.
#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// Display attributes 1 to 10, in the caption decoder's property numbers.
constexpr LONG kCaptionAttributes[] = {0x60000002, 0x60000003, 0x60000004, 0x60000006, 0x60000005,
                                       0x60000007, 0x6000000A, 0x6000000B, 0x6000000C, 0x6000000D};

// Maps a 1-based attribute to its property number; on false *property is left alone. The table is
// not in numeric order: 4 gives 0x60000006 and 5 gives 0x60000005, so it cannot be replaced by
// adding an offset.
bool CaptionAttributeProperty(LONG attribute, LONG* property) {
  // The lower bound matters as much as the upper one, since 0 would read index -1. The cast keeps
  // the comparison signed.
  if (attribute < 1 || attribute > static_cast<LONG>(std::size(kCaptionAttributes))) return false;
  *property = kCaptionAttributes[attribute - 1];
  return true;
}

// Empty member: E_FAIL; otherwise the call on the private interface, or the query's failure.
template <class I, class Call>
HRESULT OnInterface(IUnknown* filter, Call call) {
  if (!filter) return E_FAIL;
  // Holds the queried reference until the call has returned and then releases it, so the lambda
  // must not keep the raw pointer it is given.
  ComPtr<I> i;
  HRESULT hr = QueryPrivate(filter, i);
  if (FAILED(hr)) return hr;
  return call(i.Get());
}

}  // namespace

HRESULT GetH264DecoderImage(IUnknown* decoder, BYTE** image, DWORD waitMs) {
  if (!image) return E_POINTER;
  return OnInterface<IH264DecoderImage>(decoder, [&](auto* i) { return i->GetCurrentImage(image, waitMs, 0); });
}

HRESULT GetH264DecoderDXVA(IUnknown* decoder, LONG* flag) {
  if (!flag) return E_POINTER;
  return OnInterface<IH264DecoderSettings>(decoder, [&](auto* i) {
    LONG value = 0;
    HRESULT hr = i->GetSetting(kH264SettingDxva, &value);
    // Written only on success, so a failed read does not pass off the local 0 as an answer.
    if (SUCCEEDED(hr)) *flag = value != 0 ? 1 : 0;
    return hr;
  });
}

HRESULT SetH264DecoderDXVA(IUnknown* decoder, LONG flag) {
  return OnInterface<IH264DecoderSettings>(decoder,
                                           [&](auto* i) { return i->SetSetting(kH264SettingDxva, flag != 0 ? 1 : 0); });
}

HRESULT GetH264DecoderStatsData(IUnknown* decoder, void* record) {
  // OnInterface would also catch a null decoder, but testing it here makes E_FAIL win over
  // E_POINTER.
  if (!decoder) return E_FAIL;
  if (!record) return E_POINTER;
  // The decoder writes through a DWORD pointer: the 32-byte record is eight DWORDs and must be
  // aligned for them.
  return OnInterface<IVideoDecoderStatsData>(decoder,
                                             [&](auto* i) { return i->GetStatsData(static_cast<DWORD*>(record)); });
}

HRESULT SetH264DecoderDeinterlace(IUnknown* decoder, LONG mode) {
  return OnInterface<IH264DecoderDeinterlace>(decoder, [&](auto* i) { return i->SetDeinterlaceMode(mode); });
}

HRESULT GetH264DecoderDeinterlace(IUnknown* decoder, LONG* mode) {
  if (!mode) return E_POINTER;
  return OnInterface<IH264DecoderDeinterlace>(decoder, [&](auto* i) { return i->GetDeinterlaceMode(mode); });
}

HRESULT SetDTVCCDecoderProperty(IUnknown* decoder, LONG mode, LONG channelOrService) {
  // Refuses other modes up front, so the default branch below can only mean mode 2.
  if (!decoder || mode < 0 || mode > 2) return E_FAIL;
  return OnInterface<IDTVCCDecoder>(decoder, [&](auto* i) {
    switch (mode) {
      case 0: {
        LONG off = kDtvccModeOff;
        return i->SetProperty(kDtvccCaptionMode, &off);
      }
      case 1: {
        // Callers count analog channels from 1 and the decoder from 0: channel 1 is stored as 0,
        // channel 4 as 3.
        LONG analog = kDtvccModeAnalog, channel = channelOrService - 1;
        // The mode is written first, then the channel; the caller gets the result of the second
        // write.
        i->SetProperty(kDtvccCaptionMode, &analog);
        return i->SetProperty(kDtvccAnalogChannel, &channel);
      }
      default: {
        // Service numbers need no shift; the copies exist because SetProperty takes an address.
        LONG digital = kDtvccModeDigital, service = channelOrService;
        i->SetProperty(kDtvccCaptionMode, &digital);
        return i->SetProperty(kDtvccDigitalService, &service);
      }
    }
  });
}

HRESULT GetDTVCCDecoderProperty(IUnknown* decoder, LONG* mode, LONG* channelOrService) {
  if (!mode || !channelOrService) return E_POINTER;
  return OnInterface<IDTVCCDecoder>(decoder, [&](auto* i) {
    LONG stored = 0;
    HRESULT hr = i->GetProperty(kDtvccCaptionMode, &stored);
    if (FAILED(hr)) return hr;
    LONG value = 0;
    switch (stored) {
      case kDtvccModeOff:
        *mode = 0;
        *channelOrService = 0;
        return hr;
      case kDtvccModeAnalog:
        *mode = 1;
        hr = i->GetProperty(kDtvccAnalogChannel, &value);
        // Undoes the setter's shift: a stored 3 is reported as channel 4. If this read fails,
        // *mode is already 1 but *channelOrService is unchanged.
        if (SUCCEEDED(hr)) *channelOrService = value + 1;
        return hr;
      case kDtvccModeDigital:
        *mode = 2;
        hr = i->GetProperty(kDtvccDigitalService, &value);
        if (SUCCEEDED(hr)) *channelOrService = value;
        return hr;
      default:
        return E_FAIL;  // an unknown stored mode leaves both outs as they were
    }
  });
}

HRESULT SetDTVCCAttribute(IUnknown* decoder, LONG attribute, LONG value) {
  LONG property = 0;
  // The decoder is tested first, and property is valid only once the lookup has returned true.
  if (!decoder || !CaptionAttributeProperty(attribute, &property)) return E_FAIL;
  // Passes the address of this function's own copy, which outlives the call because the lambda
  // runs before OnInterface returns.
  return OnInterface<IDTVCCDecoder>(decoder, [&](auto* i) { return i->SetProperty(property, &value); });
}

HRESULT GetDTVCCAttribute(IUnknown* decoder, const LONG* attribute, LONG* value) {
  if (!attribute || !value) return E_POINTER;
  *value = 0;
  LONG property = 0;
  if (!decoder || !CaptionAttributeProperty(*attribute, &property)) return E_FAIL;
  return OnInterface<IDTVCCDecoder>(decoder, [&](auto* i) {
    // Reading into a local keeps *value at 0 if the decoder fails after writing something.
    LONG read = 0;
    HRESULT hr = i->GetProperty(property, &read);
    if (SUCCEEDED(hr)) *value = read;
    return hr;
  });
}

HRESULT ResetVChipRating(IUnknown* decoder) {
  return OnInterface<IZelkVChipDecoder>(decoder, [](auto* i) { return i->ResetRating(); });
}

HRESULT GetVChipRating(IUnknown* decoder, INT* system, INT* level, INT* attributes) {
  // The decoder test precedes the pointer tests, so an empty row gives E_FAIL whatever the outs
  // are.
  if (!decoder) return E_FAIL;
  if (!system || !level || !attributes) return E_POINTER;
  return OnInterface<IZelkVChipDecoder>(decoder, [&](auto* i) { return i->GetRating(system, level, attributes); });
}

HRESULT SetVChipRatingCallback(IUnknown* decoder, RatingCallback callback, void* context) {
  return OnInterface<IZelkVChipDecoder>(decoder, [&](auto* i) { return i->SetRatingCallback(callback, context); });
}

}  // namespace maker_ops
