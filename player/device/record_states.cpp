/*
 * Records the input to a file, or buffers it for time-shifted viewing, on an analog or digital
 * graph object the caller supplies. Both states keep a record block, a fixed byte layout holding a
 * kind, a UTF-16 path and the settings of that kind. CreateStateMode passes wide data to a graph
 * with the newer interface and otherwise converts the block to a narrow UTF-8 one, so block and
 * parameters must be in place before it. ChangeAction then runs, pauses and resumes. The time and
 * space checks only report; stopping is left to their caller.
 */
#include "player/device/record_states.h"

#include <cstring>
#include <ctime>

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/schedule_record.h"
#include "platform/com/comptr.h"
#include "platform/win32/clock.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace KORVAN::DEVICE {

namespace {

// Bytes 0 to 3 hold the kind and the path starts at byte 4.
constexpr size_t kPathOffset = 4;
constexpr size_t kPathChars = 260;
// The path's 260 UTF-16 units take 520 bytes, and 4 + 520 = 524.
constexpr size_t kKindPart = 524;        // the kind's integers in the record block
// Here the path has one byte per unit, so 4 + 260 = 264.
constexpr size_t kNarrowKindPart = 264;  // and in the narrow block
constexpr size_t kTextBytes = 128;

// Reads little-endian UTF-16 until a zero unit, maxChars units or the end of the block, whichever
// comes first. A text that fills its slot needs no terminator.
std::u16string WideAt(const RecordFormatParams& block, size_t offset, size_t maxChars) {
  std::u16string text;
  for (size_t i = 0; i < maxChars && offset + 2 * i + 1 < sizeof block; ++i) {
    const char16_t c = static_cast<char16_t>(block.Bytes()[offset + 2 * i] | (block.Bytes()[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void PutInt(BYTE* at, INT value) {
  // Unsigned, so the shifts are well defined for negative values too. The lowest byte goes first:
  // 720 is 0x2D0 and is stored as D0 02 00 00.
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (8 * i));
}

// A codec or profile name into its 128-byte slot, never ending inside a UTF-8 sequence.
void PutNarrowText(GraphNarrowRecordBlock* narrow, size_t narrowOffset, const RecordFormatParams& block,
                   size_t blockOffset) {
  // The limit of 128 counts UTF-16 units when reading the wide slot and bytes when writing the
  // narrow one, so a text with many non-ASCII letters may be shortened.
  CopyUtf8Bounded(reinterpret_cast<char*>(narrow->bytes + narrowOffset), kTextBytes,
                  Utf16ToUtf8(WideAt(block, blockOffset, kTextBytes)));
}

// The narrow block for a graph without the wide entry point; false, logged, when the path does
// not fit it.
bool NarrowBlockOrLog(KORVAN::LOG::NamedLogger* logger, const char16_t* what, const RecordFormatParams& block,
                      GraphNarrowRecordBlock* narrow) {
  if (BuildNarrowRecordBlock(block, narrow)) return true;
  KORVAN::LOG::LogError(logger, u"%s path too long for the narrow block: %s", what, RecordBlockPath(block).c_str());
  return false;
}

// The state's control interface and its graph: both, or false.
template <class Control>
bool ControlAndGraph(TVDeviceState& state, REFIID iid, ComPtr<Control>& control, ComPtr<IBaseGraph>& graph) {
  // The graph is asked for only once the control interface was obtained. Both states' ChangeAction
  // gives up without either one, even for a stop.
  return state.GetInterface(iid, reinterpret_cast<void**>(&control)) >= 0 && control &&
         state.GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) >= 0 && graph;
}

}  // namespace

// Builds a block of kind 1 for the given path, with the starting settings of that kind.
RecordFormatParams DefaultRecordBlock(const char16_t* path) {
  RecordFormatParams block{};
  PutInt(block.Bytes(), 1);
  // Copies at most 259 units and cuts a longer path. The block starts zeroed, so the last unit
  // remains as terminator.
  for (size_t i = 0; path[i] && i < kPathChars - 1; ++i) {
    block.Bytes()[kPathOffset + 2 * i] = static_cast<BYTE>(path[i]);
    block.Bytes()[kPathOffset + 2 * i + 1] = static_cast<BYTE>(path[i] >> 8);
  }
  // These 13 integers match the count that kLayouts gives for kind 1. They fill bytes 524 to 575,
  // so adding or removing one means changing that table too.
  const INT defaults[] = {720, 480, 3, 0, 5000, 0, 0, 1, 15, 3, 48000, 224, 0};
  for (size_t i = 0; i < std::size(defaults); ++i) PutInt(block.Bytes() + kKindPart + 4 * i, defaults[i]);
  return block;
}

INT RecordBlockKind(const RecordFormatParams& block) {
  // The top byte is made unsigned before the shift, because a value of 128 or more moved up by 24
  // bits would not fit a signed int.
  return static_cast<INT>(block.Bytes()[0] | (block.Bytes()[1] << 8) | (block.Bytes()[2] << 16) |
                          (static_cast<uint32_t>(block.Bytes()[3]) << 24));
}

std::u16string RecordBlockPath(const RecordFormatParams& block) { return WideAt(block, kPathOffset, kPathChars); }

bool BuildNarrowRecordBlock(const RecordFormatParams& block, GraphNarrowRecordBlock* narrow) {
  // Zeroing first supplies the path's terminator and leaves every field that is not copied below
  // at 0.
  std::memset(narrow->bytes, 0, sizeof narrow->bytes);
  const std::string path = Utf16ToUtf8(RecordBlockPath(block));
  // The limit counts UTF-8 bytes, not characters: a path of 100 characters at three bytes each
  // needs 300 and is refused, although it fits the wide block.
  if (path.size() > kPathChars - 1) return false;
  std::memcpy(narrow->bytes, block.Bytes(), 4);
  std::memcpy(narrow->bytes + kPathOffset, path.data(), path.size());
  // Integers of the kind, then its texts (block offset -> narrow offset).
  struct Layout {
    size_t integers;
    struct {
      size_t from, to;
    } texts[2];
  };
  // Indexed by kind, 0 to 9, so the order of the rows matters. For kind 5, 11 integers take 44
  // bytes: the first text sits at 524 + 44 = 568 in the wide block and at 264 + 44 = 308 in the
  // narrow one. The second follows 256 bytes later in the wide block (824) and 128 bytes later in
  // the narrow one (436).
  static constexpr Layout kLayouts[] = {
      {13, {}}, {13, {}}, {13, {}}, {13, {}}, {13, {}},
      {11, {{568, 308}, {824, 436}}},
      {3, {}},
      {7, {{552, 292}, {}}},
      {4, {}},
      {21, {}},
  };
  const INT kind = RecordBlockKind(block);
  // An unknown kind is not an error: the narrow block then carries just the kind and the path.
  if (kind < 0 || kind >= static_cast<INT>(std::size(kLayouts))) return true;
  const Layout& layout = kLayouts[kind];
  std::memcpy(narrow->bytes + kNarrowKindPart, block.Bytes() + kKindPart, layout.integers * 4);
  // A from of 0 marks an unused text entry; no text can start there, as offset 0 holds the kind.
  for (const auto& text : layout.texts)
    if (text.from) PutNarrowText(narrow, text.to, block, text.from);
  return true;
}

// ---- RecordState ----

RecordState::RecordState(IGraphMasterAnalogGraph* analog)
    : TVDeviceState(kStateRecord), m_pAnalog(analog), m_block(DefaultRecordBlock(u"C:\\REC_TEST.MPG")) {}
RecordState::RecordState(IGraphMasterDigitalGraph* digital)
    : TVDeviceState(kStateRecord), m_pDigital(digital), m_block(DefaultRecordBlock(u"C:\\REC_TEST.MPG")) {}

RecordState::~RecordState() {
  // Stops the recording while the graph mode still exists; CloseVideo then ends that mode. The
  // graph object is not released here.
  ChangeAction(kActionStopped);
  if (m_pAnalog) m_pAnalog->CloseVideo();
  if (m_pDigital) m_pDigital->CloseVideo();
}

HRESULT RecordState::GetInterface(REFIID iid, void** out) {
  if (m_pAnalog) return m_pAnalog->GetInterface(iid, out);
  if (m_pDigital) return m_pDigital->GetInterface(iid, out);
  return E_FAIL;
}

BOOL RecordState::CreateStateMode(DWORD mixer, INT mainMute, INT) {
  const CommParams& p = m_CommParams;
  if (m_pAnalog) {
    // The kind-7 writer cannot split past 1900 MB; 0 (no split) would pass its limit too.
    constexpr INT kKind7Split = 1900;
    // For kind 7 a split size of 0 or 4000 becomes 1900, while 700 stays. The result is stored, so
    // it also holds for later calls.
    if (RecordBlockKind(m_block) == 7 && (m_nSplitSize == 0 || m_nSplitSize >= kKind7Split)) m_nSplitSize = kKind7Split;
    // TRUE also opens the capture line and sets it to m_nLoopbackRecordVolume. If a later step
    // fails, the base destructor still restores both lines.
    if (!p.m_bGraphAudio && !p.m_bWaveInCapture) OpenMixerControls(mixer, TRUE, mainMute != 1);
    HRESULT hr = E_FAIL;
    ComPtr<IGraphMasterAnalogGraphEx> ex;
    // The newer interface takes the wide block unchanged; only the fallback is bound by the narrow
    // path limit, and it fails before the graph is asked to record.
    if (m_pAnalog->QueryInterface(IID_IGraphMasterAnalogGraphEx, reinterpret_cast<void**>(&ex)) >= 0 && ex) {
      hr = ex->RecordModeEx(p.m_nAudioInputNumber, p.m_nInputType, p.m_bIs525Line, p.m_bGraphAudio, m_nSplitSize,
                            m_block, 0);
    } else {
      GraphNarrowRecordBlock narrow;
      if (!NarrowBlockOrLog(m_logger.get(), u"Record", m_block, &narrow)) return 0;
      hr = m_pAnalog->RecordMode(p.m_nAudioInputNumber, p.m_nInputType, p.m_bIs525Line, p.m_bGraphAudio,
                                 m_nSplitSize, narrow, 0);
    }
    if (hr < 0) return 0;
    ApplyAspectRatio();
    ApplyColorValues();
    return 1;
  }
  if (m_pDigital) {
    HRESULT hr = E_FAIL;
    ComPtr<IGraphMasterDigitalGraph2> v2;
    if (m_pDigital->QueryInterface(IID_IGraphMasterDigitalGraph2, reinterpret_cast<void**>(&v2)) >= 0 && v2) {
      hr = v2->RecordModeEx(m_block, m_nSplitSize, 0);
    } else {
      GraphNarrowRecordBlock narrow;
      if (!NarrowBlockOrLog(m_logger.get(), u"Record", m_block, &narrow)) return 0;
      hr = m_pDigital->RecordMode(narrow, m_nSplitSize, 0);
    }
    if (hr < 0) return 0;
    // The colour values are not sent here for a digital graph; ChangeAction sends them on the
    // request to run.
    ApplyAspectRatio();
    return 1;
  }
  return 0;
}

BOOL RecordState::ChangeAction(INT action) {
  ComPtr<IRecordControl> record;
  ComPtr<IBaseGraph> graph;
  if (!ControlAndGraph(*this, IID_IRecordControl, record, graph)) return 0;
  BOOL result = 0;
  switch (action) {
    case kActionStopped:
      result = graph->Stop() >= 0;
      break;
    case kActionPaused: {
      LONG support = 0;  // slot 3 answers whether recording can pause
      // RecordReserved1 is the call that pauses. When the graph does not report support with
      // exactly 1, the result stays 0 and the recording runs on.
      if (record->GetRecordStatus(&support) >= 0 && support == 1) result = record->RecordReserved1() >= 0;
      break;
    }
    case kActionRunning:
      // How to start depends on the last successful action: resume after a pause, Run after a
      // stop. Using Run for both would skip the resume call that a paused recorder needs. When
      // already running, neither call is made and the result is 0.
      if (m_nActionId == kActionPaused) result = record->RecordReserved2() >= 0;  // resume
      else if (m_nActionId == kActionStopped) result = graph->Run() >= 0;
      if (m_pDigital) ApplyColorValues();
      break;
    default:
      return 0;
  }
  // Updated only on success, so a refused pause leaves the state as running and the next request
  // is judged from what the graph is really doing.
  if (result) m_nActionId = action;
  return result;
}

BOOL RecordState::GetRecordPauseSupport(INT* support) {
  return CallInterface<IRecordControl>(
      [&](IRecordControl* record) { return record->GetRecordStatus(reinterpret_cast<LONG*>(support)); });
}

RecordSchedule RecordScheduleFromRecord(const ScheduleRecord& record) {
  RecordSchedule s;
  s.kind = ScheduleInteger(record, ScheduleField::Kind);
  s.subKind = ScheduleInteger(record, ScheduleField::SubKind);
  s.durationMinutes = ScheduleInteger(record, ScheduleField::Duration);
  s.splitSize = ScheduleInteger(record, ScheduleField::SplitValue);
  // Widened before multiplying, because present-day Unix seconds times 1000 do not fit in 32 bits.
  s.nextStartUnixMs = static_cast<int64_t>(ScheduleLocalSeconds(record, ScheduleField::NextStartTime)) * 1000;
  return s;
}

// Stores a new schedule, or with null starts the stored one again; returns 0 when there is
// neither. Call it before CreateStateMode, which is where the split size taken over here reaches
// the graph.
BOOL RecordState::SetSchedule(const RecordSchedule* schedule) {
  if (schedule) m_schedule = *schedule;
  if (!m_schedule) return 0;
  m_nSplitSize = m_schedule->splitSize;
  // The start is replaced by the present moment, so the duration counts from this call and not
  // from the planned start.
  m_schedule->nextStartUnixMs = ClockUnixMs();
  return 1;
}

namespace {
// Converts to local time for the log line only; the comparison in CheckRecordTime uses the
// millisecond values.
SYSTEMTIME LocalTimeOf(int64_t unixMs) {
  FILETIME utc = UnixMsToFileTime(unixMs), local{};
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st{};
  FileTimeToSystemTime(&local, &st);
  return st;
}
}  // namespace

BOOL RecordState::CheckRecordTime() {
  // Answers 1 while recording may go on. No schedule, or a duration of 0, means there is no time
  // limit.
  if (!m_schedule || m_schedule->durationMinutes == 0) return 1;
  const int64_t now = ClockUnixMs();
  const int64_t end = m_schedule->NextEndUnixMs();
  const SYSTEMTIME a = LocalTimeOf(now), b = LocalTimeOf(end);
  KORVAN::LOG::LogDebug(m_logger.get(), u"%04d/%02d/%02d %02d:%02d:%02d - %04d/%02d/%02d %02d:%02d:%02d", a.wYear,
                        a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, b.wYear, b.wMonth, b.wDay, b.wHour,
                        b.wMinute, b.wSecond);
  // The end itself still counts as inside; 0 comes only once the clock has passed it.
  return now > end ? 0 : 1;
}

BOOL RecordState::CheckSpace(INT megabytes) { return FreeSpaceAtLeast(megabytes); }

// ---- TimeShiftState ----

TimeShiftState::TimeShiftState(IGraphMasterAnalogGraph* analog)
    : TVDeviceState(kStateTimeShift), m_pAnalog(analog), m_block(DefaultRecordBlock(u"C:\\REC_TS_TEST.MPG")) {}
TimeShiftState::TimeShiftState(IGraphMasterDigitalGraph* digital)
    : TVDeviceState(kStateTimeShift), m_pDigital(digital), m_block(DefaultRecordBlock(u"C:\\REC_TS_TEST.MPG")) {}

TimeShiftState::~TimeShiftState() {
  ChangeAction(kActionStopped);
  if (m_pAnalog) m_pAnalog->CloseVideo();
  if (m_pDigital) m_pDigital->CloseVideo();
}

HRESULT TimeShiftState::GetInterface(REFIID iid, void** out) {
  if (m_pAnalog) return m_pAnalog->GetInterface(iid, out);
  if (m_pDigital) return m_pDigital->GetInterface(iid, out);
  return E_FAIL;
}

BOOL TimeShiftState::CreateStateMode(DWORD mixer, INT, INT) {
  const CommParams& p = m_CommParams;
  if (m_pAnalog) {
    // The live line stays muted: the buffer's sound plays through the graph.
    if (!p.m_bGraphAudio && !p.m_bWaveInCapture) OpenMixerControls(mixer, TRUE, FALSE);
    HRESULT hr = E_FAIL;
    ComPtr<IGraphMasterAnalogGraphEx> ex;
    if (m_pAnalog->QueryInterface(IID_IGraphMasterAnalogGraphEx, reinterpret_cast<void**>(&ex)) >= 0 && ex) {
      // Passes the time-shift settings along with the whole record block, whereas the digital
      // calls below take only the path from it.
      hr = ex->TimeshiftModeEx(p.m_nAudioInputNumber, p.m_nInputType, p.m_bIs525Line, p.m_bGraphAudio, m_block,
                               m_settings);
    } else {
      GraphNarrowRecordBlock narrow;
      if (!NarrowBlockOrLog(m_logger.get(), u"Time-shift", m_block, &narrow)) return 0;
      hr = m_pAnalog->TimeshiftMode(p.m_nAudioInputNumber, p.m_nInputType, p.m_bIs525Line, p.m_bGraphAudio, narrow,
                                    m_settings);
    }
    if (hr < 0) return 0;
    ApplyAspectRatio();
    ApplyColorValues();
    return 1;
  }
  if (m_pDigital) {
    HRESULT hr = E_FAIL;
    ComPtr<IGraphMasterDigitalGraph2> v2;
    const std::u16string path = RecordBlockPath(m_block);
    if (m_pDigital->QueryInterface(IID_IGraphMasterDigitalGraph2, reinterpret_cast<void**>(&v2)) >= 0 && v2) {
      hr = v2->TimeshiftModeEx(m_settings, path.c_str());
    } else {
      GraphNarrowRecordBlock narrow;
      if (!NarrowBlockOrLog(m_logger.get(), u"Time-shift", m_block, &narrow)) return 0;
      // The path is terminated inside the narrow block, because BuildNarrowRecordBlock zeroes the
      // block and accepts at most 259 bytes.
      hr = m_pDigital->TimeshiftMode(m_settings, reinterpret_cast<const char*>(narrow.bytes + kPathOffset));
    }
    if (hr < 0) return 0;
    ApplyAspectRatio();
    return 1;
  }
  return 0;
}

BOOL TimeShiftState::ChangeAction(INT action) {
  ComPtr<ITimeshiftControl> timeshift;
  ComPtr<IBaseGraph> graph;
  if (!ControlAndGraph(*this, IID_ITimeshiftControl, timeshift, graph)) return 0;
  BOOL result = 0;
  switch (action) {
    case kActionStopped:
      result = graph->Stop() >= 0;
      break;
    case kActionPaused: {
      // A digital graph that is stopped refuses to pause, and this returns before anything is
      // muted. An analog graph passes the request to the engine in any state.
      if (m_pDigital && m_nActionId == kActionStopped) return 0;
      result = timeshift->PauseTimeshift() >= 0;
      // The engine parks its reader while the graph runs on: what is on its way downstream would
      // still be heard behind the still picture. A pause is silent at once.
      INT muted = 0;
      // The flag records only a mute made here. Sound the user had already muted leaves it false,
      // so resuming will not unmute it, and a second pause does not change it.
      if (result && !m_mutedByPause && GetMute(&muted) && !muted) m_mutedByPause = SetMute(1) != 0;
      break;
    }
    case kActionRunning:
      // As in RecordState, resume is only for a paused buffer and Run only for a stopped one; a
      // request while already running returns 0.
      if (m_nActionId == kActionPaused) result = timeshift->ResumeTimeshift() >= 0;
      else if (m_nActionId == kActionStopped) result = graph->Run() >= 0;
      // Undone only once the graph has really started, so a failed resume stays silent and keeps
      // the flag for the next try. A stop does not clear the flag either: after pause, stop and
      // run, the sound comes back here.
      if (result && m_mutedByPause) {
        SetMute(0);
        m_mutedByPause = false;
      }
      ApplyColorValues();
      break;
    default:
      return 0;
  }
  if (result) m_nActionId = action;
  return result;
}

// Asks the graph and not the mixer line, which CreateStateMode keeps muted.
BOOL TimeShiftState::GetMute(INT* mute) {
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->GetMute(reinterpret_cast<LONG*>(mute)); });
}
// The base version would act on the live input's line when one is open. Unmuting there would let
// the live sound be heard over the delayed picture, and the pause above would not silence the
// buffer.
BOOL TimeShiftState::SetMute(INT mute) {
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->SetMute(mute); });
}
BOOL TimeShiftState::CheckSpace(INT megabytes) { return FreeSpaceAtLeast(megabytes); }

}  // namespace KORVAN::DEVICE
