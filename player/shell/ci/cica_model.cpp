/*
 * Runs the CAM slots of a card: opens them at the device, and turns the device's callbacks into
 * slot texts, window messages, menus and text lines. Hook registers a handler that copies the
 * callback data into an event and posts it to the window; HandleDeviceEvent later picks the slot
 * and passes the event to OnStatus or OnMmi. A slot's MMI callback is registered only once a
 * status reports its module ready. Slots and texts have no lock, so they must be used from the
 * window's thread alone.
 */
#include "player/shell/ci/cica_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <cstdarg>

#include "platform/user/message.h"
#include "platform/win32/debug.h"
#include "platform/win32/format.h"
#include "platform/win32/utf.h"
#include "player/shell/checked_format.h"
#include "player/shell/ci/ci_callback_registry.h"
#include "player/shell/shell_messages.h"

namespace {

// Incremented before use, so the first model gets 1 and an event left at the default 0 does not
// match it.
std::atomic<uint32_t> g_serial{0};

// One debugger line of at most 259 characters, as the player's other traces.
void DebugTrace(int, const char16_t* format, ...) {
  WCHAR line[260];
  va_list args;
  va_start(args, format);
  FormatToBufferWV(line, 260, format, args);
  va_end(args);
  OutputDebugStringW(line);
}

void Entry(const char16_t* name) { DebugTrace(0, u"[Debug][%s] %s \n", name, u"Entry"); }

}  // namespace

// strnlen stops at `max`, so a field filled to its last byte needs no terminating zero.
CString CiText8(const BYTE* bytes, size_t max) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  const size_t length = strnlen(text, max);
  return CString(Utf8ToUtf16(std::string_view(text, length)).c_str());
}

int CamStandardInputType(int standard) {
  switch (standard) {
    case 1: return 5;
    case 2: return 8;
    case 3: return 6;
    case 4: return 7;
    default: return 0;
  }
}

CCicaModel::CCicaModel(HWND window, CiDevicePort& port, int device, Host host)
    : window_(window), port_(port), device_(device), host_(std::move(host)), serial_(++g_serial) {
  slot1Text_ = slot2Text_ = host_.text ? host_.text(598) : CString();
}

// Events already posted can outlive the model in the window's queue. They carry the serial, not a
// pointer to the model, so a later model can recognise and drop them.
CCicaModel::~CCicaModel() {
  for (auto& slot : slots_) Unhook(*slot);
  slots_.clear();
}

LONG CCicaModel::Hook(int index, CiDeviceEvent::Kind kind, size_t bytes) {
  // The device's thread: copy, post, nothing else. A post to a gone window frees the copy.
  const HWND window = window_;
  // Copied to a local so that the handler captures plain values and not `this`; it runs on a
  // device thread and must not touch the model.
  const uint32_t serial = serial_;
  return CiCallbackRegistry::Instance().Add([=](const void* data) {
    if (data == nullptr) return;
    auto event = std::make_unique<CiDeviceEvent>();
    event->model = serial;
    event->slot = index;
    event->kind = kind;
    const auto* begin = static_cast<const BYTE*>(data);
    // The callback gives no length, so the caller of Hook must pass a size the device really
    // delivers: 52 bytes for a status, 32776 for an MMI record.
    event->bytes.assign(begin, begin + bytes);
    if (PostMessageW(window, WM_CI_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(event.get()))) event.release();
  });
}

// The device is told to stop before Remove waits, so that no fresh calls arrive on the token.
// Zeroing the tokens makes a second Unhook do nothing.
void CCicaModel::Unhook(Slot& slot) {
  if (slot.statusToken != 0) {
    port_.ZelkCaSetStatusCallback(slot.device, nullptr, 0);
    CiCallbackRegistry::Instance().Remove(slot.statusToken);
    slot.statusToken = 0;
  }
  if (slot.mmiToken != 0) {
    port_.ZelkCaSetMmiDataCallback(slot.device, nullptr, 0);
    CiCallbackRegistry::Instance().Remove(slot.mmiToken);
    slot.mmiToken = 0;
  }
}

// The second test runs after the first InitSlot, so slot 2 is tried only when slot 1 is in the
// list. A repeated call tries again only what is still absent. The result 1 means slot 1 has a
// standard, not that either slot was opened.
int CCicaModel::InitQ520Cica(int standard1, int standard2) {
  Entry(u"CCicaModel::InitQ520Cica");
  if (standard1 == 0) return 0;
  if (slots_.empty()) InitSlot(0, standard1);
  if (slots_.size() == 1) InitSlot(1, standard2);
  return 1;
}

