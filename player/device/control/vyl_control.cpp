/*
 * Drives capture and playback devices through a control layer and keeps one record per device
 * beside it, under the same index. Initialize builds the layer and the records, and the other
 * calls rely on both. A start notes the mute, changes the state, hands over parameters, creates
 * the graph, attaches the window and sets it running; a failed creation or run puts the device
 * back to blank. The records hold what the layer is told again later: communication parameters,
 * country, tuner format and current program. Setters therefore store a value once the layer
 * accepts it, and ChangeAction uses the stored program to tune a digital device as it begins to
 * run.
 */
#include "player/device/control/vyl_control.h"

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/volume.h"
#include "player/device/variants/device_half.h"
#include "player/device/record_states.h"

namespace KORVAN::CONTROL {

using KORVAN::DEVICE::kActionPaused;
using KORVAN::DEVICE::kActionRunning;
using KORVAN::DEVICE::kStateBlank;
using KORVAN::DEVICE::kStatePlayBack;
using KORVAN::DEVICE::kStatePreview;
using KORVAN::DEVICE::kStateRecord;
using KORVAN::DEVICE::kStateTimeShift;
using KORVAN::DEVICE::RecordState;
using KORVAN::PROGRAM::DeviceVideoSettings;

bool IsAnalogSource(INT type) { return IsAnalogInputType(type); }
bool IsDigitalSource(INT type) { return IsDigitalInputType(type); }
// GetInSources splits its lists on this test and RestoreSubtitleState sends these types down its
// caption branch, so a new connector type has to be added here to be treated the same way.
bool IsExternalSource(INT type) {
  return type == kInputComposite || type == kInputSVideo || type == kInputComponent || type == kInputHDMI ||
         type == kInputDSub;
}

// Local file systems.

namespace {

// Guards g_roots, which one thread may replace while another is calling it.
std::mutex g_rootsLock;
// Empty until a caller installs one; while it is empty the real mount points are listed.
FileSystemRoots g_roots;

}  // namespace

// The installed function runs with the lock held. It must not call LocalFileSystemRoots or
// InstallFileSystemRoots itself, because std::mutex cannot be taken twice by one thread.
std::vector<std::string> LocalFileSystemRoots() {
  std::lock_guard lock(g_rootsLock);
  return g_roots ? g_roots() : LocalMountPoints();
}

// Installing an empty function brings back LocalMountPoints.
void InstallFileSystemRoots(FileSystemRoots roots) {
  std::lock_guard lock(g_rootsLock);
  g_roots = std::move(roots);
}

// Set-up and records.

CVylControl::CVylControl(INT notifyMessage) : m_nNotifyMessage(notifyMessage) {}

// After an explicit Uninitialize this second run finds an empty list and a null layer, and changes
// nothing.
CVylControl::~CVylControl() { Uninitialize(); }

// Uses the layer with no index or null check, so Initialize must have succeeded first.
// StartPlayback calls it before the playback graph is created.
BOOL CVylControl::EnableAC3Support(INT index, INT on) { return m_pControllayer->EnableAC3Support(index, on); }

BOOL CVylControl::Initialize(HWND window, const CString& userFolder, UINT mixerMessage, const WCHAR* application,
                             const WCHAR* modulePath, const CString& activeDevice, ControlOptions options) {
  // No sweep of the local roots here: nothing of ours is ever named "ZelkTS.tmp" or written
  // there, so a file of that name is someone else's. The player's own stale time-shift buffers
  // (its stamp-named ".tmp" files in its own buffer folder) go when a time-shift starts.
  try {
    // Only an allocation failure is turned into a result of 0; another exception leaves
    // Initialize.
    m_pControllayer = std::make_unique<Controllayer>(userFolder, std::move(options));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_pControllayer->CreadSoundControl(window, mixerMessage, application, modulePath);
  // Any answer but 1 counts as failure, and the layer is released again so that no half-loaded one
  // stays behind.
  if (m_pControllayer->LoadDevices(nullptr, &activeDevice) != 1) {
    Uninitialize();
    return 0;
  }
  // One record is appended per device in the layer's order, which is what makes record d belong to
  // device d.
  for (INT d = 0; d < m_pControllayer->GetDeviceNum(); ++d) {
    CardInfo card;
    m_pControllayer->GetCardInfo(d, &card);
    INT pair = -1;
    // The pair is the first other device with the same display name. With names X, Y, X, where
    // both X cards are combos, device 0 gets pair 2 and device 2 gets pair 0.
    if (card.IsCombo()) {
      const CString display = card.GetDisplayName();
      for (INT g = 0; g < m_pControllayer->GetDeviceNum() && pair < 0; ++g)
        if (g != d && m_pControllayer->GetDeviceDisplayName(g) == display) pair = g;
    }
    // A combo card whose other half was not found gets a plain record, so from here on it is
    // handled as a single device.
    if (pair >= 0)
      m_aDeviceInfos.push_back(std::make_unique<CComboDeviceStateInfo>(pair));
    else
      m_aDeviceInfos.push_back(std::make_unique<CDeviceStateInfo>());
  }
  return 1;
}

void CVylControl::Uninitialize() {
  m_aDeviceInfos.clear();
  m_pControllayer.reset();
}

// Tells whether the layer's device count grew. The id is upper-cased in a copy, and new indexes
// are appended to "added" without clearing it; a null "added" skips the report.
bool CVylControl::ReloadDevices(const CString& deviceId, std::vector<INT>* added) {
  CString id = deviceId;
  id.MakeUpper();
  // The counts before and after the load bound the new devices: going from 2 to 4 adds records 2
  // and 3.
  const INT before = m_pControllayer->GetDeviceNum();
  m_pControllayer->LoadDevices(&id);
  const INT after = m_pControllayer->GetDeviceNum();
  // The control layer appends new devices; their records go at the same indexes.
  for (INT index = before; index < after; ++index) {
    m_aDeviceInfos.push_back(std::make_unique<CDeviceStateInfo>());
    if (added) added->push_back(index);
  }
  return after > before;
}

void CVylControl::UnloadDevice(INT index) {
  if (index < 0 || index >= GetDeviceCount()) return;
  m_pControllayer->UnloadDevices(index);
  m_aDeviceInfos.erase(m_aDeviceInfos.begin() + index);
}

// The other half of a combo is created too, but its outcome is not reported: the result speaks for
// the device asked for.
BOOL CVylControl::CreateDevice(INT index) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->CreateDevice(index);
  const INT pair = GetComboPairIndex(index);
  if (pair >= 0) m_pControllayer->CreateDevice(pair);
  return result;
}

// Unlike CreateDevice, this touches the other half only when withPair is set, so a caller can drop
// one half and keep the other.
BOOL CVylControl::DestroyDevice(INT index, BOOL withPair) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->DestroyDevice(index);
  const INT pair = GetComboPairIndex(index);
  if (withPair && pair >= 0) m_pControllayer->DestroyDevice(pair);
  return result;
}

