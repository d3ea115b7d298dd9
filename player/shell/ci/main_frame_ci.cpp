// The main window's common interface: the three start-up paths (the two-slot model, the plain
// interface polled by timer 77, the extended interface with its CI thread), the CAM menu box, the
// CI messages and the stop. Every device callback only copies its data and posts it; boxes,
// texts and retunes run here, on the window's thread.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/com/com.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/checked_format.h"
#include "player/shell/ci/ci_callback_registry.h"
#include "player/shell/ci/frame_ci_state.h"
#include "player/shell/ci/vyl_ci_device_port.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/sources/frame_player.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video_wnd.h"
#include "player/shell/zelk_vyl_app.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

constexpr const char16_t* kCaption = u"Corvexa TV Player";
constexpr UINT kCiBoxId = 3031;

// The range includes both ends. The start-up paths test it before they ask for the card's data, so
// an input type such as 4 or 11 ends the start without a call to the device.
bool IsDigital(int inputType) { return inputType >= 5 && inputType <= 10; }

// Walks the direct children through their sibling chain and only marks them invalid; the painting
// itself comes with their next paint messages.
void RepaintChildren(HWND parent) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
    ::InvalidateRect(child, nullptr, TRUE);
}

// The device's thread: copy the data and post it, nothing else. A post to a gone window frees
// the copy.
LONG HookExtended(HWND window, uint32_t session, CiDeviceEvent::Kind kind, size_t bytes) {
  // Everything is captured by value and nothing of the frame is touched, because this body runs on
  // the device's thread. The caller must pass a byte count no larger than the record that this
  // kind of callback delivers.
  return CiCallbackRegistry::Instance().Add([=](const void* data) {
    if (data == nullptr) return;
    auto event = std::make_unique<CiDeviceEvent>();
    // For an extended event the model field holds the session number, which OnCiExtendedEvent
    // compares with the current one.
    event->model = session;
    event->kind = kind;
    const auto* begin = static_cast<const BYTE*>(data);
    event->bytes.assign(begin, begin + bytes);
    // Ownership moves into the message only once the post has succeeded. From then on
    // HandleCiMessage frees the event, or ReleaseCi does if it is still queued.
    if (::PostMessageW(window, WM_CI_EXTENDED_EVENT, 0, reinterpret_cast<LPARAM>(event.get()))) event.release();
  });
}

}  // namespace

// The two plain functions the extended interface is given; the user value is a registry token.
void CiStatusThunk(void* data, LONG token) {
  // A token of 0 means that nothing is registered; it is also the value UnhookExtendedCallbacks
  // passes along with the null callback.
  if (token != 0) CiCallbackRegistry::Instance().Call(token, data);
}
void CiMmiThunk(void* data, LONG token) {
  if (token != 0) CiCallbackRegistry::Instance().Call(token, data);
}

void SnakeDisplayToMmiRecord(const SnakeCaDisplayRecord& display, SnakeCaMmiRecord* record) {
  // Cleared first, so that choices a shorter menu doesn't fill read as empty texts and not as the
  // previous menu's.
  std::memset(record, 0, sizeof *record);
  // An enquiry arrives as 5 and leaves as 1, while other kinds pass unchanged. A menu of kind 2
  // with 3 lines thus gives kind 2, choice count 3 and its choices in texts 3 to 5.
  record->kind = display.kind == 5 ? 1 : display.kind;
  // The line count can be as high as 255, which the card test sees for a plain text display, so
  // the cap is what bounds the copy loop below.
  record->choiceCount = std::min<INT>(display.lineCount, kMaxCamChoices);
  record->expectedLength = display.answerLength;
  // Each copy takes the length of its source array, so a text in the target record must be at
  // least as long as the display's field.
  std::memcpy(record->texts[0], display.title, sizeof display.title);
  std::memcpy(record->texts[1], display.subtitle, sizeof display.subtitle);
  std::memcpy(record->texts[2], display.bottom, sizeof display.bottom);
  for (int i = 0; i < record->choiceCount; ++i) std::memcpy(record->texts[3 + i], display.lines[i], sizeof display.lines[i]);
}

// Both records are made at once and live as long as the state, which lets the timer tick and
// GetSnakeCaRecord dereference them without a null test.
FrameCiState::FrameCiState(CMainFrame& frame)
    : display(std::make_unique<SnakeCaDisplayRecord>()), snake(std::make_unique<SnakeCaMmiRecord>()), camFrame(frame) {}

// The CI thread is not waited for here. It reads this object's flags and wake event, so
// StopCiThread must have run before the state goes.
FrameCiState::~FrameCiState() {
  // The frame ends CI before the device wrapper goes (ReleaseCi); this only lets go of what is left.
  if (statusToken != 0) CiCallbackRegistry::Instance().Remove(statusToken);
  if (mmiToken != 0) CiCallbackRegistry::Instance().Remove(mmiToken);
  if (wake != nullptr) CloseHandle(wake);
}

