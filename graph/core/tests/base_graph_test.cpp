// The graph base: the conversions and sequences it adds over the graph manager's controls, its
// notification pass-through, and the renderer host window with its forwarding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "graph/core/graph_objects.h"
#include "platform/com/object.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

// A graph object whose members a test can set.
class ProbeGraph final : public CGraphObject {
 public:
  void UseAudio(IBasicAudio* audio) { m_pBasicAudio = audio; }
  void UsePosition(IMediaPosition* position) { m_pMediaPosition = position; }
  void UseParent(HWND parent) { m_hParentWnd = parent; }

 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
};

// Owns the object through its reference count: the destructor calls Release instead of delete, so
// the graph's own teardown runs when the scope ends, also after a failed ASSERT returns early.
// Don't copy a holder, because both copies would release the same object.
struct GraphHolder {
  ProbeGraph* graph = new ProbeGraph;
  ~GraphHolder() { graph->Release(); }
  ProbeGraph* operator->() { return graph; }
};

// An audio renderer control that reports a set value and records what it is sent.
class FakeAudio final : public ComObject<IBasicAudio> {
 public:
  LONG volume = 0, balance = 0;
  HRESULT getResult = S_OK;
  HRESULT put_Volume(LONG v) override { return volume = v, S_OK; }
  // The value is written even when getResult is not S_OK. That lets a test prove that GetVolume
  // reads into a place of its own and copies to the caller only after checking the result.
  HRESULT get_Volume(LONG* v) override { return *v = volume, getResult; }
  HRESULT put_Balance(LONG b) override { return balance = b, S_OK; }
  HRESULT get_Balance(LONG* b) override { return *b = balance, getResult; }
};

// Only the duration and the seek are implemented. The rest answer E_NOTIMPL, so SetCurrentPosition
// has to work from the duration and from what it remembers of earlier seeks.
class FakePosition final : public ComObject<IMediaPosition> {
 public:
  double duration = 0;
  // Positions in seconds, in the order they arrived. A request the graph refuses leaves no entry
  // here.
  std::vector<double> sent;
  HRESULT get_Duration(REFTIME* d) override { return *d = duration, S_OK; }
  HRESULT put_CurrentPosition(REFTIME t) override { return sent.push_back(t), S_OK; }
  HRESULT get_CurrentPosition(REFTIME*) override { return E_NOTIMPL; }
  HRESULT get_StopTime(REFTIME*) override { return E_NOTIMPL; }
  HRESULT put_StopTime(REFTIME) override { return E_NOTIMPL; }
  HRESULT get_PrerollTime(REFTIME*) override { return E_NOTIMPL; }
  HRESULT put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
  HRESULT put_Rate(double) override { return E_NOTIMPL; }
  HRESULT get_Rate(double*) override { return E_NOTIMPL; }
  HRESULT CanSeekForward(LONG*) override { return E_NOTIMPL; }
  HRESULT CanSeekBackward(LONG*) override { return E_NOTIMPL; }
};

TEST(BaseGraph, VolumeAndBalanceConvertBetweenPercentAndHundredthsOfDecibels) {
  GraphHolder graph;
  auto audio = MakeComObject<FakeAudio>();
  graph->UseAudio(audio.Get());
  struct Case {
    LONG set;
    LONG sent;
  };
  // Volume goes out as (percent - 100) * 100, so 50 becomes -5000, and reading it back must give
  // the same percent.
  for (const Case c : {Case{0, -10000}, Case{50, -5000}, Case{100, 0}}) {
    ASSERT_EQ(graph->SetVolume(c.set), S_OK);
    EXPECT_EQ(audio->volume, c.sent) << c.set;
    LONG read = -1;
    ASSERT_EQ(graph->GetVolume(&read), S_OK);
    EXPECT_EQ(read, c.set);
  }
  // The renderer's own values read through the truncating division.
  struct ReadCase {
    LONG renderer;
    LONG volume;
    LONG balance;
  };
  // Integer division drops the fraction towards zero: -199 / 100 is -1, so volume reads 99 and
  // balance -1, where rounding down would give 98 and -2. In the same way -50 / 100 is 0, which
  // reads as full volume and centred balance.
  for (const ReadCase c : {ReadCase{-50, 100, 0}, ReadCase{-10000, 0, -100}, ReadCase{-199, 99, -1}}) {
    audio->volume = audio->balance = c.renderer;
    LONG volume = -1, balance = -1;
    graph->GetVolume(&volume);
    graph->GetBalance(&balance);
    EXPECT_EQ(volume, c.volume) << c.renderer;
    EXPECT_EQ(balance, c.balance) << c.renderer;
  }
  // Balance has no offset, unlike volume: -100 * 100 is sent as -10000.
  graph->SetBalance(-100);
  EXPECT_EQ(audio->balance, -10000);
  // Only exactly S_OK fills the output.
  audio->getResult = S_FALSE;
  // S_FALSE passes a SUCCEEDED check, so a getter that tested only for success would overwrite
  // this 7 with the fake's volume.
  LONG untouched = 7;
  EXPECT_EQ(graph->GetVolume(&untouched), S_FALSE);
  EXPECT_EQ(untouched, 7);
}