// The record's type is what marks a combo. An index out of range gives null just as a plain record
// does, so callers may ask before they have checked the index.
const CComboDeviceStateInfo* CVylControl::Combo(INT index) const {
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  return dynamic_cast<const CComboDeviceStateInfo*>(m_aDeviceInfos[static_cast<size_t>(index)].get());
}

bool CVylControl::IsComboDevice(INT index) const { return Combo(index) != nullptr; }

// Gives -1 when there is no pair, and callers test for pair >= 0 before they use it.
INT CVylControl::GetComboPairIndex(INT index) const {
  const CComboDeviceStateInfo* combo = Combo(index);
  return combo ? combo->m_nPairIndex : -1;
}

void CVylControl::SetRecParam(INT index, void* block) {
  // The address is cut to an INT for the trace, so a 64-bit build shows its low 32 bits.
  KORVAN::DEVICE::DebugTrace(u"[Debug][%s] Device = %d pRecParamAddr = %d\n", u"CVylControl::SetRecParam", index,
             static_cast<INT>(reinterpret_cast<intptr_t>(block)));
  // The address is kept, not the contents, so the block has to stay alive for as long as the
  // record refers to it.
  if (Valid(index)) Record(index).m_pRecParam = block;
}

// Nothing is sent to the layer here; StartState passes the parameters on at the next start. The
// second copy of the colours stays as it is when SetColorControlValues later changes the first,
// and SetProgram falls back on it.
void CVylControl::SetDeviceCommParams(INT index, const CommParams& params) {
  if (!Valid(index)) return;
  Record(index).m_CommParams = params;
  for (int i = 0; i < 5; ++i) Record(index).m_anInitialColorValues[i] = params.m_anColorValues[static_cast<size_t>(i)];
}

// Merges the inputs of both halves so that internal ones come before external ones. Primary
// {analog TV, composite} and other {DVB-T, S-Video} give analog TV, DVB-T, composite, S-Video.
// Duplicates are kept.
std::vector<InputSourceEntry> CVylControl::GetInSources(INT index, bool merge) {
  const CComboDeviceStateInfo* combo = Combo(index);
  if (!merge || !combo) return m_pControllayer->GetInSources(index);
  CardInfo card;
  m_pControllayer->GetCardInfo(index, &card);
  // Starting from the primary half gives the same order whichever half the caller names.
  const INT primary = card.IsComboPrimary() ? index : combo->m_nPairIndex;
  const INT other = primary == index ? combo->m_nPairIndex : index;
  std::vector<InputSourceEntry> a = m_pControllayer->GetInSources(primary);
  const std::vector<InputSourceEntry> b = m_pControllayer->GetInSources(other);
  auto firstExternal = [](const std::vector<InputSourceEntry>& list) {
    return std::find_if(list.begin(), list.end(), [](const InputSourceEntry& e) { return IsExternalSource(e.type); });
  };
  // The split assumes that each list has its external inputs at the end: everything from the first
  // external entry on is moved as one block.
  const auto bExternal = firstExternal(b);
  auto at = firstExternal(a);
  // With no external input in the primary list there is nothing to insert before, and the other
  // list follows whole.
  if (at == a.end()) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  const size_t position = static_cast<size_t>(at - a.begin());
  a.insert(a.begin() + static_cast<std::ptrdiff_t>(position), b.begin(), bExternal);
  a.insert(a.end(), bExternal, b.end());
  return a;
}

