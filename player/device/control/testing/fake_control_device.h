// For tests of the control layer and the wrapper: a scripted card source and a traced device.
// The device records every device-table operation ("Name") under a lock (the guide thread calls
// it too), answers with a result a test can change, and keeps its states on the traced graph
// objects of player/device/testing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "player/device/control/device_factory.h"
#include "player/device/control/display_probe.h"
#include "player/device/preview_state.h"
#include "player/device/record_states.h"
#include "player/device/playback_states.h"
#include "player/device/testing/fake_graph_objects_made.h"
#include "player/data/epg_records.h"

namespace control_testing {

using namespace KORVAN::DEVICE;

// One row of the script. The three texts are what Names copies out, the masks are what
// TryBuildDevice stores in the card, and maker and builds are the plain answers of Identify and
// TryBuildDevice.
struct ScriptedCard {
  std::string name, display, device;
  DWORD mask = 0, mask2 = 0;
  bool maker = true, builds = true;
};

class ScriptedSource : public CardSource {
 public:
  explicit ScriptedSource(std::vector<ScriptedCard> cards = {}) : cards(std::move(cards)) {}
  ~ScriptedSource() override;
  bool Open(const CString&) override { return true; }
  void Close() override {}
  INT Count() override { return static_cast<INT>(cards.size()); }
  bool Names(INT i, char* name, char* display, char* device) override {
    // The index is not checked here, so it must lie in 0 to Count() - 1.
    const auto& c = cards[static_cast<size_t>(i)];
    // Each target buffer must hold 128 bytes; a longer text is cut to 127 characters and still
    // terminated.
    std::snprintf(name, 128, "%s", c.name.c_str());
    std::snprintf(display, 128, "%s", c.display.c_str());
    std::snprintf(device, 128, "%s", c.device.c_str());
    return true;
  }
  bool Identify(const char* name, const char*, INT*, INT*) override {
    // Only the name is compared, and the first match decides: of two cards with the same name, the
    // second one's maker value is never reached. The two number outputs stay unwritten.
    for (const auto& c : cards)
      if (c.name == name) return c.maker;
    return false;
  }
  BOOL TryBuildDevice(CardInfo& card) override {
    const auto& c = cards[static_cast<size_t>(card.GetIndex())];
    // Only the first of the seven words carries the mask; the initialiser sets the other six to 0.
    DWORD reply[7] = {c.mask};
    // The masks are stored before the answer is given, so a card with builds false still has its
    // capabilities filled in.
    card.StoreExtendedCapabilityReply(reply, c.mask2, 0);
    return c.builds;
  }

