// One platform runtime per process: what the host makes, the module (the peer, loaded at run
// time as filter modules are) can use, and the other way round; handles, registry keys, the
// virtual clock and named mutexes included.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/win32/mutex.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

namespace {

constexpr DWORD kPatienceMs = 10000;

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The peer's exports, looked up once.
struct Peer {
  HMODULE module = nullptr;
  HANDLE (*createEvent)(BOOL) = nullptr;
  BOOL (*setEvent)(HANDLE) = nullptr;
  DWORD (*wait)(HANDLE, DWORD) = nullptr;
  BOOL (*closeHandle)(HANDLE) = nullptr;
  DWORD (*lastError)() = nullptr;
  HANDLE (*createMutex)(LPCWSTR, BOOL) = nullptr;
  BOOL (*releaseMutex)(HANDLE) = nullptr;
  LONG (*createKey)(LPCWSTR, HKEY*) = nullptr;
  LONG (*setDword)(HKEY, LPCWSTR, DWORD) = nullptr;
  LONG (*queryDword)(HKEY, LPCWSTR, DWORD*) = nullptr;
  LONG (*closeKey)(HKEY) = nullptr;
  ULONGLONG (*tickCount)() = nullptr;
  void (*sleep)(DWORD) = nullptr;

  template <class F>
  void Find(F*& function, const char* name) {
    function = reinterpret_cast<F*>(GetProcAddress(module, name));
    ASSERT_NE(function, nullptr) << name;
  }
  void Load() {
    module = LoadLibraryW(Utf8ToUtf16(WIN32_PEER_MODULE).c_str());
    ASSERT_NE(module, nullptr);
    Find(createEvent, "PeerCreateEvent");
    Find(setEvent, "PeerSetEvent");
    Find(wait, "PeerWait");
    Find(closeHandle, "PeerCloseHandle");
    Find(lastError, "PeerLastError");
    Find(createMutex, "PeerCreateMutex");
    Find(releaseMutex, "PeerReleaseMutex");
    Find(createKey, "PeerCreateKey");
    Find(setDword, "PeerSetDword");
    Find(queryDword, "PeerQueryDword");
    Find(closeKey, "PeerCloseKey");
    Find(tickCount, "PeerTickCount");
    Find(sleep, "PeerSleep");
  }
};

class CrossModule : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("corvexa-cross-module");
    runtime_ = std::filesystem::path(getenv("CORVEXA_HOME")) / "runtime";
    std::filesystem::create_directories(runtime_);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    peer_.Load();
  }
  void TearDown() override {
    if (peer_.module != nullptr) FreeLibrary(peer_.module);
    RegistryCloseStores();
  }

  Peer peer_;
  std::filesystem::path runtime_;
};

}  // namespace

TEST_F(CrossModule, EventsMadeOnEitherSideAreSetAndWaitedOnTheOther) {
  HANDLE hostEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(hostEvent, nullptr);
  HANDLE moduleEvent = peer_.createEvent(FALSE);
  ASSERT_NE(moduleEvent, nullptr);
  // One handle table: the module's first event is not a second meaning of the host's handle.
  EXPECT_NE(moduleEvent, hostEvent);

  EXPECT_TRUE(peer_.setEvent(hostEvent));
  EXPECT_EQ(WaitForSingleObject(hostEvent, 0), WAIT_OBJECT_0);

  EXPECT_TRUE(SetEvent(moduleEvent));
  EXPECT_EQ(WaitForSingleObject(hostEvent, 0), WAIT_TIMEOUT) << "setting the module's event set the host's";
  EXPECT_EQ(peer_.wait(moduleEvent, 0), WAIT_OBJECT_0);

  // A module thread blocked on the host's event wakes when the host sets it.
  std::atomic<DWORD> result{0xFFFF};
  std::thread waiter([&] { result = peer_.wait(hostEvent, kPatienceMs); });
  Settle();
  SetEvent(hostEvent);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);

  EXPECT_TRUE(peer_.closeHandle(hostEvent));
  EXPECT_TRUE(CloseHandle(moduleEvent));
  EXPECT_FALSE(SetEvent(hostEvent));
  EXPECT_FALSE(peer_.setEvent(moduleEvent));
}