// A merged read succeeds only if both halves could be read. If the pair fails, "out" still holds
// the device's own data, unmerged, and the result is 0.
BOOL CVylControl::GetCardInfo(INT index, CardInfo* out, bool merge) {
  const BOOL first = m_pControllayer->GetCardInfo(index, out);
  const CComboDeviceStateInfo* combo = Combo(index);
  if (!merge || !combo) return first;
  CardInfo pair;
  const BOOL second = m_pControllayer->GetCardInfo(combo->m_nPairIndex, &pair);
  if (first && second) out->Merge(pair);
  return first ? second : first;
}

BOOL CVylControl::IsInputTypeSupported(INT index, INT type, bool merge) {
  CardInfo card;
  GetCardInfo(index, &card, merge);
  return card.IsInputTypeSupported(type);
}

// The last device has no next one and gives 0. Both cards are read merged, so for a combo the
// other half's capabilities take part in the test.
BOOL CVylControl::IsPairedWithNext(INT index) {
  if (index + 1 >= GetDeviceCount()) return 0;
  CardInfo a, b;
  GetCardInfo(index, &a, true);
  GetCardInfo(index + 1, &b, true);
  return a.HasCapBit31() && b.HasCapBit31() ? 1 : 0;
}

BOOL CVylControl::SharesMaskWithNext(INT index) {
  if (index + 1 >= GetDeviceCount()) return 0;
  CardInfo a, b;
  GetCardInfo(index, &a, true);
  GetCardInfo(index + 1, &b, true);
  // Each mask only has to be non-zero; the two are not compared, so masks 1 and 2 also give 1.
  return a.GetSharedMaskFlags() && b.GetSharedMaskFlags() ? 1 : 0;
}

// Picks the half to use for a capability. When the device lacks it, the pair is returned without
// being asked, so the caller still has to allow for neither half having it. A device that is not a
// combo is returned as it is.
INT CVylControl::HalfWith(INT index, BOOL (CardInfo::*has)() const) {
  const CComboDeviceStateInfo* combo = Combo(index);
  if (!combo) return index;
  CardInfo card;
  m_pControllayer->GetCardInfo(index, &card);
  return (card.*has)() ? index : combo->m_nPairIndex;
}

// Starts.

void CVylControl::RememberMute(INT index, bool always, bool* remembered, INT* mute) {
  *remembered = false;
  *mute = 0;
  // Unless "always" is set, the mute is read only for devices with graph audio or wave-in capture.
  // For the others "remembered" stays false and FinishStart leaves the mute alone.
  const CommParams& params = Record(index).m_CommParams;
  if (!always && !params.m_bGraphAudio && !params.m_bWaveInCapture) return;
  *remembered = m_pControllayer->GetMute(index, mute) == 1;
}

// The order matters: the state must be current before it can take parameters, and it needs them
// before CreateStateMode builds from them. If the state change is refused, the callback is not
// run.
BOOL CVylControl::StartState(INT index, INT stateId, const std::function<void()>& parameters) {
  if (!m_pControllayer->ChangeState2(index, stateId)) return 0;
  m_pControllayer->SetCommParams(index, Record(index).m_CommParams);
  if (parameters) parameters();
  if (!m_pControllayer->CreateStateMode(index)) {
    // A state that could not be created is not left current; the device returns to blank.
    m_pControllayer->ChangeState2(index, kStateBlank);
    return 0;
  }
  return 1;
}

// Second half of a start, after StartState has succeeded. A null rect keeps the video size, and
// the remembered mute is put back before the graph runs. With run at 0 the graph is left created
// but not running, and the result is 1.
BOOL CVylControl::FinishStart(INT index, const RECT* rect, bool remembered, INT mute, BOOL run) {
  const HWND window = Record(index).m_hVideoWindow;
  m_pControllayer->SetEventWindow(index, window);
  m_pControllayer->SetVideoWindow(index, window);
  if (rect) m_pControllayer->ResizeVideoWindow(index, rect->left, rect->top, rect->right, rect->bottom);
  if (remembered) m_pControllayer->SetMute(index, mute);
  if (!run || ChangeAction(index, kActionRunning) == 1) return 1;
  // A graph that will not run (a file that cannot be created) is no started state: the device
  // goes back to blank, as when the state cannot be created, and the caller hears the refusal.
  KORVAN::DEVICE::DebugTrace(u"[Error][%s] Device = %d did not run\n", u"CVylControl::FinishStart", index);
  m_pControllayer->ChangeState2(index, kStateBlank);
  return 0;
}