CResHolder* FrameCamBoxFrame::GetResHolder() { return frame_.GetResHolder(); }
// True for the two-slot model as well as for the extended path, since asyncInit covers both; false
// while the plain interface is in use.
BOOL FrameCamBoxFrame::IsZelkCaInUse() { return frame_.Ci().asyncInit != 0 ? TRUE : FALSE; }
// Hands out a copy of the display last converted by OnCiProgressTick. The caller supplies the
// storage, which must not be null.
SnakeCaMmiRecord* FrameCamBoxFrame::GetSnakeCaRecord(SnakeCaMmiRecord* record) {
  *record = *frame_.Ci().snake;
  return record;
}
INT FrameCamBoxFrame::ZelkCaCloseMenu(INT device, BYTE slot) { return frame_.GetDeviceWrapper().ZelkCaCloseMenu(device, slot); }
INT FrameCamBoxFrame::ZelkCaSendSelectedChoice(INT device, BYTE slot, BYTE choice) {
  return frame_.GetDeviceWrapper().ZelkCaSendSelectedChoice(device, slot, choice);
}
INT FrameCamBoxFrame::ZelkCaSendCurrentAnswerText(INT device, BYTE slot, const char* text, BYTE length) {
  return frame_.GetDeviceWrapper().ZelkCaSendCurrentAnswerText(device, slot, text, length);
}
INT FrameCamBoxFrame::SnakeCaCloseMmi(INT device) { return frame_.GetDeviceWrapper().SnakeCaCloseMmi(device); }
INT FrameCamBoxFrame::SnakeCaSendSelectedChoice(INT device, BYTE choice) {
  return frame_.GetDeviceWrapper().SnakeCaSendSelectedChoice(device, choice);
}
INT FrameCamBoxFrame::SnakeCaSendCurrentAnswerText(INT device, const char* text, BYTE length) {
  return frame_.GetDeviceWrapper().SnakeCaSendCurrentAnswerText(device, text, length);
}

// Creates the state on first use, on the window's thread. Code that must not create it as a side
// effect, such as GetCiMenuBox, HandleCiMessage and ReleaseCi, tests ci_ directly instead.
FrameCiState& CMainFrame::Ci() {
  if (ci_ == nullptr) ci_ = std::make_shared<FrameCiState>(*this);
  return *ci_;
}

CCICABox* CMainFrame::GetCiMenuBox() const { return ci_ != nullptr ? ci_->box : nullptr; }

// The flag decides which branch the timer tick takes and whether StopCiCa does anything, so
// changing it redirects both.
void CMainFrame::SetCiStateFlag(const int* value) { Ci().asyncInit = *value; }

bool CFramePlayer::IsCamMenuOpen() { return frame_.GetCiMenuBox() != nullptr; }

CString CMainFrame::CiResourceText(int id) { return video_sources::ResourceText(resHolder_, id); }

