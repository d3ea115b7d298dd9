// CVylControl's forwarders with a rule of their own: the broadcast-system and CAM choices of a
// combo card, the time-shift path, the audio mode kept between programs, the decoder format of
// an external input, DVD playback and tuning by frequency or channel number.
#include "player/device/control/vyl_control.h"

#include "platform/win32/clock.h"
#include "player/device/device_state.h"
#include "player/device/record_states.h"

namespace KORVAN::CONTROL {

using KORVAN::DEVICE::kStateDvd;

namespace {

// Analog TV standards with 525 lines (and PAL N combination, which the pages treat alike).
constexpr INT kNtscM = 0x1, kNtscMJ = 0x2, kNtsc433 = 0x4, kPalM = 0x200, kPalN = 0x400, kPal60 = 0x800,
              kPalNCombination = 0x100000;

// The broadcast-system bit of an input type; 0 for a source without one.
INT DtvSystemBit(INT type) {
  // Each case gives one separate bit, so the result can be tested against a mask of supported
  // systems with &. In this file SelectDualDtvSystem is the caller, and it lets only kInputDVBT
  // (16) and kInputDMBTH (1 << 24, or 16777216) get this far.
  switch (type) {
    case kInputDVBT: return 16;
    case kInputDVBS: return 32;
    case kInputDVBC: return 64;
    case kInputATSC: return 128;
    case kInputDMBTH: return 1 << 24;
    default: return 0;
  }
}

}  // namespace

// The query's own result is not looked at, so the preset 0 is what callers get when the control
// layer writes nothing.
BOOL CVylControl::IsMultiDtvSystem(INT index) {
  if (!m_pControllayer) return 0;
  INT multi = 0;
  m_pControllayer->IsMultiDtvSystem(index, &multi);
  return multi;
}

// Both halves of a combo card get the same four pointers, the given device first and its pair
// second. The 1 returned says that the index has a record; the results of the two control layer
// calls are not passed on.
BOOL CVylControl::SetCamStandard(INT index, INT* a, INT* b, INT* c, INT* d) {
  if (!HasRecord(index)) return 0;
  m_pControllayer->SetCamStandard(index, a, b, c, d);
  if (const CComboDeviceStateInfo* combo = Combo(index)) m_pControllayer->SetCamStandard(combo->m_nPairIndex, a, b, c, d);
  return 1;
}

// The control layer fills a whole record block and the graph settings, but only the path inside
// the block is handed out. Any result other than 1 leaves the caller's string untouched.
BOOL CVylControl::GetTimeShiftParams(INT index, CString* path) {
  RecordFormatParams block{};
  GraphTimeShiftSettings settings{};
  if (m_pControllayer->GetTimeShiftParams(index, &block, &settings) != 1) return 0;
  // The path field of the block, as the record states keep it.
  *path = CString(KORVAN::DEVICE::RecordBlockPath(block).c_str());
  return 1;
}

// Switches first, then reads back what the device now plays and stores it in the caller's program
// and in the record's current one. The answer is that of the switch alone: a failed read-back
// stores nothing but still returns 1.
BOOL CVylControl::SetNextAudio(INT index, BaseProgramInfo* program) {
  if (!HasRecord(index)) return 0;
  const BOOL result = m_pControllayer->SetNextAudioMode(index);
  if (result != 1) return result;
  CDeviceStateInfo& record = Record(index);
  const INT source = record.m_nInputSource;
  // This source keeps no audio choice: the switch has happened, and neither program is changed.
  if (source == kInputATSCQAM) return result;
  if (IsDigitalSource(source)) {
    if (!program) return result;
    INT pid = 0, current = 0;
    // Both reads must succeed before anything is stored, so a PID is never saved without its
    // matching index. Digital sources store the index plus one: index 0 becomes mode 1, index 2
    // becomes mode 3.
    if (m_pControllayer->GetAudioPID(index, &pid) && m_pControllayer->GetAudioCurrentIndex(index, &current)) {
      for (BaseProgramInfo* p : {program, record.m_pCurrentProgram.get()}) {
        p->SetSelectAudio(pid);
        p->SetAudioMode(current + 1);
      }
    }
  } else if (source >= 1 && source <= 12) {
    // The mode is read a tenth of a second after the switch, and the calling thread is blocked for
    // that time.
    Sleep(100);
    INT mode = 0;
    // Here the value is stored as read, without the plus one of the digital branch, because
    // SyncAnalogAudioMode tests it as a bit against the available modes. Mode 2 stored as 3 would
    // also match bit 1.
    if (m_pControllayer->GetAudioCurrentIndex(index, &mode)) {
      if (program) program->SetAudioMode(mode);
      record.m_pCurrentProgram->SetAudioMode(mode);
    }
  }
  return result;
}

// Works only for an analog TV source with a current program; anything else answers 0. It prefers
// the mode saved in that program and otherwise chooses one from the available bits. A result of 1
// does not mean a mode was set, since the saved mode may already be playing or no choice may fit.
BOOL CVylControl::SyncAnalogAudioMode(INT index) {
  if (!HasRecord(index)) return 0;
  CDeviceStateInfo& record = Record(index);
  if (!IsAnalogTVSource(record.m_nInputSource) || !record.m_pCurrentProgram) return 0;
  INT available = 0;
  if (!m_pControllayer->GetAvailableTVAudioModes(index, &available) || available != record.m_nAudioModeFlags) return 0;
  const INT mode = record.m_pCurrentProgram->GetAudioMode();
  // A saved mode of 0 or less counts as no choice. With available modes 3, a saved 2 is kept (3 &
  // 2 is not 0) and set only when the device plays something else; a saved 4 is not on offer and
  // goes to the fallback below.
  if (mode > 0 && (available & mode)) {
    INT current = 0;
    if (m_pControllayer->GetAudioCurrentIndex(index, &current) && current != mode)
      m_pControllayer->SetAnalogAudioModes(index, mode);
  } else {
    INT chosen = 0;
    // The order is the preference: available modes 3 give 2, and available modes 1 give 1. With
    // neither bit, 0x40 is used only when the record's default audio is 3. A new record holds 5
    // there, so in that case nothing is set.
    if (available & 2) chosen = 2;
    else if (available & 1) chosen = 1;
    else if (record.m_nDefaultAudio == 3) chosen = 0x40;
    if (chosen) m_pControllayer->SetAnalogAudioModes(index, chosen);
  }
  record.m_nAudioModeFlags = available;
  return 1;
}

// An index without a record is ignored. The 0 written is also the value a new record starts with.
void CVylControl::ResetAudioModeFlags(INT index) {
  if (HasRecord(index)) Record(index).m_nAudioModeFlags = 0;
}

// The control layer is asked first, whatever the index. The record's line flag follows only when
// the format was accepted with 1 and the current input is external, so a refused format or a tuner
// source leaves the source parameters as they were.
BOOL CVylControl::SetDecoderTVFormat(INT index, INT format) {
  const BOOL result = m_pControllayer->SetDecoderTVFormat(index, format);
  if (result == 1 && HasRecord(index) && IsExternalSource(Record(index).m_nInputSource)) {
    constexpr INT k525Lines = kNtscM | kNtscMJ | kNtsc433 | kPalM | kPalN | kPal60 | kPalNCombination;
    // The flag is 1 only when the format has at least one bit of the set and none outside it.
    // Format 0x3 gives 1, while 0x11 gives 0 because 0x10 is not in the set, and 0 gives 0 as
    // well.
    Record(index).m_CommParams.m_bIs525Line = (format & k525Lines) && !(format & ~k525Lines) ? 1 : 0;
  }
  return result;
}

// A result of 1 means that tuning can go on, not that the system was switched: it also covers
// other sources, a device that is not dual, one already on the wanted system and one that does not
// support it. A failed query ends the method with that query's own result.
BOOL CVylControl::SelectDualDtvSystem(INT index, INT source) {
  if (source != kInputDVBT && source != kInputDMBTH) return 1;
  INT dual = 0;
  BOOL result = m_pControllayer->IsDualDtvSystem(index, &dual);
  if (!result) return result;
  if (dual != 1) return 1;
  const INT bit = DtvSystemBit(source);
  INT current = 0, supported = 0;
  if (!(result = m_pControllayer->GetDtvSystem(index, &current))) return result;
  if (current == bit) return 1;
  if (!(result = m_pControllayer->GetSupportDtvSystem(index, &supported))) return result;
  // For kInputDVBT the bit is 16. If the device is on 16777216 and supports 16777232 (both bits),
  // the test passes and the system is set to 16. If it supports 16777216 alone, it stays as it is
  // and the answer is 1.
  if (!(supported & bit)) return 1;
  return m_pControllayer->SetDtvSystem(index, bit);
}

// The mute is read before the DVD state starts and handed to FinishStart after it. The two locals
// start without values: RememberMute has to set the first, and the second is used only when the
// first is true. If StartState fails, FinishStart is not reached and 0 is returned.
BOOL CVylControl::StartDvdPlayback(INT index, const RECT* rect, BOOL run) {
  if (!HasRecord(index)) return 0;
  bool remembered;
  INT mute;
  RememberMute(index, true, &remembered, &mute);
  if (!StartState(index, kStateDvd, nullptr)) return 0;
  // The DVD start writes the value read, 0 when the read failed.
  return FinishStart(index, rect, true, remembered ? mute : 0, run);
}

// The index is not checked against the records here, and the record's current program is not
// updated; the control layer's answer is returned as it comes.
BOOL CVylControl::SetInChannelByFrequency(INT index, INT frequency) {
  return m_pControllayer->SetInChannelFrequency(index, frequency);
}

// This must stay a call on the control layer. The SetInChannel of this class also takes two INTs,
// but its second one is a tuner format, so calling that one would compile and take the channel
// number for a format.
BOOL CVylControl::SetInChannelByNumber(INT index, INT channel) { return m_pControllayer->SetInChannel(index, channel); }

}  // namespace KORVAN::CONTROL