BOOL CVylControl::StartPreview(INT index, const RECT* rect, BOOL run) {
  if (!Valid(index)) return 0;
  bool remembered;
  INT mute;
  // Read before StartState, which replaces the state the mute belongs to; FinishStart puts it
  // back.
  RememberMute(index, false, &remembered, &mute);
  if (!StartState(index, kStatePreview, nullptr)) return 0;
  return FinishStart(index, rect, remembered, mute, run);
}

BOOL CVylControl::StartRecord(INT index, const RECT* rect, const RecordFormatParams& block, INT splitSize, BOOL run) {
  if (!Valid(index)) return 0;
  bool remembered;
  INT mute;
  RememberMute(index, false, &remembered, &mute);
  // The callback runs inside StartState, so the block and the split size reach the record state
  // before its graph is created. The cast skips the split size if the current state is not a
  // RecordState.
  const BOOL started = StartState(index, kStateRecord, [&] {
    m_pControllayer->SetRecordParams(index, block);
    if (auto* record = dynamic_cast<RecordState*>(m_pControllayer->GetCurrentState(index))) record->SetSplitSize(splitSize);
  });
  if (!started) return 0;
  m_pControllayer->SetFileChangeNotified(index, Record(index).m_hVideoWindow, static_cast<UINT>(m_nNotifyMessage));
  return FinishStart(index, rect, remembered, mute, run);
}

namespace {

// Copies bytes rather than writing through an INT pointer, so the offset needs no alignment. The
// caller must keep offset + 4 within the block.
void PutInt(RecordFormatParams& block, size_t offset, INT value) { std::memcpy(block.Bytes() + offset, &value, 4); }

}  // namespace

BOOL CVylControl::StartTimeShift(INT index, const RECT* rect, BOOL saveFile, INT quality, const CString& bufferPath,
                                 BOOL run, INT sourceType) {
  if (!Valid(index)) return 0;
  // The block's path field holds 260 UTF-16 units with the terminator; a longer path is refused
  // rather than cut into the name of another file.
  constexpr size_t kPathUnits = 260;
  const std::u16string& path = bufferPath.str();
  // The longest path accepted is 259 units, which leaves one for the terminator.
  if (path.size() >= kPathUnits) {
    KORVAN::DEVICE::DebugTrace(u"[Error][%s] buffer path of %d units\n", u"CVylControl::StartTimeShift",
                               static_cast<INT>(path.size()));
    return 0;
  }
  RecordFormatParams block{};
  PutInt(block, 0, 1);
  // The path field starts at byte 4 and takes 260 * 2 = 520 bytes, so it ends where the width
  // begins, at 524. The terminator is not copied: the block's initial zeros supply it.
  std::memcpy(block.Bytes() + 4, path.data(), path.size() * sizeof(char16_t));
  // These values serve any quality other than 1 and 2.
  INT width = 352, height = 240, bitRate = 5000, audioRate = 224;
  if (quality == 1) width = 720, height = 480, bitRate = 6000;
  if (quality == 2) {
    width = 1920, height = 1080, bitRate = 15000, audioRate = 384;
    // The HD input's own signal size, not the decoded picture's (a graph not built yet has none).
    INT progressive = 0, value = 0, w = 0, h = 0;
    // For another source, or when the signal cannot be read, 1920 x 1080 stays.
    if (IsHDSource(sourceType) && GetHDInputVideoInfo(index, &progressive, &value, &w, &h)) {
      // The width decides first: below 720 gives 720 x 480, above 1920 gives 1920 x 1080. In
      // between only the height is limited, so 1280 x 720 stays and 1440 x 1088 becomes 1440 x
      // 1080.
      if (w < 720) width = 720, height = 480;
      else if (w > 1920) width = 1920, height = 1080;
      else width = w, height = std::clamp(h, 480, 1080);
    }
  }
  // Value i goes to offset i, so the two arrays must change together, along with the loop's count
  // of 10. Offsets 532, 536 and 544 are not written and keep the block's initial contents.
  const INT values[] = {width, height, bitRate, 0, 1, 15, 3, 48000, audioRate, 0};
  const size_t offsets[] = {524, 528, 540, 548, 552, 556, 560, 564, 568, 572};
  for (size_t i = 0; i < 10; ++i) PutInt(block, offsets[i], values[i]);
  const GraphTimeShiftSettings settings{{saveFile, 0, 0, 0}};
  bool remembered;
  INT mute;
  RememberMute(index, false, &remembered, &mute);
  if (!StartState(index, kStateTimeShift, [&] { m_pControllayer->SetTimeShiftParams(index, block, settings); })) return 0;
  return FinishStart(index, rect, remembered, mute, run);
}