int CCicaModel::InitSlot(int index, int standard) {
  const char16_t* name = index == 0 ? u"CCicaModel::InitSlot1" : u"CCicaModel::InitSlot2";
  Entry(name);
  const int inputType = CamStandardInputType(standard);
  if (inputType == 0 || FindSlot(index) != nullptr) return 0;
  // Standard 3, for example, needs input type 6: a card that supports it serves the slot itself,
  // otherwise its combo partner does. The partner is not asked whether it supports the type.
  const int device = port_.IsInputTypeSupported(device_, inputType) ? device_ : port_.GetComboPairIndex(device_);
  auto slot = std::make_unique<Slot>();
  slot->device = device;
  slot->index = index;
  slot->inputType = inputType;
  DebugTrace(0, u"[Debug][%s] %s %d\n", name, u"Device = ", device);
  // The token has to exist before the device is given it, and the callback is set before
  // ZelkCaInit so that a status raised while opening already has a handler.
  slot->statusToken = Hook(index, CiDeviceEvent::kStatus, kCaStatusSize);
  if (!port_.ZelkCaSetStatusCallback(device, CiStatusCallback, slot->statusToken)) {
    DebugTrace(0, u"[Error][%s] Device %d failed\n", name, device);
    // The device refused the callback, so only the registry entry has to go.
    CiCallbackRegistry::Instance().Remove(slot->statusToken);
    return 0;
  }
  if (!port_.ZelkCaInit(device)) {
    Unhook(*slot);
    // Clearing this slot's callback cleared the device's one callback: slot 1 on the same device
    // gets its own back.
    if (Slot* first = FindSlot(0); first != nullptr && first->device == device && first->statusToken != 0)
      port_.ZelkCaSetStatusCallback(device, CiStatusCallback, first->statusToken);
    return 0;
  }
  slots_.push_back(std::move(slot));
  return 1;
}

// Slots stay in the list with their callbacks still registered; the destructor removes those. A
// failed first close does not stop the second, and an empty list gives 1.
int CCicaModel::UninitQ520Cica() {
  Entry(u"CCicaModel::UninitQ520Cica");
  int result = 1;
  if (!slots_.empty() && !port_.ZelkCaClose(slots_[0]->device)) {
    DebugTrace(0, u"[Error][%s] %s\n", u"CCicaModel::UninitQ520Cica", u"Uninit Q520 ActiveDevice failed");
    result = 0;
  }
  // Both slots on one device share its CA interface, which the first close has closed already.
  if (slots_.size() == 2 && slots_[1]->device != slots_[0]->device && !port_.ZelkCaClose(slots_[1]->device)) {
    DebugTrace(0, u"[Error][%s] %s\n", u"CCicaModel::UninitQ520Cica", u"Uninit Q520 ComboDevice failed");
    result = 0;
  }
  return result;
}

// `present` is written only when the device answers, so the caller must give it a value
// beforehand.
void CCicaModel::GetSlotCounts(int* present, int* setUp) {
  INT one = 0, two = 0;
  if (port_.GetCamSlotsExistence(device_, &one, &two)) *present = (one != 0 ? 1 : 0) + (two != 0 ? 1 : 0);
  *setUp = static_cast<int>(slots_.size());
}

bool CCicaModel::SlotsShareDevice() const { return slots_.size() == 2 && slots_[0]->device == slots_[1]->device; }

CCicaModel::Slot* CCicaModel::FindSlot(int index) {
  for (auto& slot : slots_)
    if (slot->index == index) return slot.get();
  return nullptr;
}

const CCicaModel::Slot* CCicaModel::GetSlot(int index) const {
  for (const auto& slot : slots_)
    if (slot->index == index) return slot.get();
  return nullptr;
}

int CCicaModel::GetSlot1Device() const {
  const Slot* slot = GetSlot(0);
  return slot != nullptr ? slot->device : -1;
}

int CCicaModel::GetSlot2Device() const {
  const Slot* slot = GetSlot(1);
  return slot != nullptr ? slot->device : -1;
}

// Example with both slots on one device: a status starting with bytes 3, 0 arrives on slot 2's
// token, but byte 1 sends it to the slot with index 0. MMI records stay with the slot whose token
// they came in on.
void CCicaModel::HandleDeviceEvent(std::unique_ptr<CiDeviceEvent> event) {
  if (event == nullptr || event->model != serial_) return;  // another model's, or a freed slot's
  Slot* slot = FindSlot(event->slot);
  // A device keeps one status callback, the last registered: with both slots on one device it is
  // slot 2's and hears both, and byte 1 of the status names the slot that reports.
  if (event->kind == CiDeviceEvent::kStatus && SlotsShareDevice() && event->bytes.size() > 1 && event->bytes[1] < 2)
    slot = FindSlot(event->bytes[1]);
  if (slot == nullptr) return;
  if (event->kind == CiDeviceEvent::kStatus) OnStatus(*slot, event->bytes);
  else OnMmi(*slot, event->bytes);
}