// Picks the start-up path. Ident codes 162 and 607 get the two-slot model; other cards are offered
// the plain interface first and the extended one only when the plain start is refused. The result
// says little about success: 0 comes back only when a two-slot card's data can't be read or shows
// no CI slot, and every other way out gives 1, including the ones where nothing was started.
int CMainFrame::StartInitCICAEx() {
  DebugTrace(0, u"[Debug][%s] %s \n", u"CMainFrame::StartInitCICAEx", u"Entry");
  FrameCiState& ci = Ci();
  // Without a page linker the id is -1, which fails the page test below and ends the start.
  const int page = pageLinker_ != nullptr ? pageLinker_->GetActivePageId() : -1;
  if (ci.started != 0 || (page != 2 && page != 13)) return 1;
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (IsCurrentIdentCode(162) || IsCurrentIdentCode(607)) {
    if (video == nullptr || !IsDigital(video->GetInputSource())) return 1;
    const int device = video->GetDeviceNumber();
    KORVAN::DEVICE::CardInfo card;
    if (!vylControl_->GetCardInfo(device, &card, true) || !card.HasCISlot()) return 0;
    // A model from an earlier attempt is used again, so a call that follows an incomplete set-up
    // carries on with the same slots.
    if (ci.model == nullptr) {
      // The model works through this port by reference, so the port has to outlive it.
      // FrameCiState declares the port first, and members are destroyed in reverse order.
      ci.port = std::make_unique<VylCiDevicePort>(*vylControl_);
      CCicaModel::Host host;
      // The host functions capture this window, so the model must be gone before the window is;
      // StopCiCa and ReleaseCi both see to that.
      host.text = [this](int id) { return CiResourceText(id); };
      host.showMenu = [this](const CCicaModel::Slot& slot) { ShowCiSlotMenu(slot.device, slot.index, slot.mmi.data()); };
      host.showText = [this](const CString& text) {
        if (CVylPage* active = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr; active != nullptr)
          active->ShowChannelTextOsd(text);
      };
      ci.model = std::make_unique<CCicaModel>(m_hWnd, *ci.port, device, std::move(host));
    }
    // The slots' CAM standards: the third word of the device key's "CAM 0" and "CAM 1".
    INT slot1[3] = {}, slot2[3] = {};
    // If the configuration or the device key is absent, both arrays keep their zeros and
    // InitQ520Cica is given 0 for each slot's standard.
    if (CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(GetCurrentDeviceName()) : nullptr; key != nullptr) {
      configure_->GetCamSlot(key, 0, slot1);
      configure_->GetCamSlot(key, 1, slot2);
      configure_->CloseDeviceKey(key);
    }
    DebugTrace(0, u"[Debug][%s] %s \n", u"CCicaModel::InitialZelkCica", u"Entry");
    if (ci.model->InitQ520Cica(slot1[2], slot2[2])) {
      int present = 0, setUp = 0;
      ci.model->GetSlotCounts(&present, &setUp);
      // Only a complete set-up counts as started. With 2 slots present and 1 set up this stays 0,
      // so the next call tries again; with 2 and 2 it becomes 1 and later calls return early.
      ci.started = present == setUp ? 1 : 0;
      ci.asyncInit = 1;
    }
    return 1;
  }
  if (ci.moduleReady != 0 || video == nullptr) return 1;
  const int device = video->GetDeviceNumber();
  KORVAN::DEVICE::CardInfo card;
  // The order of the tests matters: the card is filled by GetCardInfo only after the cheaper tests
  // have passed, and HasCISlot then reads what that call filled in.
  if (!IsDigital(video->GetInputSource()) || ci.started != 0 || !vylControl_->GetCardInfo(device, &card, true) ||
      !card.HasCISlot())
    return 1;
  if (vylControl_->SnakeCaInit(device)) {
    // The text starts empty and the timer is set before the box opens, so the ticks that write the
    // percentage don't depend on when ShowMessageBox returns.
    ci.started = 1;
    ci.text.Empty();
    ci.progressTimer = static_cast<int>(SetTimer(kCiProgressTimer, 1000));
    ShowMessageBox(ci.text, CString(kCaption), 0, 0, 0);
  } else if (ci.asyncInit == 0) {
    // Each attempt starts unfailed: a failure once must not end every later thread at once.
    ci.initFailed = 0;
    // The thread comes before ZelkCaInit because it registers the status callback, and the module
    // begins to report as soon as it is started.
    if (!StartCiThread(device)) return 1;
    if (vylControl_->ZelkCaInit(device)) {
      ci.asyncInit = 1;
      ci.progressTimer = static_cast<int>(SetTimer(kCiProgressTimer, 1000));
      if (messageBox_ == nullptr) ShowMessageBox(CString(), CString(kCaption), 0, 0, 0);
      if (ci.progressTimer != 0) {
        KillTimer(kCiProgressTimer);
        ci.progressTimer = 0;
      }
    } else {
      // Either this flag or the one StopCiThread sets ends the thread's loop; StopCiThread then
      // also waits for the thread, so the hooks are removed with no thread left that could
      // register them again.
      ci.initFailed = 1;
      StopCiThread();
      UnhookExtendedCallbacks();  // the failed attempt leaves no callback registered
    }
  }
  return 1;
}

// Replaces whatever an earlier attempt left, hooks the status events under a new session number
// and runs the registering thread. True means that the thread was started; whether the device
// accepted the callback is held in threadResult, where -1 stands for no answer yet.
bool CMainFrame::StartCiThread(int device) {
  FrameCiState& ci = Ci();
  StopCiThread();
  UnhookExtendedCallbacks();
  // Raised before the hook is made, so the hook's copies carry the new number. An event still
  // queued from session 3 is dropped once this has made it 4.
  ++ci.session;
  // Token and device must both be set before the thread is resumed, since RegisterCiStatusCallback
  // reads them there.
  ci.statusToken = HookExtended(m_hWnd, ci.session, CiDeviceEvent::kStatus, kCaStatusSize);
  ci.statusDevice = device;
  ci.stopThread = false;
  ci.threadResult = -1;
  // A manual-reset event, kept from one start to the next. It stays signalled after a stop, so
  // without the reset below the new thread's waits would return at once.
  if (ci.wake == nullptr) ci.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(ci.wake);
  // Created suspended so that the handle is stored in the state before the thread can run.
  ci.thread = CreateThread(nullptr, 0, &CMainFrame::CiInitThreadProc, this, CREATE_SUSPENDED, nullptr);
  if (ci.thread == nullptr) {
    UnhookExtendedCallbacks();
    return false;
  }
  // The wait that follows lasts at most 500 times 10 ms, that is 5 seconds, and ends as soon as
  // threadResult is no longer -1. The window's thread handles no messages meanwhile.
  ResumeThread(ci.thread);
  // The module reports from its first second: its status callback is in place before it starts.
  for (int i = 0; i < 500 && ci.threadResult == -1 && !ci.stopThread; ++i) ::Sleep(10);
  return true;
}