BOOL CVylControl::StartPlayback(INT index, const RECT* rect, const std::vector<std::u16string>& files, BOOL ac3,
                                BOOL run) {
  if (!Valid(index)) return 0;
  bool remembered;
  INT mute;
  RememberMute(index, false, &remembered, &mute);
  BOOL result = 0;
  // A device already in playback keeps its state and graph and just gets the new file list; the
  // AC3 choice is not applied in this case.
  if (m_pControllayer->GetCurrentStateID(index) == kStatePlayBack) {
    if (!m_pControllayer->SetPlaybackParams(index, files)) return 0;
    result = m_pControllayer->PlayNext(index, 0);
  } else {
    EnableAC3Support(index, ac3);
    if (!StartState(index, kStatePlayBack, [&] { m_pControllayer->SetPlaybackParams(index, files); })) return 0;
    result = m_pControllayer->PlayNext(index, 0);
    if (result != 1) return result;
  }
  // A refused run gives 0; otherwise the caller gets PlayNext's own result.
  if (!FinishStart(index, rect, remembered, mute, run)) return 0;
  return result;
}

BOOL CVylControl::StopDevice(INT index) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->ChangeState2(index, kStateBlank);
  // The current program is forgotten only when the device really went blank; after a refusal it is
  // still the one in use.
  if (result == 1) Record(index).m_pCurrentProgram->Reset();
  return result;
}

void CVylControl::ApplyOverscan(INT index, const BaseProgramInfo& program) {
  m_pControllayer->SetOverScanSize(index, m_bPerProgramOverscan ? program.overscan
                                                                : Record(index).m_CommParams.m_nOverscanSize);
}

bool CVylControl::ApplyProgramColors(INT index, const BaseProgramInfo& program) {
  // When the layer cannot tell, the device is taken to use an overlay.
  INT overlay = 1;
  if (!m_pControllayer->IsOverlay(index, &overlay)) overlay = 1;
  DeviceVideoSettings settings;
  // False means that the program holds no settings for this device; SetProgram then goes back to
  // the initial colours.
  if (!program.GetDeviceVideoSettings(overlay, GetDeviceDisplayName(index), settings)) return false;
  if (m_bPerProgramColor) {
    // The order is the property number: brightness is 0 and sharpness is 4. Each accepted value
    // also lands in the record's m_CommParams, so the next start sends this program's colours.
    const LONG values[] = {settings.brightness, settings.contrast, settings.hue, settings.saturation, settings.sharpness};
    for (INT p = 0; p < 5; ++p) SetColorControlValues(index, p, values[p], 2);
  }
  m_pControllayer->EnableNoiseReduction(index, settings.NREnabled);
  return true;
}

BOOL CVylControl::ChangeAction(INT index, INT action) {
  if (!Valid(index)) return 0;
  // Read before the change, since afterwards a resume from pause could no longer be told from a
  // fresh run.
  const INT before = m_pControllayer->GetCurrentAction(index);
  const BOOL result = m_pControllayer->ChangeAction2(index, action);
  if (result != 1 || action != kActionRunning) return result;
  CDeviceStateInfo& record = Record(index);
  ApplyOverscan(index, *record.m_pCurrentProgram);
  ApplyProgramColors(index, *record.m_pCurrentProgram);
  // A resumed digital device is still tuned, so only a run that does not come from pause sets the
  // program again. The device is running by now, so SetProgram does not stop at its store-only
  // branch.
  if (IsDigitalSource(record.m_nInputSource) && before != kActionPaused) {
    // A copy, because SetProgram takes the program by reference and writes the record's current
    // one.
    const BaseProgramInfo program = *record.m_pCurrentProgram;
    SetProgram(index, program, 1, kWindowPreview, 0);
    INT tracks = 0;
    // Checks that the program's selected audio PID exists among the tracks. With tracks 512 and
    // 513 and a selected PID of 600 none matches, so track 0 is used and 512 becomes the stored
    // choice.
    if (program.GetFrequency(FALSE) && m_pControllayer->GetDigitalAudioCount(index, &tracks) && tracks >= 1) {
      bool found = false;
      for (INT t = 0; t < tracks && !found; ++t) {
        INT pid = 0, type = 0;
        WCHAR language[16] = {};
        found = m_pControllayer->GetAudioPID(index, t, &pid, &type, language) && pid == program.GetSelectAudio();
      }
      if (!found) {
        INT pid = 0, type = 0;
        WCHAR language[16] = {};
        if (m_pControllayer->GetAudioPID(index, 0, &pid, &type, language)) {
          record.m_pCurrentProgram->SetSelectAudio(pid);
          m_pControllayer->SetAudioPID(index, pid);
        }
      }
    }
  }
  return result;
}