TEST(BaseGraph, SeekToTheEndLandsOneSecondBeforeItOnce) {
  GraphHolder graph;
  auto position = MakeComObject<FakePosition>();
  // With a duration of 60 seconds, a request for 60 or more counts as the end and is sent as 59.
  // The graph then remembers that it is at the end, and refuses further end requests until a seek
  // to an earlier place succeeds.
  position->duration = 60;
  graph->UsePosition(position.Get());
  EXPECT_EQ(graph->SetCurrentPosition(60), S_OK);
  EXPECT_EQ(graph->SetCurrentPosition(60), E_FAIL);  // again at the end: nothing sent
  EXPECT_EQ(graph->SetCurrentPosition(61), E_FAIL);
  // An ordinary seek clears the remembered end, so the next request for 60 is sent again as 59.
  EXPECT_EQ(graph->SetCurrentPosition(10), S_OK);
  EXPECT_EQ(graph->SetCurrentPosition(60), S_OK);
  // Five calls leave three entries, which shows that the two E_FAIL answers came without touching
  // the control.
  EXPECT_EQ(position->sent, (std::vector<double>{59, 10, 59}));
}

TEST(BaseGraph, MissingControlsAnswerEPointer) {
  // BuildGraph is not called, so the object holds no control interfaces. Playback, audio and
  // position calls then answer E_POINTER, while the video rectangle calls answer E_FAIL.
  GraphHolder graph;
  LONG value = 0;
  double seconds = 0;
  EXPECT_EQ(graph->Run(), E_POINTER);
  EXPECT_EQ(graph->GetVolume(&value), E_POINTER);
  EXPECT_EQ(graph->SetCurrentPosition(1), E_POINTER);
  EXPECT_EQ(graph->GetDuration(&seconds), E_POINTER);
  RECT rect;
  EXPECT_EQ(graph->GetVideoRect(&rect), E_FAIL);
  EXPECT_EQ(graph->SetDestPosition(0, 0, 10, 10), E_FAIL);
  // Starts at 1 so that the zero can only come from the call. Having no EVR is a normal answer
  // here, not an error.
  BOOL active = 1;
  EXPECT_EQ(graph->IsEVRActive(&active), S_OK);
  EXPECT_EQ(active, 0);
}

TEST(BaseGraph, NotifyEventWithNothingPendingLeavesZeros) {
  ASSERT_EQ(RegisterStockClassObjects(), S_OK);
  GraphHolder graph;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  // The values start nonzero so the zeros below prove that the outputs are cleared even though the
  // call fails.
  LONG code = 5;
  LONG_PTR p1 = 6, p2 = 7;
  EXPECT_TRUE(FAILED(graph->GetNotifyEvent(&code, &p1, &p2)));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(p1, 0);
  EXPECT_EQ(p2, 0);
  EXPECT_EQ(graph->Run(), S_OK);  // an empty graph runs or not: Run reports S_OK
  graph->Stop();
}

// A writer that cannot open its file refuses to run: Run says so, and the graph stays stopped
// (a recording reported as started would write nothing).
TEST(BaseGraph, RunReportsAFilterThatRefusesToRun) {
  ASSERT_EQ(RegisterStockClassObjects(), S_OK);
  GraphHolder graph;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ComPtr<IBaseFilter> writer;
  ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&writer)),
            S_OK);
  ASSERT_EQ(graph->GraphBuilder()->AddFilter(writer.Get(), u"File writer"), S_OK);
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
  // The folder is what is missing, not just the file, so opening for writing cannot create it. The
  // process id keeps the name from matching a folder that happens to exist.
  const std::string missing = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") +
                              "/no-such-folder-" + std::to_string(::getpid()) + "/news.mpg";
  // Setting the name succeeds although the path is unusable; the refusal comes only when the graph
  // is run.
  ASSERT_EQ(sink->SetFileName(Utf8ToUtf16(missing).c_str(), nullptr), S_OK);
  const HRESULT hr = graph->Run();
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  ComPtr<IMediaControl> control;
  graph->GraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  // Starts at -1 because State_Stopped is 0: a GetState that wrote nothing would otherwise look
  // like a stopped graph.
  OAFilterState state = -1;
  control->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);
  graph->Stop();
}

