/*
 * Turns requests that name a tuner by its index into calls on the device at that place in
 * m_devices, or on that device's current state. A bad index or a missing state gives a failure
 * value such as 0, null or an empty string, so callers need no check beforehand. LoadDevices fills
 * the list and the UnloadDevices pair empties it, all under the init mutex. Beside the list, the
 * object keeps guide lists guarded by m_listLock, teletext callback tokens guarded by
 * m_teletextTokenLock, and one cached display probe result. Guide work on a device is cancelled
 * before its source, channel or graph is changed or torn down.
 */
#include "player/device/control/controllayer.h"

#include <cstdlib>

#include "interfaces/power_broadcast_interface.h"
#include "outside/volutrix/volutrix.h"
#include "platform/win32/call_token.h"
#include "platform/win32/mutex.h"
#include "platform/win32/sync.h"
#include "player/device/playback_states.h"
#include "player/device/record_states.h"

namespace KORVAN::CONTROL {

using KORVAN::DEVICE::kStateRecord;
using KORVAN::DEVICE::kStateTimeShift;
using KORVAN::DEVICE::PlayBackState;
using KORVAN::DEVICE::RecordState;
using KORVAN::DEVICE::TimeShiftState;

bool IsAnalogInputType(INT type) {
  return type == kInputAnalogTV || type == kInputComposite || type == kInputSVideo || type == kInputFM ||
         type == kInputComponent || type == kInputHDMI;
}
// Relies on the digital types being numbered without a gap from kInputDVBT to kInputDMBTH. A new
// digital type has to fall inside that range to be recognised here, while the analog test lists
// its types one by one.
bool IsDigitalInputType(INT type) { return type >= kInputDVBT && type <= kInputDMBTH; }

namespace {

// An environment variable that is set but empty counts as unset, so the built-in file name is used
// in both cases.
CString DefaultIdentificationLibrary() {
  if (const char* path = std::getenv("CORVEXA_TESSERA_MODULE"); path && *path) return CString(path);
  return CString(u"Tessera.so");
}

// The init mutex held for one scope, waiting without limit.
class InitLock {
 public:
  // A null mutex, as left by a failed creation, makes the guard do nothing: the work still runs,
  // but without exclusion.
  explicit InitLock(HANDLE mutex) : mutex_(mutex) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
  }
  ~InitLock() {
    if (mutex_) ReleaseMutex(mutex_);
  }
  // Copying is ruled out because a second guard on the same handle would release the mutex twice
  // for a single wait.
  InitLock(const InitLock&) = delete;
  InitLock& operator=(const InitLock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

// The mutex is created unowned, so the first InitLock can take it. A probe passed in through the
// options is kept as a bare pointer and has to outlive this object; the one built here is owned by
// m_pOwnedProbe.
Controllayer::Controllayer(const CString& userFolder, ControlOptions options)
    : m_options(std::move(options)),
      m_hInitMutex(CreateMutexW(nullptr, FALSE, kInitDeviceMutexName)),
      m_pLogger(KORVAN::LOG::GetLogger(GetClassName())) {
  if (m_options.identificationLibrary.IsEmpty()) m_options.identificationLibrary = DefaultIdentificationLibrary();
  if (!m_options.probe) {
    m_pOwnedProbe = std::make_unique<RendererDisplayProbe>();
    m_options.probe = m_pOwnedProbe.get();
  }
  m_strEpgPath.Format(u"%s/%s", userFolder.GetString(), kEpgCacheFileName);
  // The guide lists are touched under m_listLock here as everywhere else in this code, including
  // the save in the destructor.
  std::lock_guard lock(m_listLock);
  LoadEpgCache(m_strEpgPath, m_epgLists);
}

// The order matters. Devices go first, since they hold this object as their guide callback context
// and their graphs may still use the teletext tokens. The guide cache is written once no device
// can add entries. The init mutex is closed last because UnloadDevices still takes it.
Controllayer::~Controllayer() {
  UnloadDevices();
  // The graphs are gone: nothing calls through their page-event tokens any more.
  for (const auto& [index, token] : m_teletextTokens) RemoveCallToken(token);
  {
    std::lock_guard lock(m_listLock);
    // A failed save leaves the previous cache in place.
    SaveEpgCache(m_strEpgPath, m_epgLists);
  }
  if (m_hWaveOutLine) SetAudioWaveOutNotifyHandle(m_hWaveOutLine, nullptr, 0);
  if (m_hMixer) FreeAudioCtrl(m_hMixer);
  KORVAN::LOG::ReleaseLogger(m_pLogger);
  if (m_hInitMutex) CloseHandle(m_hInitMutex);
}

bool Controllayer::IsValidDevice(INT index) const {
  // One unsigned comparison rejects both ends of the range: index -1 becomes 4294967295, which is
  // not below the device count, so no separate test for negatives is needed.
  return static_cast<size_t>(static_cast<UINT>(index)) < m_devices.size();
}

// The pointer is borrowed from m_devices and is good only until that device is unloaded, so it
// should not be kept across calls.
TVDevice* Controllayer::Device(INT index) const { return IsValidDevice(index) ? m_devices[static_cast<size_t>(index)].get() : nullptr; }

// Answers 1 even when no card was found or kept; 0 means only that the factory could not be
// allocated. Callers learn the real number of devices from GetDeviceNum.
BOOL Controllayer::LoadDevices(const CString* filter, const CString*) {
  LogEntry(u"[ENTRY]LoadDevices");
  std::unique_ptr<KORVAN::DEVICE::TVDeviceFactory> factory;
  try {
    factory = std::make_unique<KORVAN::DEVICE::TVDeviceFactory>(m_options.cards, m_options.creators);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  LogEntry(u"LoadDevices : Alloc device factory ok!!");
  // Held until the function returns. The found list is declared after the lock and so destroyed
  // before it, which means rejected devices are also destroyed while the mutex is held.
  InitLock lock(m_hInitMutex);
  auto found = factory->Enumerate(m_options.identificationLibrary, filter);
  LogEntry(u"LoadDevices : Detected Corvexa tv tuner cards : %d", static_cast<INT>(found.size()));
  // New cards are compared only with those loaded by earlier calls. With 2 devices loaded and 3
  // found, each found card is checked against entries 0 and 1, never against another card of the
  // same enumeration.
  const size_t loadedBefore = m_devices.size();
  for (auto& device : found) {
    CardInfo card;
    device->GetCardInfo(&card);
    bool duplicate = false;
    for (size_t i = 0; i < loadedBefore && !duplicate; ++i) {
      CardInfo loaded;
      m_devices[i]->GetCardInfo(&loaded);
      duplicate = card.IsSameCard(loaded) != 0;
    }
    // The tests run left to right and stop at the first that settles it, so a duplicate is never
    // created or initialised a second time.
    if (duplicate || device->DeviceCreate() != 1 || device->DeviceInitial(0) != 1) {
      device->DeviceUninitial();
      continue;
    }
    // A filtered load proves that the device can be initialised, then shuts it down again and
    // lists it in that state. CreateDevice brings it back up when it is wanted.
    if (filter) device->DeviceUninitial();
    // The device keeps a raw pointer to this object, which is why the destructor unloads the
    // devices before it does anything else.
    device->SetEpgCallback(&Controllayer::OnDeviceEpgEntry, this);
    m_devices.push_back(std::move(device));
  }
  return 1;
}

// Later devices move down one place. With devices 0, 1 and 2 loaded, unloading 1 makes the former
// 2 answer to index 1, so callers must refresh the indexes they hold.
BOOL Controllayer::UnloadDevices(INT index) {
  LogEntry(u"[ENTRY]UnloadDevices");
  // Taken before the index is looked up, so that no other load or unload can change the list
  // between finding the device and erasing it.
  InitLock lock(m_hInitMutex);
  TVDevice* device = Device(index);
  if (!device) return 0;
  CancelGuideLocked(device);
  m_devices.erase(m_devices.begin() + index);
  return 1;
}

BOOL Controllayer::UnloadDevices() {
  LogEntry(u"[ENTRY]UnloadDevices");
  InitLock lock(m_hInitMutex);
  for (auto& device : m_devices) {
    CancelGuideLocked(device.get());
    device.reset();
  }
  m_devices.clear();
  // CancelGuideLocked has already been called for each device, so this waits for the guide thread
  // to finish. A std::thread still joinable at its destruction would end the program.
  if (m_epgThread.joinable()) m_epgThread.join();
  return 1;
}

INT Controllayer::GetDeviceNum() const { return static_cast<INT>(m_devices.size()); }

CString Controllayer::GetDeviceName(INT index) {
  LogEntry(u"[ENTRY]GetDeviceName");
  TVDevice* device = Device(index);
  return device ? device->GetDeviceName() : CString();
}

CString Controllayer::GetDeviceDisplayName(INT index) {
  LogEntry(u"[ENTRY]GetDeviceDisplayName");
  TVDevice* device = Device(index);
  return device ? device->GetDeviceDisplayName() : CString();
}

BOOL Controllayer::GetCardInfo(INT index, CardInfo* out) {
  LogEntry(u"[ENTRY]GetCardInfo");
  TVDevice* device = Device(index);
  return device ? device->GetCardInfo(out) : 0;
}

TVDeviceState* Controllayer::GetCurrentState(INT index) {
  LogEntry(u"[ENTRY]GetCurrentState");
  TVDevice* device = Device(index);
  return device ? device->GetCurrentState() : nullptr;
}

INT Controllayer::GetCurrentStateID(INT index) {
  LogEntry(u"[ENTRY]GetCurrentStateID");
  TVDevice* device = Device(index);
  return device ? device->GetCurrentStateID() : 0;
}

INT Controllayer::GetCurrentAction(INT index) {
  LogEntry(u"[ENTRY]GetCurrentAction");
  TVDevice* device = Device(index);
  TVDeviceState* state = device ? device->GetCurrentState() : nullptr;
  return state ? state->GetActionID() : 0;
}

// The answer is the device's own; 0 also stands for an index that names no device.
BOOL Controllayer::ChangeState2(INT index, INT stateId) {
  LogEntry(u"[ENTRY]ChangeState2 stateid=%d", stateId);
  TVDevice* device = Device(index);
  return device ? device->ChangeState2(stateId) : 0;
}

BOOL Controllayer::ChangeAction2(INT index, INT action) {
  LogEntry(u"[ENTRY]ChangeAction2 actionid=%d", action);
  TVDevice* device = Device(index);
  return device ? device->ChangeAction(action) : 0;
}

BOOL Controllayer::SetCommParams(INT index, const CommParams& params) {
  LogEntry(u"[ENTRY]SetCommParams");
  TVDeviceState* state = Device(index) ? Device(index)->GetCurrentState() : nullptr;
  return state ? state->SetCommParams(params) : 0;
}

BOOL Controllayer::SetPlaybackParams(INT index, const std::vector<std::u16string>& files) {
  LogEntry(u"[ENTRY]SetPlaybackParams");
  // The cast alone selects the playback state here: in any other state it yields null and the
  // files are not passed on.
  auto* state = dynamic_cast<PlayBackState*>(GetCurrentState(index));
  return state ? state->SetPlaybackParams(files) : 0;
}

BOOL Controllayer::SetRecordParams(INT index, const RecordFormatParams& block) {
  LogEntry(u"[ENTRY]SetRecordParams");
  TVDeviceState* state = GetCurrentState(index);
  // Both the state ID and the dynamic type have to match, so a block is refused unless the device
  // is in its record state at this moment. The caller therefore changes state first and sets the
  // parameters afterwards.
  if (!state || state->GetStateID() != kStateRecord) return 0;
  auto* record = dynamic_cast<RecordState*>(state);
  return record ? record->SetRecordParams(block) : 0;
}

BOOL Controllayer::GetRecordParams(INT index, RecordFormatParams* block) {
  LogEntry(u"[ENTRY]GetRecordParams");
  TVDeviceState* state = GetCurrentState(index);
  if (!state || state->GetStateID() != kStateRecord) return 0;
  auto* record = dynamic_cast<RecordState*>(state);
  return record ? record->GetRecordParams(block) : 0;
}

BOOL Controllayer::SetTimeShiftParams(INT index, const RecordFormatParams& block, const GraphTimeShiftSettings& settings) {
  LogEntry(u"[ENTRY]SetTimeShiftParams");
  TVDeviceState* state = GetCurrentState(index);
  // The same double check as for recording, against the time-shift state, so a record block sent
  // in the wrong state is refused and not misapplied.
  if (!state || state->GetStateID() != kStateTimeShift) return 0;
  auto* timeShift = dynamic_cast<TimeShiftState*>(state);
  return timeShift ? timeShift->SetTimeShiftParams(block, settings) : 0;
}

BOOL Controllayer::GetTimeShiftParams(INT index, RecordFormatParams* block, GraphTimeShiftSettings* settings) {
  LogEntry(u"[ENTRY]GetTimeShiftParams");
  TVDeviceState* state = GetCurrentState(index);
  if (!state || state->GetStateID() != kStateTimeShift) return 0;
  auto* timeShift = dynamic_cast<TimeShiftState*>(state);
  return timeShift ? timeShift->GetTimeShiftParams(block, settings) : 0;
}

BOOL Controllayer::CreateStateMode(INT index) {
  LogEntry(u"[ENTRY]CreateStateMode");
  TVDevice* device = Device(index);
  TVDeviceState* state = device ? device->GetCurrentState() : nullptr;
  if (!state) return 0;
  // Starts at 0, so the state is built unmuted unless GetMainMute reports otherwise; its return
  // value is not consulted.
  INT mute = 0;
  GetMainMute(&mute);
  return state->CreateStateMode(m_hMixer, mute, 0);
}

// Channel and input.

BOOL Controllayer::SetInChannel(const INT& index, const BaseProgramInfo& program, const INT& guide) {
  LogEntry(u"[ENTRY]SetInChannel");
  TVDevice* device = Device(index);
  if (!device) return 0;
  const INT type = GetCurrentInSource(index).type;
  const LONG frequency = program.GetFrequency(FALSE);
  // Analog inputs are tuned by frequency alone and return here, so the guide and subtitle steps
  // below concern the remaining input types only.
  if (IsAnalogInputType(type)) {
    BOOL result = 0;
    if (type == kInputAnalogTV) result = device->SetTunerTVFormat(program.videostandard);
    result = device->SetFrequency(frequency);
    // For FM the program's audio mode 0 is sent to the device as 1, and any other mode as 2.
    if (type == kInputFM) device->SetTVAudioMode(program.GetAudioMode() == 0 ? 1 : 2);
    return result;
  }
  // Signal state, guide thread and subtitles all belong to the outgoing program, so they are reset
  // before the new one is set.
  device->SignalReset();
  CancelEPGThread(index);
  EnableDVBSubtitle(index, 0);
  const BOOL result = device->SetProgram(program);
  // A program with service type 0, or one the device refused, leaves the current guide list as it
  // was and starts no guide thread.
  if (program.GetServiceType() != 0 && result) {
    {
      // The inner scope releases the lock before StartEPGThread is called.
      std::lock_guard lock(m_listLock);
      m_pCurrentEpgList = ListFor(frequency, program.GetServiceId());
    }
    if (guide) StartEPGThread(index);
  }
  return result;
}

BOOL Controllayer::SetInChannelFrequency(INT index, INT frequency) {
  LogEntry(u"[ENTRY]SetInChannel");
  TVDevice* device = Device(index);
  if (!device) return 0;
  LogEntry(u"SetInChannel by frequency : (%d:%d)", index, frequency);
  return device->SetFrequency(frequency);
}

BOOL Controllayer::SetInChannel(INT index, INT channel) {
  LogEntry(u"[ENTRY]SetInChannel");
  TVDevice* device = Device(index);
  return device ? device->SetAnalogChannel(channel) : 0;
}

BOOL Controllayer::SetInSource(INT index, INT type, INT number) {
  LogEntry(u"[ENTRY]SetInSource inSrc=%d, inSrcNum=%d", type, number);
  TVDevice* device = Device(index);
  if (!device) return 0;
  bool listed = false;
  // Type and number must match within one entry: a known type with an unlisted number is refused.
  // Refusal comes before the guide is cancelled, so a bad request does not disturb a running
  // guide.
  for (const InputSourceEntry& entry : device->GetInSources()) listed = listed || (entry.type == type && entry.index == number);
  if (!listed) return 0;
  CancelEPGThread(index);
  return device->SetInSource(type, number);
}

InputSourceEntry Controllayer::GetCurrentInSource(const INT& index) {
  LogEntry(u"[ENTRY]GetCurrentInSource");
  // Type and index stay -1 and the name stays empty when there is no device or it cannot tell its
  // source.
  InputSourceEntry answer{CString(), -1, -1};
  TVDevice* device = Device(index);
  INT type = 0, number = 0;
  if (!device || !device->GetCurrentInSource(&type, &number)) return answer;
  answer.name = TVDevice::GetInputSourceName(type);
  // Only the second and later inputs of a type carry a number: number 1 gives the plain name,
  // number 2 gives the name followed by " 2".
  if (number >= 2) answer.name.AppendFormat(u" %d", number);
  answer.type = type;
  answer.index = number;
  return answer;
}

std::vector<InputSourceEntry> Controllayer::GetInSources(INT index) {
  LogEntry(u"[ENTRY]GetInSources");
  TVDevice* device = Device(index);
  return device ? device->GetInSources() : std::vector<InputSourceEntry>{};
}

BOOL Controllayer::GetSignalPresent(INT index, INT* present, INT* strength) {
  LogEntry(u"[ENTRY]GetSignalPresent");
  TVDevice* device = Device(index);
  if (!device) return 0;
  // If the device writes no level, this stays 0 and the caller is told that no signal is present.
  INT level = 0;
  const BOOL result = device->GetSignalPresent(&level, strength);
  if (IsDigitalInputType(GetCurrentInSource(index).type)) device->SignalCheck();
  *present = level > 0 ? 1 : 0;
  return result;
}

BOOL Controllayer::GetAudioCurrentIndex(INT index, INT* audioIndex) {
  LogEntry(u"[ENTRY]GetAudioCurrentIndex");
  TVDevice* device = Device(index);
  if (!device) return 0;
  const INT type = GetCurrentInSource(index).type;
  if (type == kInputFM || type == kInputAnalogTV) {
    INT modes = 0;
    // The modes themselves are not used; the query acts as a gate, so an FM or analog TV source
    // that cannot report its modes fails before the index is read.
    if (!GetAvailableTVAudioModes(index, &modes)) return 0;
  }
  return device->GetAudioCurrentIndex(audioIndex);
}

BOOL Controllayer::GetCurrentProgram(INT index, BaseProgramInfo* program) {
  LogEntry(u"[ENTRY]GetCurrentProgram");
  TVDevice* device = Device(index);
  return device ? device->GetCurrentProgram(program) : 0;
}

BOOL Controllayer::GetCurrentProgram(INT index, INT position, BaseProgramInfo* program) {
  LogEntry(u"[ENTRY]GetCurrentProgram");
  TVDevice* device = Device(index);
  return device ? device->GetCurrentProgram(position, program) : 0;
}

BOOL Controllayer::GetAudioPID(INT index, INT* pid) {
  LogEntry(u"[ENTRY]GetAudioPID");
  TVDevice* device = Device(index);
  return device ? device->GetAudioPID(pid) : 0;
}

BOOL Controllayer::GetAudioPID(INT index, INT track, INT* pid, INT* type, WCHAR* language) {
  LogEntry(u"[ENTRY]GetAudioPID");
  TVDevice* device = Device(index);
  return device ? device->GetAudioPID(track, pid, type, language) : 0;
}

BOOL Controllayer::CheckProgramParsingOK(INT index, INT* parsed, INT* count) {
  LogEntry(u"[ENTRY]CheckProgramParsingOK");
  TVDevice* device = Device(index);
  if (!device) return 0;
  const BOOL result = device->IsParsingProgramOK(parsed);
  // The count is written only once parsing is complete, so callers should read it only when the
  // parsed flag is set.
  if (result && *parsed) device->GetDVBTProgramInfoCount(count);
  return result;
}

BOOL Controllayer::GetSignalStatus(INT index, INT a, INT b) {
  LogEntry(u"[ENTRY]GetSignalStatus");
  TVDevice* device = Device(index);
  // Nothing is read back: a is applied first, and b is applied only if the device accepted a.
  if (!device || !device->SetSignalStatusA(a)) return 0;
  return device->SetSignalStatusB(b);
}

BOOL Controllayer::GetSourceRatio(INT index, float* ratio) {
  LogEntry(u"[ENTRY]GetSourceRatio");
  TVDevice* device = Device(index);
  if (!device) return 0;
  BYTE record[64] = {};
  if (!device->GetVideoInfo(record)) return 0;
  UINT width = 0, height = 0;
  // The width is taken from byte 8 and the height from byte 12 of the record, copied out so that
  // alignment does not matter. A width of 720 and a height of 576 give 1.25. On failure the
  // caller's ratio is left untouched.
  std::memcpy(&width, record + 8, 4);
  std::memcpy(&height, record + 12, 4);
  // A source that reports no height has no ratio.
  if (height == 0) return 0;
  *ratio = static_cast<float>(width) / static_cast<float>(height);
  return 1;
}

BOOL Controllayer::GetMute(INT index, INT* mute) {
  LogEntry(u"[ENTRY]GetMute");
  TVDevice* device = Device(index);
  return device ? device->GetStateMute(mute) : 0;
}

BOOL Controllayer::SetMute(INT index, INT mute) {
  LogEntry(u"[ENTRY]SetMute bMute=%d", mute);
  TVDevice* device = Device(index);
  return device ? device->SetStateMute(mute) : 0;
}

HRESULT Controllayer::GetInterface(INT index, REFIID iid, void** out) {
  LogEntry(u"[ENTRY]GetInterface");
  TVDevice* device = Device(index);
  TVDeviceState* state = device ? device->GetCurrentState() : nullptr;
  if (!state) return E_FAIL;
  return state->GetInterface(iid, out);
}

BOOL Controllayer::SetDXVAMode(INT, INT) {
  LogEntry(u"[ENTRY]SetDXVAMode");
  return 0;
}

// Teletext pages with texts.

BOOL Controllayer::SearchTeletextText(INT index, const WCHAR* text, LONG value1, LONG value2) {
  LogEntry(u"[ENTRY]SearchTeletextText");
  // Null text is searched for as an empty string. The UTF-8 copy is a local that lives until the
  // page call has returned, so the pointer passed inside the lambda stays valid for that call.
  const std::string narrow = CString(text ? text : u"").ToUtf8();
  return TeletextPageCall<ITeletextPageControl>(
      index, [&](ITeletextPageControl* page) { return page->SearchTeletextText(narrow.c_str(), value1, value2); });
}

BOOL Controllayer::SetNotifyTeletextPageEvent(INT index, TeletextPageEventProc callback, void* context) {
  LogEntry(u"[ENTRY]SetNotifyTeletextPageEvent");
  // The new pair is registered before the graph hears of it, so the token is already usable when
  // an event arrives. A null callback gives token 0, which asks for removal.
  const LONG token = callback != nullptr ? RegisterCallToken(callback, context) : 0;
  const BOOL result = TeletextPageCall<ITeletextPageControl>(
      index, [&](ITeletextPageControl* page) { return page->SetNotifyTeletextPageEvent(token, 0); });
  // Holds the one token that lost. If index 0 had token 5 and token 9 is offered, acceptance drops
  // 5 and keeps 9, while refusal drops 9 and keeps 5.
  LONG dropped = 0;
  {
    std::lock_guard hold(m_teletextTokenLock);
    if (result || token == 0) {
      // Taken, or a removal: the old pair goes even when the graph could not be told, so a page
      // that has gone is never called.
      auto it = m_teletextTokens.find(index);
      if (it != m_teletextTokens.end()) {
        dropped = it->second;
        m_teletextTokens.erase(it);
      }
      if (token != 0) m_teletextTokens[index] = token;
    } else {
      dropped = token;  // refused: the graph keeps what it had
    }
  }
  // Done after the map lock is released, and after the graph call, so the old token is withdrawn
  // only once the graph has been given its replacement.
  if (dropped != 0) RemoveCallToken(dropped);
  return result;
}

BOOL Controllayer::SetTeletextCurrentCountry(INT index, const WCHAR* country) {
  LogEntry(u"[ENTRY]SetTeletextCurrentCountry");
  const BOOL result = TeletextPageCall<ITeletextPageControl3>(
      index, [&](ITeletextPageControl3* page) { return page->SetTeletextCurrentCountry(country); });
  // A null country is logged as an empty string but reaches the page control unchanged.
  LogEntry(u"SetTeletextCurrentCountry(Country=%s, bResult=%d)", country ? country : u"", result);
  return result;
}

// DiSEqC.

BOOL Controllayer::SetDiSEqCToneburst(const INT& index, INT* value) {
  LogEntry(u"[Entry]SetDiSEqCToneburst");
  TVDevice* device = Device(index);
  return device ? device->SetDiseqCToneBurst(value) : 0;
}

BOOL Controllayer::SetDiSEqCRepeats(const INT& index, INT* count) {
  LogEntry(u"[Entry]SetDiSEqCRepeats");
  TVDevice* device = Device(index);
  return device ? device->SetDiSEqCRepeats(count) : 0;
}

BOOL Controllayer::SendDiSEqCCommand(const INT& index, DiseqcPacket* packet) {
  LogEntry(u"[Entry]SendDiSEqCCommand");
  TVDevice* device = Device(index);
  return device ? device->SendDiSEqCCommand(packet) : 0;
}

BOOL Controllayer::ReceiveDiSEqCCommand(const INT& index, DiseqcPacket* packet) {
  LogEntry(u"[Entry]ReceiveDiSEqCCommand");
  TVDevice* device = Device(index);
  return device ? device->ReceiveDiSEqCCommand(packet) : 0;
}

BOOL Controllayer::IsSupportDiSEqC(const INT& index) {
  LogEntry(u"[Entry]IsSupportDiSEqC");
  TVDevice* device = Device(index);
  return device ? device->IsSupportDiSEqC() : 0;
}

// Power.

BOOL Controllayer::PowerCall(INT index, bool resume) {
  // Shared by ResumeDevice and SuspendDevice, which differ only in the flag. It works through the
  // current state's graph, so a device without a state answers 0.
  LogEntry(resume ? u"[ENTRY]ResumeDevice" : u"[ENTRY]SuspendDevice");
  TVDevice* device = Device(index);
  TVDeviceState* state = device ? device->GetCurrentState() : nullptr;
  if (!state) return 0;
  IPowerBroadcastCtrl* power = nullptr;
  if (state->GetInterface(IID_IPowerBroadcastCtrl, reinterpret_cast<void**>(&power)) != S_OK || !power) return 0;
  const HRESULT hr = resume ? power->ProcessResume() : power->ProcessSuspend();
  // Balances the reference obtained through GetInterface, whether or not the power call succeeded.
  power->Release();
  // Any non-negative HRESULT counts as success, so S_FALSE also gives 1.
  return hr >= 0 ? 1 : 0;
}

BOOL Controllayer::ResumeDevice(INT index) { return PowerCall(index, true); }
BOOL Controllayer::SuspendDevice(INT index) { return PowerCall(index, false); }

BOOL Controllayer::CreateDevice(INT index) {
  LogEntry(u"[ENTRY]CreateDevice");
  TVDevice* device = Device(index);
  return device ? device->DeviceInitial(0) : 0;
}

// Shuts the device down but leaves it in the list, so its index and those of the others stay valid
// and CreateDevice can initialise it again.
BOOL Controllayer::DestroyDevice(INT index) {
  TVDevice* device = Device(index);
  if (!device) return 0;
  // The guide thread polls the device's graph objects, which are about to go.
  CancelGuideLocked(device);
  return device->DeviceUninitial();
}

// Display acceleration: one probe per control layer, whichever query comes first.

INT Controllayer::ProbeOnce(INT flags) {
  INT expected = -1;
  // A negative value means no answer is stored yet. The flags therefore matter only to the call
  // that does the probing; later calls get the stored result whatever flags they pass.
  if (m_nDxvaSupport.load() < 0) {
    const INT result = ProbeDxvaAtTwoSizes(*m_options.probe, flags);
    // Two threads may both probe, but only the first replaces -1. Reading the member again on
    // return makes both report that same stored value.
    m_nDxvaSupport.compare_exchange_strong(expected, result);
  }
  return m_nDxvaSupport.load();
}

INT Controllayer::GetSupportDXVAMode() {
  LogEntry(u"[ENTRY]GetSupportDXVAMode");
  const INT result = ProbeOnce(kDxvaOverlay | kDxvaVmr7 | kDxvaVmr9);
  LogEntry(u"GetSupportDXVAMode %d", result);
  return result;
}

INT Controllayer::GetSupportDXVAModeVMR() {
  LogEntry(u"[ENTRY]GetSupportDXVAModeVMR");
  const INT result = ProbeOnce(kDxvaVmr7 | kDxvaVmr9);
  LogEntry(u"GetSupportDXVAModeVMR %d", result);
  return result;
}

}  // namespace KORVAN::CONTROL
