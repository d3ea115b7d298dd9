// The remote-control service: its slot positions, and a key crossing three processes (sender,
// service started on demand, this test's sinks).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/remoteservice/remote_service.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/recording_dispatch.h"
#include "platform/testing/run_command.h"

// POSIX leaves this declaration to the program. posix_spawn gets it below so that the listening
// child inherits the XDG_RUNTIME_DIR set in SetUp and looks for the service in the same place.
extern char** environ;

namespace {

using Event = std::array<LONG, 3>;

// Connects the sink the way a client does: container, then the point for DIID_ZelkRemoteEvents,
// then Advise. The checks are EXPECT because gtest's ASSERT macros need a function that returns
// void. The tests drop the cookie and never unadvise.
DWORD advise(IUnknown* service, IDispatch* sink) {
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(service->QueryInterface(IID_IConnectionPointContainer,
                                    reinterpret_cast<void**>(container.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID_ZelkRemoteEvents, point.ReleaseAndGetAddressOf()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  return cookie;
}

// One SetHIDData(20) gives two events, each the three arguments of one Invoke, in this order.
const std::vector<Event> kKey20{{20, 1225, 0}, {20, 1226, 0}};

// Slots count from 0 and IUnknown takes 0 to 2, so Reserved3 sits at 3, SetDefaultPath at 9 and
// SetHIDData at 24. Moving a method in the interface breaks callers that use these numbers.
TEST(RemoteService, SlotPositionsReachTheirMethods) {
  auto service = MakeComObject<RemoteService>();
  auto sink = MakeComObject<RecordingDispatch>(kRemoteDataDispid);
  // RemoteService has two interface bases, so a plain conversion to IUnknown would be ambiguous.
  advise(service->GetInnerUnknown(), sink.Get());
  IZelkRemoteService* p = service.Get();
  // Called through the raw table, as a caller built elsewhere would.
  void** table = *reinterpret_cast<void***>(p);
  using NoArgs = HRESULT (*)(IZelkRemoteService*);
  using OneBstr = HRESULT (*)(IZelkRemoteService*, BSTR);
  using OneLong = HRESULT (*)(IZelkRemoteService*, LONG);
  BSTR path = SysAllocString(u"/tmp");
  EXPECT_EQ(reinterpret_cast<OneBstr>(table[9])(p, path), S_OK);
  SysFreeString(path);
  EXPECT_EQ(reinterpret_cast<NoArgs>(table[17])(p), S_OK);
  EXPECT_EQ(reinterpret_cast<NoArgs>(table[18])(p), S_OK);
  EXPECT_EQ(reinterpret_cast<NoArgs>(table[10])(p), E_NOTIMPL);
  EXPECT_EQ(reinterpret_cast<OneLong>(table[24])(p, 20), S_OK);
  // The hub raises events on its own thread, so SetHIDData may return before the sink has them.
  EXPECT_TRUE(Eventually([&] { return sink->Events().size() >= 2; }));
  EXPECT_EQ(sink->Events(), kKey20);
  EXPECT_EQ(kZelkRemoteServiceTable.Find(24)->name, std::string("SetHIDData"));
}

// Gives each test a registered service that is started on demand as a process of its own.
class RemoteServiceProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // A home per test: the last test's server may still be ending in its own. Short, as a
    // socket path has at most 107 characters.
    static int tests = 0;
    auto home = MakeProcessHome(std::string("rs") + std::to_string(++tests));
    std::filesystem::create_directories(home / "run");
    // Must come before the programs are run: they inherit the variable, and this process and its
    // children have to agree on the directory.
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    RegisterZelkRemoteServiceMarshaller();
    ASSERT_EQ(RunProgram({REMOTE_SERVICE_PROGRAM, "/RegServer"}), 0);
  }
};

// Two service objects with one sink each, and a key sent by a third process: both sinks must see
// it, though neither object was the one called.
TEST_F(RemoteServiceProcesses, KeyFromAnotherProcessReachesEverySink) {
  ComPtr<IZelkRemoteService> first;
  ComPtr<IZelkRemoteService> second;
  ASSERT_EQ(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                             reinterpret_cast<void**>(first.ReleaseAndGetAddressOf())),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                             reinterpret_cast<void**>(second.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(first->Initialize(), S_OK);
  auto player = MakeComObject<RecordingDispatch>(kRemoteDataDispid);
  auto other = MakeComObject<RecordingDispatch>(kRemoteDataDispid);
  advise(first.Get(), player.Get());
  advise(second.Get(), other.Get());

  ASSERT_EQ(RunProgram({REMOTE_SEND_KEY, "20"}), 0);
  EXPECT_TRUE(Eventually([&] { return player->Events().size() >= 2 && other->Events().size() >= 2; }));
  EXPECT_EQ(player->Events(), kKey20);
  EXPECT_EQ(other->Events(), kKey20);

  // Keys keep their order.
  ASSERT_EQ(first->SetHIDData(7), S_OK);
  ASSERT_EQ(first->SetHIDData(8), S_OK);
  // Two events from key 20 and two each from 7 and 8 make six.
  EXPECT_TRUE(Eventually([&] { return player->Events().size() >= 6; }));
  EXPECT_EQ(player->Events(), (std::vector<Event>{{20, 1225, 0}, {20, 1226, 0}, {7, 1225, 0}, {7, 1226, 0},
                                                   {8, 1225, 0}, {8, 1226, 0}}));
  EXPECT_EQ(first->Uninitialize(), S_OK);
}

// A dead sink stays advised in the service, and the living one must still get its events.
TEST_F(RemoteServiceProcesses, PlayerThatDiedWithItsSinkAdvisedHoldsUpNobody) {
  ComPtr<IZelkRemoteService> service;
  ASSERT_EQ(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                             reinterpret_cast<void**>(service.ReleaseAndGetAddressOf())),
            S_OK);
  auto player = MakeComObject<RecordingDispatch>(kRemoteDataDispid);
  advise(service.Get(), player.Get());

  std::string marker = std::filesystem::path(getenv("CORVEXA_HOME")) / "listening";
  std::string key = REMOTE_SEND_KEY;
  std::vector<char*> argv = {key.data(), const_cast<char*>("listen"), marker.data(), nullptr};
  pid_t other = 0;
  ASSERT_EQ(posix_spawn(&other, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // The marker is written after Advise succeeded, so once it exists the sink is surely connected.
  // SIGKILL then gives the child no chance to unadvise, and waitpid returns when it is really
  // gone, before the key is sent.
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);

  ASSERT_EQ(RunProgram({REMOTE_SEND_KEY, "20"}), 0);
  EXPECT_TRUE(Eventually([&] { return player->Events().size() >= 2; }));
  EXPECT_EQ(player->Events(), kKey20);
}

// Undoes the registration from SetUp; activation must then fail with the class-not-registered
// code.
TEST_F(RemoteServiceProcesses, UnregisteredServiceIsNotFound) {
  ASSERT_EQ(RunProgram({REMOTE_SERVICE_PROGRAM, "/UnregServer"}), 0);
  IZelkRemoteService* service = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                             reinterpret_cast<void**>(&service)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