TEST(BaseGraph, HostWindowForwardsByMessageAndScreenMode) {
  struct Case {
    UINT message;
    bool windowed;
    bool fullScreen;
  };
  // The rows fall into three groups: forwarded in both modes, forwarded only while windowed, and
  // not forwarded. Neighbouring values pin the upper ends of the ranges: 0x0107 passes and 0x0108
  // does not, 0x00A9 and 0x00AA, 0x0209 and 0x020A.
  const Case cases[] = {
      {0x000F, true, true},  {0x0100, true, true},  {0x0107, true, true},  {0x0200, true, true},
      {0x0203, true, true},  {0x0021, true, false}, {0x00A0, true, false}, {0x00A9, true, false},
      {0x0201, true, false}, {0x0202, true, false}, {0x0204, true, false}, {0x0209, true, false},
      {0x0108, false, false}, {0x00AA, false, false}, {0x020A, false, false}, {0x0010, false, false},
  };
  for (const auto& c : cases) {
    // The second argument is the screen mode, false for windowed and true for full screen. No row
    // is forwarded in full screen alone.
    EXPECT_EQ(CBaseGraph::ForwardsToParent(c.message, false), c.windowed) << std::hex << c.message;
    EXPECT_EQ(CBaseGraph::ForwardsToParent(c.message, true), c.fullScreen) << std::hex << c.message;
  }
}

TEST(BaseGraph, SecondObjectUsesTheRegisteredClassAndNeverUnregistersIt) {
  WNDCLASSEXW parentClass{};
  parentClass.cbSize = sizeof parentClass;
  parentClass.lpfnWndProc = DefWindowProcW;
  parentClass.lpszClassName = u"GraphTestParent";
  RegisterClassExW(&parentClass);
  HWND parent = CreateWindowExW(0, u"GraphTestParent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  {
    // Locals are destroyed in reverse order, so second goes before first and the class stays
    // registered for as long as either object can use it.
    GraphHolder first, second;
    first->UseParent(parent);
    second->UseParent(parent);
    EXPECT_EQ(first->RegisterWindowClass4EVR(parent), S_OK);
    EXPECT_NE(first->ClassAtom(), 0);
    // Finding the class already registered counts as success, but the atom stays 0. That zero
    // marks the object as a user of the class and not its owner, so it must not unregister it.
    EXPECT_EQ(second->RegisterWindowClass4EVR(parent), S_OK);
    EXPECT_EQ(second->ClassAtom(), 0);
    ASSERT_EQ(second->CreateVideoWindow4EVR(TRUE, WS_CHILD), S_OK);
    EXPECT_NE(second->HostWindow(), nullptr);
    // A null parent is refused even though the class is already registered.
    EXPECT_EQ(first->RegisterWindowClass4EVR(nullptr), E_FAIL);

    // The host posts a click to its parent while windowed (no EVR: never full screen).
    MSG msg;
    // Empties the parent's queue of anything its creation or the host window left there, so the
    // next message found must come from the forwarding.
    while (PeekMessageW(&msg, parent, 0, 0, PM_REMOVE)) {
    }
    // SendMessageW returns only after the host's window procedure has run, so the posted copy is
    // already in the parent's queue. The lParam packs x = 16 in the low word and y = 32 in the
    // high word and must arrive unchanged.
    SendMessageW(second->HostWindow(), WM_LBUTTONDOWN, 1, 0x00200010);
    SendMessageW(second->HostWindow(), 0x0010 + 0x100 /* not forwarded */, 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, parent, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(msg.lParam, 0x00200010);
    // Finding nothing more shows both that the click was posted once and that the second message
    // stayed with the host.
    EXPECT_FALSE(PeekMessageW(&msg, parent, 0, 0, PM_REMOVE));
    second->DeleteVideoWindow4EVR();
    second->UnregisterWindowClass4EVR();
    // The class is the first object's still.
    first->UseParent(parent);
    // Creating a window of the class still works after second called its unregister method, so
    // that call left the class alone.
    EXPECT_EQ(first->CreateVideoWindow4EVR(FALSE, WS_CHILD), S_OK);
  }
  // The first object unregistered its class on the way out.
  EXPECT_EQ(CreateWindowExW(0, u"VideoRenderer", u"", WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr),
            nullptr);
  // The parent has to outlive the creation attempt above: with an invalid parent, a null result
  // would say nothing about the class.
  DestroyWindow(parent);
}

}  // namespace