// Runs on its own thread, inside COM's multithreaded apartment, from the registration until the
// module is ready or the start is given up. It touches only the atomic flags and the fields set
// before it was resumed.
DWORD CMainFrame::CiInitThreadProc(void* parameter) {
  auto* frame = static_cast<CMainFrame*>(parameter);
  if (frame == nullptr) return 0;
  // Read directly and not through Ci(), which could create the state on the wrong thread.
  // StartCiThread has made it by now.
  FrameCiState& ci = *frame->ci_;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    // Any value but -1 releases StartCiThread, which would otherwise sit out its full 5 seconds.
    ci.threadResult = 0;
    return static_cast<DWORD>(-1);
  }
  ci.threadResult = frame->RegisterCiStatusCallback() ? 1 : 0;
  // Until the module is ready, a failed start or a stop; the stop wakes the wait at once.
  while (ci.moduleReady == 0 && ci.initFailed == 0 && !ci.stopThread) WaitForSingleObject(ci.wake, 1000);
  CoUninitialize();
  return 0;
}

int CMainFrame::RegisterCiStatusCallback() {
  FrameCiState& ci = *ci_;
  return vylControl_->ZelkCaSetStatusCallback(ci.statusDevice, &CiStatusThunk, ci.statusToken);
}

// A zero timeout only asks for the thread's state. A thread that has ended but whose handle is
// still open counts as not running.
bool CMainFrame::IsCiThreadRunning() {
  const FrameCiState& ci = Ci();
  return ci.thread != nullptr && WaitForSingleObject(ci.thread, 0) != WAIT_OBJECT_0;
}

// Does nothing without a thread. Otherwise it blocks the window's thread until the CI thread has
// ended, so that thread must never send this window a message and wait for the reply.
void CMainFrame::StopCiThread() {
  FrameCiState& ci = Ci();
  if (ci.thread == nullptr) return;
  // The flag is set before the event, so the thread finds it when it wakes and checks its loop
  // condition again.
  ci.stopThread = true;
  SetEvent(ci.wake);
  WaitForSingleObject(ci.thread, INFINITE);
  CloseHandle(ci.thread);
  ci.thread = nullptr;
}

void CMainFrame::UnhookExtendedCallbacks() {
  FrameCiState& ci = Ci();
  // Null at the device first, then the calls in flight drained: nothing reaches the frame after.
  if (ci.statusToken != 0) {
    // The wrapper is tested too, so the registry entry is still removed when the device layer has
    // already gone.
    if (ci.statusDevice >= 0 && vylControl_) vylControl_->ZelkCaSetStatusCallback(ci.statusDevice, nullptr, 0);
    CiCallbackRegistry::Instance().Remove(ci.statusToken);
    ci.statusToken = 0;
  }
  if (ci.mmiToken != 0) {
    if (ci.mmiDevice >= 0 && vylControl_) vylControl_->ZelkCaSetMmiDataCallback(ci.mmiDevice, nullptr, 0);
    CiCallbackRegistry::Instance().Remove(ci.mmiToken);
    ci.mmiToken = 0;
  }
  ci.statusDevice = ci.mmiDevice = -1;
}

void CMainFrame::OnCiExtendedEvent(std::unique_ptr<CiDeviceEvent> event) {
  FrameCiState& ci = Ci();
  // The empty test protects the handlers below, which read the first byte without looking at the
  // length.
  if (event == nullptr || event->model != ci.session || event->bytes.empty()) return;  // a stopped start-up's
  if (event->kind == CiDeviceEvent::kStatus) {
    OnCiStatus(event->bytes);
    return;
  }
  // OnCiMmiData: the record is kept here, so the message carries no address into the device.
  if (ci.mmi == nullptr) ci.mmi = std::make_unique<std::array<BYTE, kMmiRecordSize>>();
  std::copy_n(event->bytes.begin(), std::min(event->bytes.size(), kMmiRecordSize), ci.mmi->begin());
  // The message carries only the kind, the record's first byte. OnCiMmiEvent reads the rest from
  // ci.mmi when it runs, and that buffer holds just the latest record.
  PostMessage(WM_CI_MMI_EVENT, (*ci.mmi)[0], 0);
}