TEST_F(CrossModule, RegistryKeysOpenedOnEitherSideAreUsedByTheOther) {
  HKEY hostKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\CrossModule\\Host", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &hostKey, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(peer_.setDword(hostKey, u"FromModule", 7), ERROR_SUCCESS);
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(hostKey, u"FromModule", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);

  HKEY moduleKey = nullptr;
  ASSERT_EQ(peer_.createKey(u"Software\\CrossModule\\Module", &moduleKey), ERROR_SUCCESS);
  const DWORD fromHost = 9;
  EXPECT_EQ(RegSetValueExW(moduleKey, u"FromHost", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fromHost),
                           sizeof fromHost),
            ERROR_SUCCESS);
  value = 0;
  EXPECT_EQ(peer_.queryDword(moduleKey, u"FromHost", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 9u);

  EXPECT_EQ(peer_.closeKey(hostKey), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(moduleKey), ERROR_SUCCESS);
}

TEST_F(CrossModule, ModuleTimeFollowsTheVirtualClockTheHostInstalled) {
  VirtualClock clock(-1, 5000);
  EXPECT_EQ(peer_.tickCount(), 5000u);
  clock.Advance(250);
  EXPECT_EQ(peer_.tickCount(), 5250u);

  std::atomic<bool> started{false}, slept{false};
  std::thread sleeper([&] {
    started = true;
    peer_.sleep(1000);
    slept = true;
  });
  while (!started) std::this_thread::yield();
  Settle();
  clock.Advance(999);
  Settle();
  EXPECT_FALSE(slept.load());
  // Its second is up with the next tick; a thread the machine let into its sleep late took its
  // deadline later, so the clock goes on a tick at a time until it wakes (bounded, never a hang).
  for (int tick = 0; tick < 2000 && !slept; ++tick) {
    clock.Advance(1);
    for (int wait = 0; wait < 20 && !slept; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sleeper.join();
  EXPECT_TRUE(slept.load());
}

TEST_F(CrossModule, NamedMutexHeldOnOneSideBlocksTheOther) {
  const std::u16string name = u"Local\\corvexa-cross-module-mutex";
  HANDLE hostMutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(hostMutex, nullptr);

  // The module opens the same object and waits for it on a thread of its own.
  HANDLE moduleMutex = peer_.createMutex(name.c_str(), FALSE);
  ASSERT_NE(moduleMutex, nullptr);
  EXPECT_EQ(peer_.lastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::atomic<DWORD> busy{0xFFFF};
  std::thread([&] { busy = peer_.wait(moduleMutex, 0); }).join();
  EXPECT_EQ(busy.load(), WAIT_TIMEOUT);

  std::atomic<DWORD> got{0xFFFF};
  std::atomic<bool> release{false};
  std::atomic<BOOL> released{FALSE};
  std::thread moduleOwner([&] {
    got = peer_.wait(moduleMutex, kPatienceMs);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released = peer_.releaseMutex(moduleMutex);
  });
  Settle();
  EXPECT_EQ(got.load(), 0xFFFFu) << "the module took a mutex the host holds";
  ASSERT_TRUE(ReleaseMutex(hostMutex));
  while (got.load() == 0xFFFFu) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got.load(), WAIT_OBJECT_0);

  // Now the module holds it: the host waits.
  EXPECT_EQ(WaitForSingleObject(hostMutex, 0), WAIT_TIMEOUT);
  std::atomic<DWORD> hostGot{0xFFFF};
  std::thread hostWaiter([&] {
    hostGot = WaitForSingleObject(hostMutex, kPatienceMs);
    if (hostGot == WAIT_OBJECT_0) ReleaseMutex(hostMutex);
  });
  Settle();
  EXPECT_EQ(hostGot.load(), 0xFFFFu);
  release = true;
  moduleOwner.join();
  hostWaiter.join();
  EXPECT_TRUE(released.load());
  EXPECT_EQ(hostGot.load(), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(hostMutex));
  EXPECT_TRUE(peer_.closeHandle(moduleMutex));
}

// A module that carries no copy of the platform leaves nothing behind that pins it in memory.
TEST(CrossModuleUnload, LastFreeLibraryUnloadsTheModule) {
  HMODULE first = LoadLibraryW(Utf8ToUtf16(WIN32_PEER_MODULE).c_str());
  HMODULE second = LoadLibraryW(Utf8ToUtf16(WIN32_PEER_MODULE).c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first, second);
  auto stillMapped = [] {
    void* handle = dlopen(WIN32_PEER_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  };
  ASSERT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(stillMapped());
  ASSERT_TRUE(FreeLibrary(second));
  EXPECT_FALSE(stillMapped());
  EXPECT_EQ(GetModuleHandleW(u"win32_peer"), nullptr);
  EXPECT_FALSE(FreeLibrary(second));
}