BOOL CVylControl::SetProgram(const INT& index, const BaseProgramInfo& program, const INT& guide,
                             const INT& windowState, BOOL settle) {
  if (!Valid(index)) return 0;
  CDeviceStateInfo& record = Record(index);
  INT available = 0;
  if (!m_pControllayer->GetAvailableTVAudioModes(index, &available)) available = 0;
  const INT source = record.m_nInputSource;
  // A digital program on a stopped device is tuned when the device is set running.
  if (IsDigitalSource(source) && m_pControllayer->GetCurrentAction(index) != kActionRunning &&
      m_pControllayer->GetCurrentStateID(index) != kStatePlayBack && windowState != kWindowTimeShift) {
    *record.m_pCurrentProgram = program;
    // Success here means stored, not tuned: ChangeAction calls back with the stored program once
    // the device runs.
    return 1;
  }
  const bool pip = windowState == kWindowPip;
  INT muted = 0;
  // Sound is switched off for the change only if it was read as on, so a mute set earlier is not
  // undone at the end.
  const BOOL read = pip ? m_pControllayer->GetPIPMute(index, &muted) : m_pControllayer->GetMute(index, &muted);
  const bool weMuted = read == 1 && !muted;
  if (weMuted) pip ? m_pControllayer->SetPIPMute(index, 1) : m_pControllayer->SetMute(index, 1);
  const bool pausedTimeShift = windowState == kWindowTimeShift && m_pControllayer->GetCurrentAction(index) == kActionPaused;

  const BOOL result = m_pControllayer->SetInChannel(index, program, guide);
  if (result) {
    *record.m_pCurrentProgram = program;
    ApplyOverscan(index, program);
    if (!ApplyProgramColors(index, program) && m_bPerProgramColor)
      for (INT p = 0; p < 5; ++p) SetColorControlValues(index, p, record.m_anInitialColorValues[p], 2);
    if (IsAnalogSource(source)) {
      const INT mode = program.GetAudioMode();
      record.m_pCurrentProgram->SetAudioMode(mode);
      INT chosen = 0;
      // The program's mode wins if the device offers it, then 2, then 1. With available at 3, mode
      // 1 is taken, while mode 4 falls to 2. If nothing fits and the default audio is not 3, the
      // device's mode is left alone.
      if (mode > 0 && (available & mode)) {
        chosen = mode;
        KORVAN::DEVICE::DebugTrace(u"[Debug][%s] %s %d\n", u"CVylControl::SetProgram", u"PreverAudioMode", mode);
      } else if (available & 2) {
        chosen = 2;
      } else if (available & 1) {
        chosen = 1;
      } else if (record.m_nDefaultAudio == 3) {
        chosen = 0x40;
      }
      if (chosen) m_pControllayer->SetAnalogAudioModes(index, chosen);
      record.m_nAudioModeFlags = available;
    } else {
      INT count = 0;
      // In this branch the audio mode is a track number counted from 1: mode 2 of 3 tracks reads
      // the PID of track index 1. A mode outside 1 to count changes nothing.
      const LONG mode = program.GetAudioMode();
      if (m_pControllayer->GetDigitalAudioCount(index, &count) == 1) {
        INT pid = 0, type = 0;
        WCHAR language[16] = {};
        if (mode >= 1 && mode <= count && m_pControllayer->GetAudioPID(index, mode - 1, &pid, &type, language) == 1)
          m_pControllayer->SetAudioPID(index, pid);
      } else if (program.GetSelectAudio() > 0) {
        m_pControllayer->SetAudioPID(index, program.GetSelectAudio());
      }
      // Waits for the program to be parsed, at most 5 * 100 ms. Running out of attempts does not
      // change the result.
      for (INT attempt = 0; attempt < 5; ++attempt) {
        INT parsed = 0, value = 0;
        m_pControllayer->CheckProgramParsingOK(index, &parsed, &value);
        if (parsed) break;
        Sleep(100);
      }
    }
  }
  // Keeps the sound off a little longer after the change. There is no wait if the mute was not set
  // here, and ChangeAction passes settle as 0 to skip it.
  if (settle && weMuted) {
    if (IsDigitalSource(source)) {
      if (windowState == kWindowPreview) Sleep(500);
      if (windowState == kWindowTimeShift) Sleep(800);
    } else {
      CardInfo card;
      GetCardInfo(index, &card, true);
      if (windowState == kWindowPreview && card.GetIdentCode() == 158) Sleep(600);
      if (windowState == kWindowTimeShift) Sleep(800);
    }
  }
  // Also reached when the channel change failed, so the mute set above does not outlive the call.
  if (weMuted) pip ? m_pControllayer->SetPIPMute(index, 0) : m_pControllayer->SetMute(index, 0);
  if (pausedTimeShift) ChangeAction(index, kActionPaused);
  return result;
}