// Turns a status record into the progress text, with byte 0 as its kind; the data must not be
// empty. Kind 3 also hooks the menu data, marks the module ready and tunes the programme again. An
// unknown kind is logged and leaves the text empty.
void CMainFrame::OnCiStatus(const std::vector<BYTE>& data) {
  FrameCiState& ci = Ci();
  ci.text.Empty();
  const int kind = data[0];
  DebugTrace(0, u"[Debug][%s] CI status msg = %d\n", u"CMainFrame::OnCiStatus", kind);
  CVideoWnd* video = GetCurrentVideoWndObject();
  switch (kind) {
    case 0:
      ci.text = CiResourceText(598);
      if (ci.forSchedule != 0) {
        ci.forSchedule = 0;
        if (ci.asyncInit != 0) StopCiThread();  // ends by its flags, not killed
      }
      break;
    case 1:
      ci.text = CiResourceText(599);
      if (messageBox_ == nullptr) ShowMessageBox(ci.text, CString(kCaption), 0, 0, 0);
      break;
    case 2: {
      // The name starts at byte 2 and is cut at the smaller of the name limit and what is left: a
      // 52-byte record leaves 50 bytes. A record of 2 bytes or fewer gives an empty name and
      // avoids a negative difference.
      const CString name =
          data.size() > 2 ? CiText8(data.data() + 2, std::min(kCaModuleNameMax, data.size() - 2)) : CString();
      const CString format = CiResourceText(600);
      ci.text = CString(FormatResourceText(600, std::u16string(format.GetString()), u"%s", u"s", name.GetString()).c_str());
      break;
    }
    case 3:
      ci.text = CiResourceText(601);
      // Hooked once for each start: a second ready status finds the token set and leaves the
      // registration alone.
      if (video != nullptr && ci.mmiToken == 0) {
        ci.mmiToken = HookExtended(m_hWnd, ci.session, CiDeviceEvent::kMmi, kMmiRecordSize);
        ci.mmiDevice = video->GetDeviceNumber();
        vylControl_->ZelkCaSetMmiDataCallback(ci.mmiDevice, &CiMmiThunk, ci.mmiToken);
      }
      // Set before the event, so the CI thread sees it on waking and leaves its loop. It also
      // makes StartInitCICAEx return early from now on.
      ci.moduleReady = 1;
      if (ci.wake != nullptr) SetEvent(ci.wake);
      break;
    default:
      DebugTrace(0, u"[Error][%s] %s %d\n", u"CMainFrame::OnCiStatus", u"Get Unknow MsgId", kind);
      break;
  }
  bool waited = false;
  if (messageBox_ != nullptr) {
    ci.dots = 0;
    messageBox_->SetText(ci.text);
    messageBox_->Invalidate(TRUE);
    if (ci.moduleReady != 0) {
      ::Sleep(1000);  // the module settles before the box goes and the programme is tuned again
      waited = true;
      PostMessage(WM_CONTROL_NOTIFY, 3024, 0);
    }
  }
  // The settling second is spent once. With a box open it has passed above and the retune doesn't
  // wait; without a box the retune sleeps for it.
  if (kind == 3) RetuneCurrentProgram(!waited, true);
}

// Tunes the current programme again on the same device. The channel uid and the refresh message
// follow only if the device accepts the programme.
void CMainFrame::RetuneCurrentProgram(bool wait, bool refresh) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr || video->programList == nullptr) return;
  BaseProgramInfo* program = nullptr;
  try {
    // Find can report an unusable list or uid by throwing, which is treated like a programme that
    // isn't there.
    program = video->programList->Find(static_cast<LONG>(video->currentUid), showScrambled_);
  } catch (const std::invalid_argument&) {
    return;
  }
  // The ways out for a missing programme come before the sleep, so the window's thread isn't held
  // up when there is nothing to tune.
  if (program == nullptr) return;
  if (wait) ::Sleep(1000);
  const INT device = video->GetDeviceNumber();
  const INT state = video->GetState();
  if (vylControl_->SetProgram(device, *program, 1, state, 0)) {
    const int uid = static_cast<int>(program->uid);
    SetCurrentChannelUid(&uid);
    if (refresh) PostMessage(WM_REFRESH_STATUS, 0, 0);
  }
}

// Ends the two-slot model or the extended path and clears the flags, so that StartInitCICAEx can
// run again. The plain interface is not its concern: asyncInit is 0 there and it returns at once.
void CMainFrame::StopCiCa() {
  FrameCiState& ci = Ci();
  if (ci.asyncInit == 0) return;
  ci.asyncInit = 0;
  ci.started = 0;
  ci.moduleReady = 0;
  // The extended path's thread would wait for a ready module for ever, and its callbacks name
  // this window: both go with the start-up.
  StopCiThread();
  UnhookExtendedCallbacks();
  // Events the removed hooks had already posted still carry the old number, so they are dropped
  // when they are handled.
  ++ci.session;
  if (ci.model != nullptr) {
    DebugTrace(0, u"[Debug][%s] %s \n", u"CCicaModel::UninitialZelkcica", u"Entry");
    ci.model->UninitQ520Cica();
    ci.model.reset();
  }
}

// The flag-driven stop covers the model and the extended path; otherwise the timer ends and a
// plain interface that was started is closed on the current device.
void CMainFrame::StopCiOnClose() {
  FrameCiState& ci = Ci();
  if (ci.asyncInit != 0) {
    StopCiCa();
    return;
  }
  if (ci.progressTimer != 0 || m_hWnd != nullptr) KillTimer(kCiProgressTimer);
  ci.progressTimer = 0;
  if (ci.started != 0) vylControl_->SnakeCaClose(GetCurrentDeviceId());
}

