// What other modules see of the maker's decoders: their class identifiers, the names the
// graphs add them under, and their private interfaces in slot order (slots 0-2 are IUnknown).
// Header only: callers reach the filters through the COM layer, never by linking them.
#pragma once

#include "interfaces/maker_filter_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_CorvexaVideoDecoder, 0x74F9B1E1, 0x3FB3, 0x42ED, 0x9C, 0xAB, 0x7D, 0x10, 0xB4, 0xA7, 0xE3, 0xD6);
DEFINE_GUID(CLSID_CorvexaAudioDecoder, 0xE198E473, 0xCB83, 0x4C7E, 0x9D, 0x66, 0x1E, 0x90, 0xDC, 0x6B, 0xAD, 0xA6);
DEFINE_GUID(CLSID_CorvexaAudioDecoderNonAC3, 0xB4AB1AA2, 0x6E6F, 0x417B, 0x8D, 0xBB, 0xA0, 0x26, 0x91, 0xFE, 0x22, 0x44);
DEFINE_GUID(CLSID_CorvexaAACDecoder, 0xCBC84142, 0x087E, 0x4E19, 0xBE, 0x8D, 0x27, 0x10, 0xFC, 0x43, 0xD0, 0x59);
DEFINE_GUID(CLSID_CorvexaH264Decoder, 0xCD007EB4, 0x1AA2, 0x400A, 0x81, 0x02, 0xD8, 0x19, 0x47, 0x57, 0x76, 0x8B);

inline constexpr char16_t kVideoDecoderName[] = u"Corvexa Video Decoder";
inline constexpr char16_t kAudioDecoderName[] = u"Corvexa Audio Decoder";
inline constexpr char16_t kAudioDecoderNonAC3Name[] = u"Corvexa Audio (Non-AC3) Decoder";
inline constexpr char16_t kAACDecoderName[] = u"Corvexa AAC Audio Decoder";
inline constexpr char16_t kH264DecoderName[] = u"Corvexa H.264/AVC Decoder";

// The private interfaces (current image, settings, statistics) are declared from the one table
// of maker_filter_interfaces.h.

// H.264 decoder setting 16 is hardware decoding (1 on, 0 off), kept and reported; others are kept
// as set.
inline constexpr LONG kH264SettingDxva = 16;