BOOL CVylControl::SetInSource(INT index, INT type, const CommParams& params, INT number) {
  if (!Valid(index)) return 0;
  const INT state = m_pControllayer->GetCurrentStateID(index);
  // The input is changed on a blank device, except during playback, which goes on. If the layer
  // then refuses the input, the device stays blank and the record keeps its old source.
  if (state != kStateBlank && state != kStatePlayBack) m_pControllayer->ChangeState2(index, kStateBlank);
  const BOOL result = m_pControllayer->SetInSource(index, type, number);
  if (!result) return 0;
  INT multi = 0;
  if (m_pControllayer->IsMultiDtvSystem(index, &multi) && multi == 1) {
    INT bit = 0;
    switch (type) {
      case kInputDVBT: bit = 16; break;
      case kInputDVBS: bit = 32; break;
      case kInputDVBC: bit = 64; break;
      case kInputATSC: bit = 128; break;
      case kInputDMBTH: bit = 1 << 24; break;
      default: break;
    }
    INT current = 0, supported = 0;
    // The system is switched only if it differs and the device supports it. For DVB-S the bit is
    // 32: with 16 current and 48 supported, 48 & 32 is non-zero and 32 is set. Other input types
    // leave bit at 0 and skip this.
    if (bit && m_pControllayer->GetDtvSystem(index, &current) && current != bit &&
        m_pControllayer->GetSupportDtvSystem(index, &supported) && (supported & bit))
      m_pControllayer->SetDtvSystem(index, bit);
  }
  CDeviceStateInfo& record = Record(index);
  // The record's country, and for analog TV its tuner format, are sent again for the newly chosen
  // input.
  m_pControllayer->SetCountry(index, record.m_nCountryCode);
  if (type == kInputAnalogTV) m_pControllayer->SetTunerTVFormat(index, record.m_nTunerTVFormat);
  record.m_CommParams = params;
  record.m_nInputSource = type;
  for (int i = 0; i < 5; ++i) record.m_anInitialColorValues[i] = params.m_anColorValues[static_cast<size_t>(i)];
  return result;
}

BOOL CVylControl::SetCountry(INT index, INT country, INT defaultAudio, INT tunerFormat) {
  if (!Valid(index)) return 0;
  // Both halves of a combo remember the values, even if the layer refuses the country below, while
  // the layer is told for this index alone. A missing pair is -1 and is skipped.
  for (INT i : {index, GetComboPairIndex(index)}) {
    if (i < 0) continue;
    Record(i).m_nCountryCode = country;
    Record(i).m_nDefaultAudio = defaultAudio;
    Record(i).m_nTunerTVFormat = tunerFormat;
  }
  const BOOL result = m_pControllayer->SetCountry(index, country);
  if (result == 1 && IsAnalogTVSource(Record(index).m_nInputSource)) SetInChannel(index, tunerFormat);
  return result;
}

BOOL CVylControl::SetInChannel(INT index, INT tunerFormat) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->SetTunerTVFormat(index, tunerFormat);
  if (result != 1) return result;
  const LONG frequency = Record(index).m_pCurrentProgram->GetFrequency(FALSE);
  // Tunes the current program again under the new format. A frequency of 0 means that there is
  // nothing to tune, and the format's result stands.
  return frequency ? m_pControllayer->SetInChannelFrequency(index, frequency) : result;
}

BOOL CVylControl::SetAspectRatioMode(INT index, INT mode) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->SetAspectRatioMode(index, mode);
  // Stored only once accepted, because StartState sends these parameters again at the next start.
  if (result == 1) Record(index).m_CommParams.m_nAspectRatioMode = mode;
  return result;
}

BOOL CVylControl::SetOverScanSize(INT index, INT size) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->SetOverScanSize(index, size);
  if (result == 1) Record(index).m_CommParams.m_nOverscanSize = size;
  return result;
}

BOOL CVylControl::SetColorControlValues(INT index, INT property, INT value, INT flags) {
  if (!Valid(index)) return 0;
  const BOOL result = m_pControllayer->SetColorControlValues(index, property, value, flags);
  // The record has room for properties 0 to 4; any other number goes to the layer but is not
  // stored.
  if (result == 1 && property >= 0 && property < 5)
    Record(index).m_CommParams.m_anColorValues[static_cast<size_t>(property)] = value;
  return result;
}

// Forwarders with a rule of their own.

BOOL CVylControl::GetCurrentChannel(INT index, INT* channel) {
  // A channel outside 1 to 199 counts as none, and *channel is then left untouched.
  INT value = 0;
  if (!m_pControllayer->GetCurrentChannel(index, &value) || value < 1 || value > 199) return 0;
  *channel = value;
  return 1;
}

