/*
 * A class factory hands out modules that log their calls and return results taken from a
 * process-wide script. When CAS_Init recognises a virtual card it starts a worker thread, and from
 * then on records reach the host by one path: Run or Walk puts an event in queue_, and Run takes
 * it out and fires the matching callback. Three locks split the state: g_lock for the script and
 * the last module, lock_ for one module's calls, callbacks and walks, and the mutex in wake_ for
 * queue_ and stop_. Callbacks belong before CAS_Init, because an event fired with none registered
 * is lost.
 */
#include "outside/camodule/ca_module.h"

#include <new>

#include "platform/com/combase.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/win32/utf.h"

namespace {

std::mutex g_lock;
CaModuleScript g_script;
// Holds a reference of its own, so the last module outlives its host's release until ForgetLast or
// the next successful creation.
ComPtr<CZelkCaModule> g_last;

class CaModuleFactory : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto module = MakeComObject<CZelkCaModule>();
    const HRESULT hr = module->QueryInterface(riid, ppv);
    // A failed QueryInterface leaves g_last as it was, and the new module goes away with the local
    // pointer.
    if (SUCCEEDED(hr)) {
      std::lock_guard guard(g_lock);
      g_last = module;
    }
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

void CZelkCaModule::SetScript(const CaModuleScript& script) {
  std::lock_guard guard(g_lock);
  g_script = script;
}

ComPtr<CZelkCaModule> CZelkCaModule::Last() {
  std::lock_guard guard(g_lock);
  return g_last;
}

void CZelkCaModule::ForgetLast() {
  std::lock_guard guard(g_lock);
  g_last.Reset();
}

void CZelkCaModule::Record(CaModuleCall call) {
  std::lock_guard guard(lock_);
  calls_.push_back(std::move(call));
}

std::vector<CaModuleCall> CZelkCaModule::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

HRESULT CZelkCaModule::RegisterCallback(ICIMsgCallBack* callback) {
  // Record takes lock_ itself and std::mutex is not recursive, so it has to come before the guard
  // below.
  Record({"RegisterCallback", {callback ? 1 : 0}, {}});
  std::lock_guard guard(lock_);
  // A plain pointer without a reference: the host must keep the callback alive while the module
  // can still fire it. Null unregisters.
  status_ = callback;
  return S_OK;
}

CZelkCaModule::~CZelkCaModule() { StopThread(); }

HRESULT CZelkCaModule::CAS_Init(BYTE* deviceText, IUnknown* deviceFilter, LONG reserved) {
  Record({"CAS_Init", {reinterpret_cast<intptr_t>(deviceText), reinterpret_cast<intptr_t>(deviceFilter), reserved}, {}});
  HRESULT hr;
  {
    std::lock_guard guard(g_lock);
    hr = g_script.CasInit;
  }
  // A second call while the thread is running changes nothing and returns the scripted result.
  if (FAILED(hr) || thread_.joinable()) return hr;
  // Only a virtual card's device filter has a CAM here: the card it was made for names it.
  ComPtr<IBaseFilter> filter;
  if (deviceFilter && SUCCEEDED(deviceFilter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
    if (auto* card = dynamic_cast<CBdaDeviceFilter*>(filter.Get()))
      cam_ = VirtualCamConfig::ForCard(Utf16ToUtf8(card->DeviceName()));
  if (!cam_) return hr;
  {
    std::lock_guard guard(lock_);
    // One fresh walk per slot, each pointing into cam_, so cam_ must stay in place while the walks
    // are in use. Earlier answers are dropped here.
    walks_.assign(cam_->slotStandards.size(), CamMenuWalk(&*cam_));
  }
  {
    std::lock_guard guard(wake_.Mutex());
    // Close leaves stop_ true; without this reset a module initialised again would have its thread
    // leave at once.
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return hr;
}

HRESULT CZelkCaModule::Close() {
  Record({"Close", {}, {}});
  // The thread is stopped before g_lock is taken: a callback in progress may issue a menu command,
  // which needs g_lock, and joining with it held would deadlock.
  StopThread();
  std::lock_guard guard(g_lock);
  return g_script.Close;
}

void CZelkCaModule::StopThread() {
  {
    // stop_ changes under the mutex Run waits with, so the change cannot slip between Run's test
    // of it and its sleep. Undelivered events are discarded, and a repeated call finds no joinable
    // thread and returns.
    std::lock_guard guard(wake_.Mutex());
    stop_ = true;
    queue_.clear();
  }
  wake_.NotifyAll();
  if (!thread_.joinable()) return;
  // A host that closes the module from inside a callback is on this very thread.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void CZelkCaModule::Queue(Event event) {
  {
    std::lock_guard guard(wake_.Mutex());
    // Without a running thread nobody would empty the queue, so the event is dropped.
    if (stop_ || !thread_.joinable()) return;
    queue_.push_back(std::move(event));
  }
  wake_.NotifyAll();
}

// Owns delivery. The mutex is held except during a callback, and stop_ is tested again after each
// one. With two slots the opening order is initialising 0, named 0, initialising 1, named 1.
void CZelkCaModule::Run() {
  const int slots = static_cast<int>(cam_->slotStandards.size());
  std::unique_lock hold(wake_.Mutex());
  for (int slot = 0; slot < slots; ++slot) {
    queue_.push_back({false, CamStatusRecord(kCamInitialising, slot, {})});
    queue_.push_back({false, CamStatusRecord(kCamNamed, slot, cam_->moduleName)});
  }
  const uint64_t readyAt = ClockTickMs() + cam_->readyMs;
  bool ready = false;
  while (!stop_) {
    if (!queue_.empty()) {
      // The event is moved out first, so StopThread can clear the queue without destroying the
      // bytes the host is reading.
      Event event = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      // No lock of ours is held while the host runs: it may call back into the module.
      if (event.mmi)
        FireMmi(event.bytes.data());
      else
        FireStatus(event.bytes.data());
      hold.lock();
      continue;
    }
    // Reached only with an empty queue, so ready records follow everything queued before them. The
    // flag makes this happen once per run.
    if (!ready && ClockTickMs() >= readyAt) {
      ready = true;
      for (int slot = 0; slot < slots; ++slot) queue_.push_back({false, CamStatusRecord(kCamReady, slot, {})});
      continue;
    }
    // Before ready the wait ends at readyAt at the latest; afterwards only a new event or a stop
    // ends it.
    wake_.WaitUntil(hold, ready ? kClockForever : readyAt, [this] { return stop_ || !queue_.empty(); });
  }
}

HRESULT CZelkCaModule::Walk(BYTE slot, HRESULT scripted,
                            const std::function<std::optional<std::vector<BYTE>>(CamMenuWalk&)>& step) {
  // A scripted failure leaves the walk where it was. Without a CAM the command still returns the
  // scripted result, but delivers nothing.
  if (FAILED(scripted) || !cam_) return scripted;
  std::optional<std::vector<BYTE>> record;
  {
    std::lock_guard guard(lock_);
    // With two slots, 0 and 1 pass and 2 is refused.
    if (slot >= walks_.size()) return E_INVALIDARG;
    record = step(walks_[slot]);
  }
  // Queued after lock_ is released, so lock_ and the queue's mutex are not nested. A step without
  // a record still returns the scripted result.
  if (record) Queue({true, std::move(*record)});
  return scripted;
}

std::vector<std::string> CZelkCaModule::Answers(int slot) const {
  std::lock_guard guard(lock_);
  return slot >= 0 && slot < static_cast<int>(walks_.size()) ? walks_[slot].Answers() : std::vector<std::string>{};
}

HRESULT CZelkCaModule::SendPMT(const CaPmtDescriptor* pmt, LONG command) {
  CaModuleCall call{"SendPMT", {command}, {}};
  if (pmt) {
    // The logged order is command, Reserved0, Reserved1, SectionLength. A null pmt is logged with
    // the command alone and then answered with E_POINTER.
    call.Args.insert(call.Args.end(), {pmt->Reserved0, pmt->Reserved1, pmt->SectionLength});
    if (pmt->Section) call.Bytes.assign(pmt->Section, pmt->Section + pmt->SectionLength);
  }
  Record(std::move(call));
  std::lock_guard guard(g_lock);
  return pmt ? g_script.SendPMT : E_POINTER;
}

HRESULT CZelkCaModule::RegisterMMICallback(ICIMMICallBack* callback) {
  Record({"RegisterMMICallback", {callback ? 1 : 0}, {}});
  std::lock_guard guard(lock_);
  mmi_ = callback;
  return S_OK;
}

namespace {
HRESULT MenuScript() {
  // The result is copied out and g_lock released before Walk takes lock_.
  std::lock_guard guard(g_lock);
  return g_script.Menu;
}
}  // namespace

HRESULT CZelkCaModule::EnterMenu(BYTE slot) {
  Record({"EnterMenu", {slot}, {}});
  return Walk(slot, MenuScript(), [](CamMenuWalk& w) { return w.Enter(); });
}

HRESULT CZelkCaModule::CloseMenu(BYTE slot) {
  Record({"CloseMenu", {slot}, {}});
  return Walk(slot, MenuScript(), [](CamMenuWalk& w) { return w.Close(); });
}

HRESULT CZelkCaModule::SendCurrentAnswerText(BYTE slot, const char* text, BYTE length) {
  CaModuleCall call{"SendCurrentAnswerText", {slot, length}, {}};
  // Exactly length bytes are taken, whether or not a terminator comes earlier. Null text counts as
  // an empty answer.
  if (text) call.Bytes.assign(text, text + length);
  const std::string answer = text ? std::string(text, length) : std::string();
  Record(std::move(call));
  return Walk(slot, MenuScript(), [&](CamMenuWalk& w) { return w.Answer(answer); });
}

HRESULT CZelkCaModule::SendSelectedChoice(BYTE slot, BYTE choice) {
  Record({"SendSelectedChoice", {slot, choice}, {}});
  return Walk(slot, MenuScript(), [&](CamMenuWalk& w) { return w.Choose(choice); });
}

HRESULT CZelkCaModule::FireStatus(void* data) {
  ICIMsgCallBack* callback;
  {
    std::lock_guard guard(lock_);
    // Copied under lock_ but called without it, so the host can call back into the module from its
    // callback.
    callback = status_;
  }
  return callback ? callback->UpdateCIStatus(data) : E_FAIL;
}

HRESULT CZelkCaModule::FireMmi(void* data) {
  ICIMMICallBack* callback;
  {
    std::lock_guard guard(lock_);
    callback = mmi_;
  }
  return callback ? callback->UpdateMMIData(data) : E_FAIL;
}

HRESULT RegisterZelkCaModule() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // The first attempt's result is kept, so later calls return it again, even when it was a
  // failure.
  std::call_once(once, [] {
    auto factory = MakeComObject<CaModuleFactory>();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_ZelkCaModule, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
  return result;
}
