#include "player/device/control/record_format.h"

#include <cstring>

#include "player/device/control/vyl_control.h"

namespace KORVAN::CONTROL {

INT BlockInt(const GraphRecordBlock& block, size_t offset) {
  INT value = 0;
  std::memcpy(&value, block.bytes + offset, 4);
  return value;
}

namespace {

struct SizeFlag {
  INT width, height, flag;
  bool extendedOnly;
};
constexpr SizeFlag kSizes[] = {
    {160, 120, 1, false},    {176, 144, 1, false},    {320, 240, 2, false},     {384, 288, 2, false},
    {352, 240, 4, false},    {352, 288, 4, false},    {352, 480, 8, false},     {352, 576, 8, false},
    {480, 480, 16, false},   {480, 576, 16, false},   {640, 480, 32, false},    {704, 576, 32, false},
    {720, 480, 64, false},   {720, 576, 64, false},   {1280, 720, 128, true},   {1440, 1080, 256, true},
    {1920, 1080, 512, true}, {800, 600, 1024, true},  {1024, 768, 2048, true},  {1280, 768, 4096, true},
    {1280, 800, 8192, true}, {1280, 1024, 16384, true}, {1360, 768, 32768, true}, {1366, 768, 65536, true},
    {1440, 900, 131072, true}, {1600, 1200, 262144, true}, {1680, 1050, 524288, true},
};
constexpr SizeFlag kH264Sizes[] = {{160, 120, 1, false}, {320, 240, 2, false}, {352, 240, 4, false},
                                   {352, 480, 8, false}, {480, 480, 16, false}, {640, 480, 32, false},
                                   {720, 480, 64, false}};

struct ValueFlag {
  INT value, flag;
};
constexpr ValueFlag kAudioRates[] = {{32, 1},    {48, 2},     {56, 4},     {64, 8},     {80, 32},
                                     {96, 64},   {112, 128},  {128, 256},  {160, 512},  {192, 1024},
                                     {224, 2048}, {256, 4096}, {320, 8192}, {384, 16384}};
constexpr ValueFlag kSampleRates[] = {{32000, 1}, {44100, 2}, {48000, 4}};

template <size_t N>
INT Lookup(const ValueFlag (&table)[N], INT value) {
  for (const ValueFlag& row : table)
    if (row.value == value) return row.flag;
  return 0;
}

}  // namespace

INT ResolutionFlag(INT width, INT height, bool extended, bool h264) {
  if (h264) {
    for (const SizeFlag& s : kH264Sizes)
      if (s.width == width && s.height == height) return s.flag;
    return 0;
  }
  for (const SizeFlag& s : kSizes)
    if (s.width == width && s.height == height && (extended || !s.extendedOnly)) return s.flag;
  return 0;
}

INT GetAudioBitRateFlag(INT kbits) { return Lookup(kAudioRates, kbits); }
INT GetSampleRateFlag(INT hertz) { return Lookup(kSampleRates, hertz); }
INT ProfileFlag(INT profile) { return profile >= 0 && profile <= 2 ? 1 << profile : 0; }
INT LevelFlag(INT level) { return level >= 0 && level <= 15 ? 1 << level : 0; }
INT Field556Flag(INT value) { return value == 0 ? 1 : value == 1 ? 2 : 0; }
INT Field572Flag(INT value) { return value == 7 ? 1 : value == 8 ? 2 : value == 9 ? 4 : 0; }
INT Field584Flag(INT value) { return (value >= 0 && value <= 13) || value == 15 ? 1 << value : 0; }
INT MapSourceType(INT type) { return type == kInputHDMI ? 11 : type == kInputComponent ? 9 : type; }

BOOL CVylControl::IsRecordFormatSupported(INT index, BOOL is525Line, const GraphRecordBlock& block, BOOL analog) {
  INT half = index;
  if (Combo(index)) {
    if (!analog) {
      half = HalfWith(index, &CardInfo::HasDigitalInput);
    } else {
      CardInfo card;
      m_pControllayer->GetCardInfo(index, &card);
      if ((analog != 0) != (card.HasAnalogTV() != 0)) half = GetComboPairIndex(index);
    }
  }
  const INT standard = is525Line ? 1 : 2;
  const INT rate = is525Line ? 8 : 4;
  const INT format = is525Line ? 16384 : 2048;
  const INT kind = BlockInt(block, kBlockKind);
  const INT videoRate = BlockInt(block, kBlockVideoBitRate);
  if (kind >= 0 && kind <= 5) {
    const INT resolution = ResolutionFlag(BlockInt(block, kBlockWidth), BlockInt(block, kBlockHeight), false);
    if (!resolution) return 0;
    INT audio = 0, sample = 0;
    if (kind <= 4) {
      audio = GetAudioBitRateFlag(BlockInt(block, kBlockAudioBitRate));
      sample = GetSampleRateFlag(BlockInt(block, kBlockSampleRate));
      if (!audio || !sample) return 0;
    }
    switch (kind) {
      case 0: return m_pControllayer->IsMPEG1SupportFormat(half, standard, resolution, videoRate, 2, rate, format, 4, 2, audio, sample, 1, 4);
      case 1: return m_pControllayer->IsMPEG2SupportFormat(half, standard, resolution, videoRate, 2, rate, format, 4, 2, audio, sample, 1, 4);
      case 4: return m_pControllayer->IsDVDSupportFormat(half, standard, resolution, videoRate, 2, rate, format, 4, 2, audio, sample, 1, 4);
      case 2: return m_pControllayer->IsVCDSupportFormat(half, standard, rate, audio, sample, 1, 4);
      case 3: return m_pControllayer->IsSVCDSupportFormat(half, standard, videoRate, audio, 1, 4);
      default: return m_pControllayer->IsCapturePinSupportFormat(half, standard, resolution, rate);
    }
  }
  if (kind == 7) {
    INT formats = 0;
    return m_pControllayer->GetCardSupportFormat(HalfWith(index, &CardInfo::HasAnalogTV), &formats) && (formats & 0x80) ? 1 : 0;
  }
  if (kind == 8) return 1;
  if (kind != 9) return 0;
  const INT resolution = ResolutionFlag(BlockInt(block, kBlockWidth), BlockInt(block, kBlockHeight), false, true);
  const INT profile = ProfileFlag(BlockInt(block, kBlockProfile)), level = LevelFlag(BlockInt(block, kBlockLevel));
  const INT f556 = Field556Flag(BlockInt(block, kBlockField556)), f572 = Field572Flag(BlockInt(block, kBlockField572));
  if (!resolution || !profile || !level || !f556 || !f572) return 0;
  return m_pControllayer->IsH264SupportFormat(half, analog, standard, profile, level, f556, resolution, rate,
                                              BlockInt(block, kBlockValue548), BlockInt(block, kBlockValue552), 2, f572,
                                              Field584Flag(BlockInt(block, kBlockField584)), 2048);
}

BOOL CVylControl::IsRecordFormatSupportedEx(INT index, BOOL is525Line, const GraphRecordBlock& block, BOOL analog) {
  INT half = index;
  if (Combo(index)) {
    half = HalfWith(index, &CardInfo::HasHDInput);
    CardInfo card;
    m_pControllayer->GetCardInfo(half, &card);
    analog = card.HasAnalogInput();
  }
  const INT standard = is525Line ? 1 : 2;
  const INT rate = is525Line ? 8 : 4;
  const INT kind = BlockInt(block, kBlockKind);
  const INT resolution = ResolutionFlag(BlockInt(block, kBlockWidth), BlockInt(block, kBlockHeight), true);
  if (!resolution) return 0;
  if (kind == 1) {
    const INT audio = GetAudioBitRateFlag(BlockInt(block, kBlockAudioBitRate));
    const INT sample = GetSampleRateFlag(BlockInt(block, kBlockSampleRate));
    if (!audio || !sample) return 0;
    return m_pControllayer->IsMPEG2SupportFormatEx(half, 11, standard, resolution, BlockInt(block, kBlockVideoBitRate), 2,
                                                   rate, 16384, 4, 2, audio, sample, 1, 4);
  }
  if (kind == 5) return m_pControllayer->IsCapturePinSupportFormatEx(half, 11, standard, resolution, rate);
  if (kind != 9) return 0;
  const INT profile = ProfileFlag(BlockInt(block, kBlockProfile)), level = LevelFlag(BlockInt(block, kBlockLevel));
  const INT f556 = Field556Flag(BlockInt(block, kBlockField556)), f572 = Field572Flag(BlockInt(block, kBlockField572));
  if (!profile || !level || !f556 || !f572) return 0;
  return m_pControllayer->IsH264SupportFormatEx(half, analog, 11, standard, profile, level, f556, resolution, rate,
                                                BlockInt(block, kBlockValue548), BlockInt(block, kBlockValue552), 2, f572,
                                                Field584Flag(BlockInt(block, kBlockField584)), 2048);
}

BOOL CVylControl::GetCardSupportFormat(INT index, INT* formats) {
  return m_pControllayer->GetCardSupportFormat(HalfWith(index, &CardInfo::HasAnalogTV), formats);
}

}  // namespace KORVAN::CONTROL