BOOL CVylControl::GetTunerInputType(INT index, INT* type, INT tuner) {
  // Starts at a value that neither case accepts, so a read that fills in nothing ends in 0. The
  // layer's 1 and 0 become 1 and 2 here, and SetTunerInputType maps them back.
  INT value = -1;
  m_pControllayer->GetTunerInputType(index, tuner, &value);
  if (value == 1) *type = 1;
  else if (value == 0) *type = 2;
  else return 0;
  return 1;
}

BOOL CVylControl::SetTunerInputType(INT index, INT type, INT tuner) {
  if (type != 1 && type != 2) return 0;
  return m_pControllayer->SetTunerInputType(index, tuner, type == 1 ? 1 : 0);
}

BOOL CVylControl::GetColorKey(INT index, DWORD* key) {
  return Valid(index) ? m_pControllayer->GetColorKey(index, key) : 0;
}

BOOL CVylControl::SuspendDevice() {
  for (INT i = 0; i < GetDeviceCount(); ++i) m_pControllayer->SuspendDevice(i);
  return 1;
}

BOOL CVylControl::ResumeDevice() {
  for (INT i = 0; i < GetDeviceCount(); ++i) m_pControllayer->ResumeDevice(i);
  return 1;
}

// Toggles the captions and tells what it did: -1 not supported, 1 switched off, 0 switched on. If
// the current setting cannot be read it is taken as off, so captions are switched on.
INT CVylControl::ClosedCaptionSwitch(INT index) {
  INT supported = 0, enabled = 0;
  if (!m_pControllayer->IsSupportClosedCaption(index, &supported) || !supported) return -1;
  if (m_pControllayer->IsClosedCaptionEnable(index, &enabled) && enabled) {
    m_pControllayer->EnableClosedCaption(index, 0);
    return 1;
  }
  m_pControllayer->EnableClosedCaption(index, 1);
  return 0;
}

// Chooses between captions and DVB subtitles by input source. Captions give ClosedCaptionSwitch's
// codes, and -2 means a video format without them. For DVB subtitles already on, 1 means switched
// off and page + 2 names the page now shown.
INT CVylControl::RestoreSubtitleState(INT index, INT page) {
  if (!Valid(index)) return -1;
  CDeviceStateInfo& record = Record(index);
  const INT source = record.m_nInputSource;
  if (IsAnalogTVSource(source) || IsExternalSource(source)) {
    if (record.m_CommParams.m_bIs525Line == 1) return ClosedCaptionSwitch(index);
    INT format = 0;
    // The format comes from the stored program for analog TV and from the decoder for external
    // inputs; an unreadable one counts as 0 and ends in -2.
    if (IsAnalogTVSource(source)) format = record.m_pCurrentProgram->videostandard;
    else if (!m_pControllayer->GetDecoderTVFormat(index, &format)) format = 0;
    return format == 512 ? ClosedCaptionSwitch(index) : -2;
  }
  if (!IsDigitalSource(source)) return -1;
  if (source == kInputATSC) return ClosedCaptionSwitch(index);
  INT supported = 0;
  if (!m_pControllayer->IsDVBSubtitleSupported(index, &supported) || !supported) return -1;
  INT enabled = 0, count = 0;
  // A page count of 0 is treated like a count that could not be read.
  const bool countRead = m_pControllayer->GetDVBSubtitlePageCount(index, &count) && count > 0;
  if (m_pControllayer->IsDVBSubtitleEnable(index, &enabled) && enabled) {
    if (!countRead) {
      m_pControllayer->EnableDVBSubtitle(index, 0);
      return 1;
    }
    INT current = 0;
    m_pControllayer->GetDVBSubtitleCurrentPage(index, &current);
    // A page of 0 or more asks for that page: page 0 gives 2, and one past the end gives -1 with
    // nothing changed. A negative page steps on to the next one.
    if (page >= 0) {
      if (page >= count) return -1;
      m_pControllayer->SetDVBSubtitlePage(index, page);
      return page + 2;
    }
    // Stepping past the last page switches subtitles off. With 3 pages, current 0 moves to page 1
    // and returns 3, and current 2 switches off and returns 1.
    if (current + 1 == count) {
      m_pControllayer->EnableDVBSubtitle(index, 0);
      return 1;
    }
    m_pControllayer->SetDVBSubtitlePage(index, current + 1);
    return current + 3;
  }
  // With subtitles off and no page to show, nothing is changed and the answer is the code for off.
  if (!countRead) return 1;
  m_pControllayer->EnableDVBSubtitle(index, 1);
  m_pControllayer->SetDVBSubtitlePage(index, page);
  return page;
}

}  // namespace KORVAN::CONTROL