// Has to run while the device wrapper and the window handle still exist: the hooks are cleared at
// the device and the queue is emptied by handle. The state object itself stays.
void CMainFrame::ReleaseCi() {
  if (ci_ == nullptr) return;
  StopCiThread();
  UnhookExtendedCallbacks();
  ci_->model.reset();  // clears its slots' callbacks and drains them first
  // Events posted before the hooks went and not handled yet own their copies.
  MSG msg;
  // In these three messages the lParam owns a CiDeviceEvent. The other CI messages carry plain
  // numbers and leave nothing to free.
  for (UINT message : {WM_CI_DEVICE_EVENT, WM_CI_EXTENDED_EVENT, WM_CI_SLOT_MENU}) {
    // The same message number as both filter ends picks out one kind, and PM_REMOVE takes each off
    // the queue, so no event is deleted twice.
    while (m_hWnd != nullptr && ::PeekMessageW(&msg, m_hWnd, message, message, PM_REMOVE))
      delete reinterpret_cast<CiDeviceEvent*>(msg.lParam);
  }
}

// An open box gets the new record; otherwise the record is queued to open one. The caller must
// pass a full record, because both ways copy a fixed number of bytes.
void CMainFrame::ShowCiSlotMenu(int device, int slot, const BYTE* record) {
  FrameCiState& ci = Ci();
  if (ci.box != nullptr) {
    auto copy = std::make_unique<ZelkCaMmiRecord>();
    std::memcpy(copy.get(), record, sizeof *copy);
    ci.box->PostZelkRecord(*copy);
    return;
  }
  // Opened from the queue, as the worker thread did: the modal loop must not run inside the
  // model's handler, which a stop during the loop would free under it.
  auto event = std::make_unique<CiDeviceEvent>();
  // In this message the model field carries the device number, not a session; HandleCiMessage
  // reads it back as such.
  event->model = static_cast<uint32_t>(device);
  event->slot = slot;
  event->kind = CiDeviceEvent::kMmi;
  event->bytes.assign(record, record + kMmiRecordSize);
  if (PostMessage(WM_CI_SLOT_MENU, 0, reinterpret_cast<LPARAM>(event.get()))) event.release();
}

int CMainFrame::RunCiSlotMenuBox(int device, int slot, int*, const BYTE* record) {
  if (record == nullptr) return -1;
  // A copy: the model and its slot record may go while the box is open.
  auto copy = std::make_unique<ZelkCaMmiRecord>();
  std::memcpy(copy.get(), record, sizeof *copy);
  // The slot's own index, so that a choice in slot 2's menu reaches slot 2.
  return RunCiBox(device, slot, copy.get(), 100);
}

// A null record is allowed and is passed on as null. The plain path calls it that way after it has
// filled ci.snake, which the box can read through GetSnakeCaRecord.
int CMainFrame::RunCiMenuBox(const BYTE* record, int, int, int) {
  std::unique_ptr<ZelkCaMmiRecord> copy;
  if (record != nullptr) {
    copy = std::make_unique<ZelkCaMmiRecord>();
    std::memcpy(copy.get(), record, sizeof *copy);
  }
  // Made for the current device, so that the user's choices reach its module.
  return RunCiBox(GetCurrentDeviceId(), 0, copy.get(), 200);
}