// An empty status becomes kind -1 and takes the default branch, which leaves the text as it was.
// The slot text message is posted for every kind, known or not.
void CCicaModel::OnStatus(Slot& slot, const std::vector<BYTE>& data) {
  const int kind = data.empty() ? -1 : data[0];
  DebugTrace(0, u"[Debug][%s] CI status msg = %d\n", u"CCicaModel::HandleCiCaStatusMsg", kind);
  CString& text = slot.index == 0 ? slot1Text_ : slot2Text_;
  // Slot index in the upper 16 bits, input type in the lower: index 1 with type 6 gives 0x10006.
  const LPARAM where = (static_cast<LPARAM>(slot.index) << 16) | static_cast<LPARAM>(slot.inputType & 0xFFFF);
  auto resource = [this](int id) { return host_.text ? host_.text(id) : CString(); };
  switch (kind) {
    case 0:
      text = resource(598);
      PostMessageW(window_, WM_CI_STATUS, 0, where);
      break;
    case 1:
      text = resource(599);
      break;
    case 2: {
      // The size test keeps `data.size() - 2` from wrapping below zero. A full 52-byte status
      // leaves exactly 50 bytes for the name.
      const CString name = data.size() >= 2 ? CiText8(data.data() + 2, std::min(kCaModuleNameMax, data.size() - 2))
                                            : CString();
      const CString format = resource(600);
      // The text may take one string and nothing else. A translation with %d in it fails the
      // check, and the module name is shown alone through "%s".
      text = CString(FormatResourceText(600, std::u16string(format.GetString()), u"%s", u"s", name.GetString()).c_str());
      break;
    }
    case 3:
      text = resource(601);
      slot.moduleReady = true;
      DebugTrace(0, u"[Debug][%s] %s %d\n", u"CCicaModel::OnModuleCaOK", u"InitCicaMMiDevice", slot.device);
      // This status can come more than once; the token test keeps a single MMI registration. After
      // a refusal the token is 0 again, so the next such status makes another attempt.
      if (slot.mmiToken == 0) {
        slot.mmiToken = Hook(slot.index, CiDeviceEvent::kMmi, kMmiRecordSize);
        if (!port_.ZelkCaSetMmiDataCallback(slot.device, CiMmiDataCallback, slot.mmiToken)) {
          DebugTrace(0, u"[Error][%s] %s %d\n", u"CCicaModel::OnModuleCaOK", u"FailCicaMmiDevice", slot.device);
          CiCallbackRegistry::Instance().Remove(slot.mmiToken);
          slot.mmiToken = 0;
        }
      }
      DebugTrace(0, u"[Success][%s] Init %d device ok\n", u"CCicaModel::OnModuleCaOK", slot.device);
      PostMessageW(window_, WM_CI_STATUS, 3, where);
      break;
    default:
      DebugTrace(0, u"[Error][%s] %s %d\n", u"CCicaModel::HandleCiCaStatusMsg", u"Get Unknow MsgId", kind);
      break;
  }
  // The receiver reads the texts from the model itself: no addresses cross.
  PostMessageW(window_, WM_CI_SLOT_TEXT, 0, 0);
}

void CCicaModel::OnMmi(Slot& slot, const std::vector<BYTE>& data) {
  // The record is kept in the slot because the menu host is handed the slot, not the event. The
  // smaller of the two sizes bounds the copy, and a shorter event leaves the rest of the previous
  // record in place.
  std::copy_n(data.begin(), std::min(data.size(), slot.mmi.size()), slot.mmi.begin());
  const int kind = slot.mmi[0];
  switch (kind) {
    case 0: Entry(u"CCicaModel::OnMmiNone"); break;
    case 1: Entry(u"CCicaModel::OnMmiCiInfo"); break;
    case 9: Entry(u"CCicaModel::OnMmiClose"); break;
    case 2:
    case 3:
    case 5:
      // Menu, list and input request differ only in their trace; the host has to tell them apart
      // by byte 0 of the slot's record.
      Entry(kind == 2 ? u"CCicaModel::OnMmiMenu" : kind == 3 ? u"CCicaModel::OnMmiList" : u"CCicaModel::OnMmiRequestInput");
      if (host_.showMenu) host_.showMenu(slot);
      break;
    case 4:
      Entry(u"CCicaModel::OnMmiText");
      // Reads at most bytes 8 to 263 of the record, well inside its 32776.
      if (host_.showText) host_.showText(CiText8(slot.mmi.data() + kMmiTextOffset, kMmiTextMax));
      break;
    default:
      DebugTrace(0, u"[Error][%s] %s %d\n", u"CCicaModel::HandleMMIMsg", u"Get Unknow MsgId", kind);
      break;
  }
}