  std::vector<ScriptedCard> cards;
};

// A display whose renderers take no DXVA connection.
struct NoAccelerationProbe : KORVAN::CONTROL::DisplayProbe {
  INT ProbeDxvaSupport(INT, INT, INT) override { return 0; }
};

// One guide event of the fake's guide.
struct GuideEvent {
  INT serviceId;
  int64_t start, end;
  std::string title;
};

// A sub-program record as its stored bytes: video, audio, program number and PMT PIDs as
// little-endian 32-bit numbers, then the 260-byte name, zero-terminated; the bytes past the
// terminator are a pattern, so that a copy that stops at the name's end shows.
inline std::vector<unsigned char> SubProgramRecordBytes() {
  // 276 is four 4-byte numbers (16) plus the 260-byte name field.
  std::vector<unsigned char> bytes(276);
  const auto put = [&](size_t at, uint32_t value) {
    // Lowest byte first whatever the host's byte order: 0x0201 is stored as 01 02 00 00.
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 0x0201);      // video PID
  put(4, 0x028A);      // audio PID
  put(8, 0x1234);      // program number
  put(12, 0xFFFFFFFF); // PMT PID -1
  const char name[] = "Zweites Programm";
  // sizeof counts the terminator, so 17 bytes are copied to offsets 16 to 32 and the pattern
  // starts at 33.
  std::memcpy(bytes.data() + 16, name, sizeof name);
  // The cast keeps the low 8 bits: offset 33 gives 234, and offset 40 gives 283, stored as 27.
  for (size_t i = 16 + sizeof name; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Every operation of the device tables traced; TracedDevice adds the ones with behaviour.
class TracedBase : public TVDevice {
 public:
  explicit TracedBase(const CardInfo& card);
  // Out of line: the one object that holds the tables of virtual operations (and their bodies)
  // is fake_control_device.cpp's, not every test file's.
  ~TracedBase() override;

// The trailing parameter swallows whatever further columns the list passes for an operation. The
// next list passes only a name and its parameters, hence the second definition.
#define CONTROL_TESTING_TRACE(name, params, ...) \
  BOOL name params override { return Hit(#name); }
  CORVEXA_DEVICE_STATE_CALLS(CONTROL_TESTING_TRACE)
#undef CONTROL_TESTING_TRACE
#define CONTROL_TESTING_TRACE(name, params) \
  BOOL name params override { return Hit(#name); }
  CORVEXA_DEVICE_ZERO_OPERATIONS(CONTROL_TESTING_TRACE)
  // The class operations with logic of their own are below.
  BOOL IsDualDtvSystem(INT*) override { return Hit("IsDualDtvSystem"); }
  // Like its neighbours down to IsSupportDiSEqC, this leaves its out-parameters unwritten, so a
  // caller sees the value it had put there itself.
  BOOL IsMultiDtvSystem(INT*) override { return Hit("IsMultiDtvSystem"); }
  BOOL CheckVideo(INT*) override { return Hit("CheckVideo"); }
  BOOL SetTunerInputType(INT, INT) override { return Hit("SetTunerInputType"); }
  BOOL GetTunerInputType(INT, INT*) override { return Hit("GetTunerInputType"); }
  BOOL AutoScan(INT, INT, INT) override { return Hit("AutoScan"); }
  BOOL SetCountry(INT) override { return Hit("SetCountry"); }
  BOOL SetNextAudio() override { return Hit("SetNextAudio"); }
  BOOL SetAudioPID(INT) override { return Hit("SetAudioPID"); }
  BOOL GetDtvSignalQuality(INT*) override { return Hit("GetDtvSignalQuality"); }
  BOOL GetCurDVBEPGRating(INT*) override { return Hit("GetCurDVBEPGRating"); }
  BOOL GetCurrentEPGRating(RatingPairs*, INT*, INT*) override { return Hit("GetCurrentEPGRating"); }
  BOOL GetSupportDtvSystem(INT*) override { return Hit("GetSupportDtvSystem"); }
  BOOL GetDtvSystem(INT*) override { return Hit("GetDtvSystem"); }
  BOOL SetDtvSystem(INT) override { return Hit("SetDtvSystem"); }
  BOOL SetRRTStoragePath(const WCHAR*) override { return Hit("SetRRTStoragePath"); }
  BOOL GetRRTCount(INT*) override { return Hit("GetRRTCount"); }
  BOOL SetNotifyRRTChange(HWND, UINT) override { return Hit("SetNotifyRRTChange"); }
  BOOL GetCurDVB1TMPEPGRating(INT, INT*) override { return Hit("GetCurDVB1TMPEPGRating"); }
  BOOL GetCur1TMPEPGRating(INT, RatingPairs*, INT*, INT*) override { return Hit("GetCur1TMPEPGRating"); }
  BOOL SetTimeshiftMode(INT) override { return Hit("SetTimeshiftMode"); }
  BOOL SetVideoRender(INT) override { return Hit("SetVideoRender"); }
  BOOL SetOSDMode(INT) override { return Hit("SetOSDMode"); }
  BOOL SetDiseqCToneBurst(INT*) override { return Hit("SetDiseqCToneBurst"); }
  BOOL SetDiSEqCRepeats(INT*) override { return Hit("SetDiSEqCRepeats"); }
  BOOL SendDiSEqCCommand(DiseqcPacket*) override { return Hit("SendDiSEqCCommand"); }
  BOOL ReceiveDiSEqCCommand(DiseqcPacket*) override { return Hit("ReceiveDiSEqCCommand"); }
  BOOL IsSupportDiSEqC() override { return Hit("IsSupportDiSEqC"); }
  CORVEXA_DEVICE_SUBPROGRAM_OPERATIONS(CONTROL_TESTING_TRACE)
#undef CONTROL_TESTING_TRACE

  std::vector<std::string> Calls() const {
    // The copy is made under the lock, so a test can walk it while another thread goes on
    // recording.
    std::lock_guard lock(mutex_);
    return calls_;
  }
  size_t Count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& c : calls_) n += c == name;
    return n;
  }
  // Only the record is emptied; names given to Fail keep failing and result keeps its value.
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Takes the name as it is recorded, which for the indexed GetAudioPID is "GetAudioPIDAt". It
  // lasts for the device's life, and it matters only to operations that use Hit's answer or ask
  // Fails; those that return a fixed 1 go on succeeding.
  void Fail(const std::string& name) {
    std::lock_guard lock(mutex_);
    failing_.insert(name);
  }

  // As 7 is neither 0 nor 1, an answer passed through unchanged can be told from one reduced to 1,
  // as DeviceCreate does.
  BOOL result = 7;  // what the traced operations answer

 protected:
  // Records the call even when the name is set to fail. It takes the mutex itself, and std::mutex
  // is not recursive, so an override must call it before taking its own lock; the other order
  // would deadlock.
  BOOL Hit(const char* name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
    return failing_.count(name) ? 0 : result;
  }
  // Looks the name up without recording anything. It locks too, so it must also be called with the
  // mutex free.
  bool Fails(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return failing_.count(name) > 0;
  }

  // Mutable so that the const readers can lock it. TracedDevice guards its inputs, stored values,
  // guide and query arguments with the same mutex.
  mutable std::mutex mutex_;

 private:
  std::vector<std::string> calls_;
  std::set<std::string> failing_;
};

// Adds behaviour to the trace: real state objects switched over a fake graph, setters whose values
// a test reads back, and getters that answer from fields a test sets. Most overrides record
// through Hit first and lock afterwards for their own data.
class TracedDevice : public TracedBase {
 public:
  explicit TracedDevice(const CardInfo& card);
  // The states end their modes on the graph object, so they go first.
  ~TracedDevice() override;

  BOOL DeviceCreate() override { return Hit("DeviceCreate") ? 1 : 0; }
  BOOL DeviceInitial(BOOL) override {
    // The blank state is installed before the answer is worked out, so it is there even when
    // DeviceInitial is set to fail.
    m_pState = std::make_unique<BlankState>();
    return Hit("DeviceInitial") ? 1 : 0;
  }
  BOOL DeviceUninitial() override {
    // Hit's answer is dropped and the current state stays in place; only the destructor or a later
    // DeviceInitial or ChangeState2 replaces it.
    Hit("DeviceUninitial");
    return 1;
  }
  BOOL ChangeState2(INT id) override {
    Hit("ChangeState2");
    // The attempt is already recorded, but a failing switch returns before SwitchState, so the
    // current state stays as it was.
    if (Fails("ChangeState2")) return 0;
    // The lambda makes the state for the requested id. The preview, record and time-shift states
    // work on the one analog graph object, so a test sees all their calls in one place.
    return SwitchState(&m_pState, id, [&](INT state) -> std::unique_ptr<TVDeviceState> {
      switch (state) {
        case kStateBlank: return std::make_unique<BlankState>();
        case kStatePreview: return std::make_unique<PreviewState>(analog.Get());
        case kStateRecord: return std::make_unique<RecordState>(analog.Get());
        case kStateTimeShift: return std::make_unique<TimeShiftState>(analog.Get());
        case kStatePlayBack: return std::make_unique<PlayBackState>();
        default: return nullptr;
      }
    });
  }


  // Inputs: the listed sources and the current one.
  std::vector<InputSourceEntry> GetInSources() override {
    // Hit has released the mutex by the time the next line takes it; the list is returned as a
    // copy.
    Hit("GetInSources");
    std::lock_guard lock(mutex_);
    return sources;
  }
  BOOL SetInSource(INT type, INT index) override {
    Hit("SetInSource");
    std::lock_guard lock(mutex_);
    // Any pair is accepted without a look at sources, and GetCurrentInSource gives it back.
    currentType = type;
    currentNumber = index;
    return 1;
  }
  BOOL GetCurrentInSource(INT* type, INT* index) override {
    Hit("GetCurrentInSource");
    std::lock_guard lock(mutex_);
    *type = currentType;
    *index = currentNumber;
    // Type 0, the starting value, means that no input has been chosen: both outputs are written,
    // but the answer is 0.
    return currentType > 0;
  }
  BOOL SetFrequency(INT frequency) override {
    Hit("SetFrequency");
    std::lock_guard lock(mutex_);
    // Kept for Value("frequency"), whatever the answer is.
    values["frequency"] = frequency;
    return result;
  }
  BOOL SetTVAudioMode(INT mode) override {
    Hit("SetTVAudioMode");
    std::lock_guard lock(mutex_);
    values["audioMode"] = mode;
    return result;
  }
  BOOL SetProgram(const BaseProgramInfo& program) override {
    // Hit answers 7 by default while this operation answers 1 or 0, so the failure is looked up
    // separately.
    const bool fails = Fails("SetProgram");
    Hit("SetProgram");
    std::lock_guard lock(mutex_);
    // Stored even when the call is to fail, so a test can still see which service was asked for.
    values["serviceId"] = program.GetServiceId();
    return fails ? 0 : 1;
  }
  BOOL GetSignalPresent(INT* present, INT*) override {
    Hit("GetSignalPresent");
    *present = signalLevel;
    return 1;
  }
  BOOL GetAvailableTVAudioModes(INT* modes) override {
    Hit("GetAvailableTVAudioModes");
    *modes = audioModes;
    // A negative audioModes makes the query fail, though the value is written all the same; 0 is a
    // successful answer.
    return audioModes >= 0;
  }
  BOOL GetAudioCurrentIndex(INT* index) override {
    Hit("GetAudioCurrentIndex");
    *index = 1;
    return 1;
  }
  BOOL GetVideoInfo(BYTE* record) override {
    Hit("GetVideoInfo");
    // Width goes to bytes 8 to 11 and height to 12 to 15, so the record needs at least 16 bytes;
    // the rest is left alone. Copying bytes puts no alignment demand on the record.
    std::memcpy(record + 8, &videoSize[0], 4);
    std::memcpy(record + 12, &videoSize[1], 4);
    return 1;
  }
  // The HD input's signal, apart from the decoded picture's size; hdInputSize[0] 0: no signal.
  BOOL GetHDInputVideoInfo(INT* progressive, INT*, INT* width, INT* height) override {
    Hit("GetHDInputVideoInfo");
    // Without a signal no output is written. With one, the second parameter still stays untouched.
    if (hdInputSize[0] == 0) return 0;
    *progressive = 1;
    *width = static_cast<INT>(hdInputSize[0]);
    *height = static_cast<INT>(hdInputSize[1]);
    return 1;
  }
  BOOL IsParsingProgramOK(INT* done) override {
    Hit("IsParsingProgramOK");
    *done = parsed;
    return 1;
  }
  BOOL GetDVBTProgramInfoCount(INT* count) override {
    Hit("GetDVBTProgramInfoCount");
    *count = 3;
    return 1;
  }
  BOOL GetDigitalAudioCount(INT* count) override {
    Hit("GetDigitalAudioCount");
    *count = 2;
    return 1;
  }
  // Must agree with its neighbours: the current index is 1 of 2 tracks, and the indexed overload
  // gives 100 + 1 = 101 for it.
  BOOL GetAudioPID(INT* pid) override {
    Hit("GetAudioPID");
    *pid = 101;
    return 1;
  }
  BOOL GetAudioPID(INT index, INT* pid, INT*, WCHAR*) override {
    // Recorded under a name of its own so that Count can tell it from the overload without an
    // index.
    Hit("GetAudioPIDAt");
    *pid = 100 + index;
    return 1;
  }
  // The guide: the events of the multiplex as the digital graph would hold them.
  BOOL GetEpgCount(INT* count) override {
    Hit("GetEpgCount");
    std::lock_guard lock(mutex_);
    *count = static_cast<INT>(guide.size());
    return 1;
  }
  BOOL GetEpgEntry(INT index, CEpgEntry* entry, INT* serviceId) override {
    Hit("GetEpgEntry");
    std::lock_guard lock(mutex_);
    // Count and entry are fetched under separate locks, so SetGuide may shorten the guide in
    // between; an index past the end then answers 0 and leaves both outputs alone.
    if (index < 0 || static_cast<size_t>(index) >= guide.size()) return 0;
    const GuideEvent& e = guide[static_cast<size_t>(index)];
    *entry = CEpgEntry();
    // The entry was reset just before, so fields other than title, start and end hold their
    // defaults and nothing from a reused entry survives.
    entry->title = CString(e.title.c_str());
    entry->start = CTime(e.start);
    entry->end = CTime(e.end);
    *serviceId = e.serviceId;
    return 1;
  }
  // Out-values a test sets by operation name.
  BOOL Out(const char* name, INT* out) {
    const BOOL answer = Hit(name);
    std::lock_guard lock(mutex_);
    auto it = outs.find(name);
    // A name without an entry in outs answers 0 and writes nothing, though the call is recorded.
    // With an entry of 5 and the name set to fail, 5 is still written and the answer is 0.
    if (it != outs.end() && out) *out = it->second;
    return it != outs.end() ? answer : 0;
  }
  BOOL IsDVBSubtitleSupported(INT* v) override { return Out("IsDVBSubtitleSupported", v); }
  BOOL IsDVBSubtitleEnable(INT* v) override { return Out("IsDVBSubtitleEnable", v); }
  BOOL GetDVBSubtitlePageCount(INT* v) override { return Out("GetDVBSubtitlePageCount", v); }
  BOOL GetDVBSubtitleCurrentPage(INT* v) override { return Out("GetDVBSubtitleCurrentPage", v); }
  BOOL IsClosedCaptionSupported(INT* v) override { return Out("IsClosedCaptionSupported", v); }
  BOOL IsClosedCaptionEnable(INT* v) override { return Out("IsClosedCaptionEnable", v); }
  BOOL GetDecoderTVFormat(INT* v) override { return Out("GetDecoderTVFormat", v); }
  BOOL GetCurrentChannel(INT* v) override { return Out("GetCurrentChannel", v); }
  BOOL GetCardSupportFormat(INT* v) override { return Out("GetCardSupportFormat", v); }
  // The record-format queries keep their arguments.
  template <class... A>
  BOOL Query(const char* name, A... a) {
    const BOOL answer = Hit(name);
    std::lock_guard lock(mutex_);
    // Replaces the previous query's arguments, also when the answer is 0. The length shows which
    // query came last: 12 values for MPEG2, 13 for H264 and 14 for the Ex form.
    lastQuery = {a...};
    return answer ? 1 : 0;
  }
  BOOL IsMPEG2SupportFormat(INT a, INT b, INT c, INT d, INT e, INT f, INT g, INT h, INT i, INT j, INT k, INT l) override {
    return Query("IsMPEG2SupportFormat", a, b, c, d, e, f, g, h, i, j, k, l);
  }
  BOOL IsH264SupportFormat(INT a, INT b, INT c, INT d, INT e, INT f, INT g, INT h, INT i, INT j, INT k, INT l,
                           INT m) override {
    return Query("IsH264SupportFormat", a, b, c, d, e, f, g, h, i, j, k, l, m);
  }
  BOOL IsH264SupportFormatEx(INT a, INT b, INT c, INT d, INT e, INT f, INT g, INT h, INT i, INT j, INT k, INT l, INT m,
                             INT n) override {
    return Query("IsH264SupportFormatEx", a, b, c, d, e, f, g, h, i, j, k, l, m, n);
  }
  std::map<std::string, INT> outs;
  std::vector<INT> lastQuery;

  // The sub-program record as it arrived, byte for byte, and its slot.
  BOOL Set1TMPService(INT slot, SubProgramInfo info) override {
    const BOOL answer = Hit("Set1TMPService");
    std::lock_guard lock(mutex_);
    serviceSlot = slot;
    // Copies the whole object, including what follows the name's terminator, so a test can compare
    // it with the bytes it sent.
    serviceBytes.assign(reinterpret_cast<const unsigned char*>(&info),
                        reinterpret_cast<const unsigned char*>(&info) + sizeof info);
    return answer;
  }
  // Stays -1 until Set1TMPService is first called.
  INT serviceSlot = -1;
  std::vector<unsigned char> serviceBytes;

  // Hands one event to the control layer as a graph callback would.
  void Deliver(CEpgEntry* entry) {
    // Runs on the calling thread without the mutex, so the callback may call traced operations,
    // which lock it. With no callback set, nothing happens.
    if (m_pfnEpgCallback) m_pfnEpgCallback(entry, m_pEpgContext);
  }
  // Goes straight to the current state and is not recorded; before DeviceInitial there is no state
  // and the answer is 0.
  BOOL SetMuteFlagForTest(INT mute) { return m_pState ? m_pState->SetMute(mute) : 0; }

  INT Value(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = values.find(name);
    // -1 stands for a value never set, so a stored -1 looks the same. The keys in use are
    // frequency, audioMode and serviceId.
    return it == values.end() ? -1 : it->second;
  }
  void SetGuide(std::vector<GuideEvent> events) {
    std::lock_guard lock(mutex_);
    guide = std::move(events);
  }

  // As a member of this class it is destroyed before the base classes' m_pState; hence the
  // destructor's explicit reset, without which the states would outlive the reference held here.
  ComPtr<device_testing::FakeAnalogGraph> analog = MakeComObject<device_testing::FakeAnalogGraph>();
  std::vector<InputSourceEntry> sources;
  INT currentType = 0, currentNumber = 0;
  INT signalLevel = 1;
  INT audioModes = 0;
  // 1 reports parsing as finished at the first question; a test sets 0 to keep a caller waiting.
  INT parsed = 1;
  UINT videoSize[2] = {720, 576};
  UINT hdInputSize[2] = {0, 0};

 private:

  std::map<std::string, INT> values;
  std::vector<GuideEvent> guide;
};

#pragma GCC diagnostic pop

// Creators that make traced devices for every class row, remembering each.
std::vector<TracedDevice*>& MadeDevices();
// Each device made through these creators is added to MadeDevices in order of creation, so a test
// finds the newest at the back.
DeviceCreators TracedCreators();

}  // namespace control_testing