// Runs the menu box in its own message loop and returns when it closes: 0 if a box is already
// open, -1 if it can't be created, else the loop's result. Messages and timer ticks go on being
// handled meanwhile, so the CI state can change under a caller that holds on to it.
int CMainFrame::RunCiBox(int device, int slot, const ZelkCaMmiRecord* record, DWORD animateMs) {
  FrameCiState& ci = Ci();
  if (ci.box != nullptr) return 0;
  const INT boxDevice = device, boxSlot = slot;
  CCICABox box(&boxDevice, &boxSlot, &ci.camFrame);
  RECT frame{};
  GetWindowRect(&frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // A quarter is cut from each side: a window from 0,0 to 1600,1200 gives a box from 400,300 to
  // 1200,900.
  const RECT rect{frame.left + width / 4, frame.top + height / 4, frame.right - width / 4, frame.bottom - height / 4};
  box.SetDesignSize(640, 512);
  if (language_ == 1025) box.rightToLeft = TRUE;
  const HWND focus = ::GetFocus();
  if (!box.Create(record, WS_POPUP | WS_VISIBLE, rect, this, kCiBoxId)) return -1;
  // The box is a local object, so this pointer is valid only until it is cleared after the loop.
  ci.box = &box;
  // The earlier value is put back at the end, so a box opened from inside another one doesn't mark
  // the outer one as closed.
  const bool wasModal = modalBoxOpen_;
  modalBoxOpen_ = true;
  // The box was created visible; AnimateWindow can only play its opening on a hidden window.
  box.ShowWindow(SW_HIDE);
  ::AnimateWindow(box.m_hWnd, animateMs, AW_ACTIVATE | AW_CENTER);
  Invalidate(TRUE);
  UpdateWindow();
  box.SetFocus();
  RepaintChildren(m_hWnd);
  // The tick that opened the box has stopped the timer, so it is started again here to keep the
  // plain interface polled inside the loop.
  ci.progressTimer = static_cast<int>(SetTimer(kCiProgressTimer, 1000));
  const int result = RunBoxLoop();
  KillTimer(kCiProgressTimer);
  // The tick that opened the box finds 0 here when it resumes, and so starts the timer again
  // itself.
  ci.progressTimer = 0;
  box.DestroyWindow();
  ci.box = nullptr;
  modalBoxOpen_ = wasModal;
  if (closeAfterBox_ && !modalBoxOpen_) {  // a close came while the box was open: it goes on now
    closeAfterBox_ = false;
    PostMessage(WM_CLOSE, kCloseUnasked, 0);
  }
  RepaintChildren(m_hWnd);
  Invalidate(TRUE);
  UpdateWindow();
  if (focus != nullptr && ::IsWindow(focus)) ::SetFocus(focus);
  else ::SetFocus(m_hWnd);
  return result;
}

void CMainFrame::OnCiMmiEvent(WPARAM kind) {
  FrameCiState& ci = Ci();
  switch (kind) {
    // These kinds belong in the menu box. The first one opens it and stays in its loop; later ones
    // reach this function from inside that loop and only pass their record to the open box.
    case 2:
    case 3:
    case 5:
      if (ci.box != nullptr) {
        if (ci.mmi != nullptr) {
          auto record = std::make_unique<ZelkCaMmiRecord>();
          std::memcpy(record.get(), ci.mmi->data(), sizeof *record);
          ci.box->PostZelkRecord(*record);
        }
      } else {
        RunCiMenuBox(ci.mmi != nullptr ? ci.mmi->data() : nullptr, 0, 0, 0);
      }
      break;
    case 4:
      if (ci.mmi == nullptr) break;
      if (CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr; page != nullptr)
        page->ShowChannelTextOsd(CiText8(ci.mmi->data() + kMmiTextOffset, kMmiTextMax));
      break;
    default:
      break;
  }
}

void CMainFrame::OnCiSlotText() {
  FrameCiState& ci = Ci();
  if (ci.model == nullptr) return;  // a stopped model's: the texts went with it
  CString text;
  INT slot1 = 0, slot2 = 0;
  const int device = GetCurrentDeviceId();
  if (ci.model != nullptr && vylControl_->GetCamSlotsExistence(device, &slot1, &slot2)) {
    // The texts are read from the model this window owns: the message carries no addresses.
    if (slot1 != 0 && slot2 != 0) {
      // With both slots ready the text reads "Slot1:ready", an empty line, then "Slot2:ready".
      text.Format(u"Slot1:%s\n\nSlot2:%s\n\n", ci.model->GetSlotText(0).GetString(), ci.model->GetSlotText(1).GetString());
    } else if (slot1 != 0) {
      text.Format(u"Slot1:%s\n", ci.model->GetSlotText(0).GetString());
    }
  }
  ci.text = text;
  if (messageBox_ != nullptr) {
    messageBox_->SetText(text);
    messageBox_->Invalidate(TRUE);
  } else {
    ShowMessageBox(text, CString(kCaption), 0, 0, 0);
  }
}

void CMainFrame::OnCiStatusMessage(LPARAM lParam) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  // The low word is the input type and the slot sits above it: 0x10007 is slot index 1 with input
  // type 7. The programme is tuned again only if the current window uses that input.
  if (video != nullptr && video->GetInputSource() == static_cast<int>(lParam & 0xFFFF))
    RetuneCurrentProgram(false, false);
}

// Each tick uses the timer once: it is stopped on entry and set again at the end, so the sleeps
// below can't pile up ticks. The extended path only animates dots; the plain path polls progress,
// fetches a waiting display and restarts a module that has dropped out. False comes back only from
// the plain poll.
bool CMainFrame::OnCiProgressTick() {
  FrameCiState& ci = Ci();
  KillTimer(kCiProgressTimer);
  ci.progressTimer = 0;
  if (ci.asyncInit != 0) {
    if (!IsCiThreadRunning() || messageBox_ == nullptr) return true;
    // Successive ticks show 0 to 5 dots; the sixth leaves the count at 6, which starts again from
    // 0 here.
    if (ci.dots > 5) ci.dots = 0;
    CString text = ci.text;
    for (int i = 0; i < ci.dots; ++i) text += u".";
    messageBox_->SetText(text);
    messageBox_->Invalidate(TRUE);
    ++ci.dots;
    ci.progressTimer = static_cast<int>(SetTimer(kCiProgressTimer, 1000));
    return true;
  }
  if (ci.started == 0) return true;
  const int device = GetCurrentDeviceId();
  ci.status = SnakeCaStatusRecord{};
  vylControl_->SnakeCaIoCtl(device, &ci.status);
  const int progress = ci.status.progress;
  if (messageBox_ != nullptr && ci.showPercent == 1) {
    ci.text.Format(u"Initializing CI...%d%%\r\n", progress);
    messageBox_->SetText(ci.text);
    messageBox_->Invalidate(TRUE);
  }
  // Presence alone isn't enough, since a card can report its module present with progress still at
  // 0.
  if (progress >= 100 && ci.status.modulePresent != 0) {
    ci.moduleReady = 1;
    ci.mmiStatus = SnakeCaMmiStatusRecord{};
    vylControl_->SnakeCaMmiCtl(device, &ci.mmiStatus);
    // A pending display is acknowledged before it is fetched. The acknowledgement clears the
    // pending mark, so the next tick doesn't show the same display again.
    if (ci.mmiStatus.pendingDisplay != 0) {
      vylControl_->SnakeCaSetDisplayAck(device);
      *ci.display = SnakeCaDisplayRecord{};
      vylControl_->SnakeCaDisplay(device, ci.display.get());
      SnakeDisplayToMmiRecord(*ci.display, ci.snake.get());
      if (ci.display->kind == 1 && ci.box == nullptr) {
        if (CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr; page != nullptr)
          page->ShowChannelTextOsd(CiText8(reinterpret_cast<const BYTE*>(ci.display->title), sizeof ci.display->title));
      }
      // A menu with 3 lines and an enquiry with 0 both go to the box. A text display reports 255
      // lines, so it stays out of it and appears only as on-screen text.
      if (ci.display->lineCount < 128) {
        if (ci.box != nullptr) {
          ci.box->RefreshFromSnakeRecord();
        } else {
          RunCiMenuBox(nullptr, 0, 0, 0);  // timer 77 polls on while the box is open
        }
      }
    }
    // The flag is cleared before the sleep and the retune, so later ticks skip this step.
    if (ci.retune == 1) {
      ci.retune = 0;
      ::Sleep(2000);
      RetuneCurrentProgram(false, false);
    }
    if (messageBox_ != nullptr && ci.showPercent == 1) {
      ci.showPercent = 0;
      ci.text = u"Initializing CI...100%";
      messageBox_->SetText(ci.text);
      messageBox_->Invalidate(TRUE);
      PostMessage(WM_CONTROL_NOTIFY, 3024, 0);
    }
  } else if (ci.moduleReady != 0) {
    // The module had been ready and no longer is, so the interface is closed and started afresh.
    // The started flag stays set, which keeps the ticks polling until the module is ready again.
    vylControl_->SnakeCaClose(device);
    vylControl_->SnakeCaInit(device);
    ci.moduleReady = 0;
  }
  if (ci.progressTimer == 0) ci.progressTimer = static_cast<int>(SetTimer(kCiProgressTimer, 1000));
  return false;
}

// The three messages that own an event return true; the rest return false even when they were
// handled here.
bool CMainFrame::HandleCiMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CI_DEVICE_EVENT: {
      // Taken over before any test, so the event is freed even if the state or the model has gone.
      std::unique_ptr<CiDeviceEvent> event(reinterpret_cast<CiDeviceEvent*>(lParam));
      if (ci_ != nullptr && ci_->model != nullptr) ci_->model->HandleDeviceEvent(std::move(event));
      return true;
    }
    case WM_CI_EXTENDED_EVENT:
      OnCiExtendedEvent(std::unique_ptr<CiDeviceEvent>(reinterpret_cast<CiDeviceEvent*>(lParam)));
      return true;
    case WM_CI_SLOT_MENU: {
      std::unique_ptr<CiDeviceEvent> event(reinterpret_cast<CiDeviceEvent*>(lParam));
      // Both ways below copy a whole record from these bytes, so a shorter one is dropped.
      if (event == nullptr || event->bytes.size() < kMmiRecordSize) return true;
      // A box may have opened between the post and now, in which case the record refreshes it.
      if (ci_ != nullptr && ci_->box != nullptr) {
        ShowCiSlotMenu(static_cast<int>(event->model), event->slot, event->bytes.data());  // refreshes it
      } else {
        int value = 0;
        RunCiSlotMenuBox(static_cast<int>(event->model), event->slot, &value, event->bytes.data());
      }
      return true;
    }
    case WM_CI_MMI_EVENT:
      OnCiMmiEvent(wParam);
      return false;
    case WM_CI_SLOT_TEXT:
      OnCiSlotText();
      return false;
    case WM_CI_STATUS:
      OnCiStatusMessage(lParam);
      return false;
    default:
      return false;
  }
}
