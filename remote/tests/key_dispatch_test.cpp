// The receiver's key flow on fakes: the desktop (windows, starting programs) and the service.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "remote/key_dispatch.h"

namespace {

// Calls DispatchRemoteKey directly and checks what it left on a fake desktop and a fake service.
// Keys 20, 22, 65 and 94 raise a running player or else start it from the two registry values the
// fixture writes; the other keys tried go to the service, except 116. A launch key also reaches
// the service when the player was raised or could not be started, so the tests compare both
// recordings.
class FakeDesktop : public ReceiverDesktop {
 public:
  bool playerRunning = false;
  bool metro = false;
  bool startWorks = true;
  // The space is there even without parameters, so key 94 is recorded as the program and a
  // trailing space.
  std::vector<std::u16string> started;  // program + " " + parameters
  int raised = 0;

  bool MetroShown(const std::u16string&) override { return metro; }
  bool Start(const std::u16string& program, const std::u16string& parameters) override {
    // Recorded whatever startWorks says, so a failed start counts as an attempt too.
    started.push_back(program + u" " + parameters);
    return startWorks;
  }
  bool RaisePlayer() override {
    if (playerRunning) ++raised;
    return playerRunning;
  }
};

class FakeService : public ComObject<IZelkRemoteService> {
 public:
  HRESULT result = S_OK;
  std::vector<LONG> keys;
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetDefaultPath(BSTR) override { return S_OK; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Initialize() override { return S_OK; }
  HRESULT Uninitialize() override { return S_OK; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT SetHIDData(LONG key) override {
    // Kept even when result is a failure, so the list holds the attempts, not the successes.
    keys.push_back(key);
    return result;
  }
};

const char16_t* kDispatchPlayerKey = u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

void setValue(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kDispatchPlayerKey, &key), ERROR_SUCCESS);
  // The size is in bytes and includes the terminating zero: the 10 characters of "/opt/zelk/" give
  // (10 + 1) * 2 = 22.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

class KeyDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("key-dispatch-test");
    // The path ends in a slash because it is joined to the name as it stands: the two give
    // /opt/zelk/corvexa-tv-player.
    setValue(u"Application Path", u"/opt/zelk/");
    setValue(u"Application Name", u"corvexa-tv-player");
  }
  FakeDesktop desktop;
  ComPtr<FakeService> service = MakeComObject<FakeService>();
};

TEST_F(KeyDispatch, LaunchKeysStartThePlayerOrRaiseIt) {
  struct Case {
    LONG key;
    const char16_t* started;
  };
  const Case cases[] = {{20, u"/opt/zelk/corvexa-tv-player /livetv"},
                        {22, u"/opt/zelk/corvexa-tv-player /myvideo"},
                        {65, u"/opt/zelk/corvexa-tv-player /recordedtv"},
                        {94, u"/opt/zelk/corvexa-tv-player "}};
  for (const Case& c : cases) {
    FakeDesktop fresh;
    auto fakeService = MakeComObject<FakeService>();
    DispatchRemoteKey(c.key, fakeService.Get(), fresh);
    EXPECT_EQ(fresh.started, std::vector<std::u16string>{c.started}) << c.key;
    EXPECT_TRUE(fakeService->keys.empty()) << "a key that started the player is not passed on: " << c.key;

    // The same fakes serve the second half: the service's list is still empty from the first, so
    // exactly one entry shows that only the raise passed the key on.
    fresh.started.clear();
    fresh.playerRunning = true;
    DispatchRemoteKey(c.key, fakeService.Get(), fresh);
    EXPECT_TRUE(fresh.started.empty()) << c.key;
    EXPECT_EQ(fresh.raised, 1) << c.key;
    EXPECT_EQ(fakeService->keys, std::vector<LONG>{c.key}) << "a running player gets the key too: " << c.key;
  }
}

TEST_F(KeyDispatch, OtherKeysGoToTheServiceExcept116) {
  // 117 sits next to 116 to show that only that exact value is held back; 0, the result for an
  // unlisted code, is passed on.
  for (LONG key : {0, 14, 44, 116, 117, 63}) DispatchRemoteKey(key, service.Get(), desktop);
  EXPECT_EQ(service->keys, (std::vector<LONG>{0, 14, 44, 117, 63}));
  EXPECT_TRUE(desktop.started.empty());
}

TEST_F(KeyDispatch, FullScreenAppInFrontStartsTheCheckProgramFirst) {
  // No player is running, so two starts are expected, and the comparison fixes their order: the
  // desktop has to show before the player opens.
  desktop.metro = true;
  DispatchRemoteKey(20, service.Get(), desktop);
  EXPECT_EQ(desktop.started, (std::vector<std::u16string>{u"/opt/zelk/Glimmerpane ",
                                                          u"/opt/zelk/corvexa-tv-player /livetv"}));
}

TEST_F(KeyDispatch, WithoutServiceNothingHappens) {
  // A launch key and an ordinary one: without a service the launch key must not even touch the
  // desktop.
  DispatchRemoteKey(20, nullptr, desktop);
  DispatchRemoteKey(14, nullptr, desktop);
  EXPECT_TRUE(desktop.started.empty());
  EXPECT_EQ(desktop.raised, 0);
}

TEST_F(KeyDispatch, MissingOrOverlongRegistryValuesPassTheLaunchKeyOn) {
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string program;
    bool deleteKey;
  };
  // In the second case the values have 206 and 80 characters and are too long only when joined, at
  // 286; in the third the path alone has 302.
  const Case cases[] = {
      {"no key", u"", u"", true},
      {"joined path too long", u"/opt/" + std::u16string(200, u'p') + u"/", std::u16string(80, u'n'), false},
      {"value too long", u"/" + std::u16string(300, u'p') + u"/", u"player", false},
  };
  for (const Case& c : cases) {
    if (c.deleteKey) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDispatchPlayerKey);
    } else {
      setValue(u"Application Path", c.path);
      setValue(u"Application Name", c.program);
    }
    auto fakeService = MakeComObject<FakeService>();
    FakeDesktop fresh;
    DispatchRemoteKey(20, fakeService.Get(), fresh);
    EXPECT_TRUE(fresh.started.empty()) << c.name;
    EXPECT_EQ(fakeService->keys, std::vector<LONG>{20}) << c.name;
  }
}

TEST_F(KeyDispatch, EmptyNameStartsThePathAlone) {
  setValue(u"Application Name", u"");
  // This path names the program itself: the expected start is the path unchanged, with no slash or
  // name added before the switch.
  setValue(u"Application Path", u"/opt/zelk/player");
  DispatchRemoteKey(22, service.Get(), desktop);
  EXPECT_EQ(desktop.started, std::vector<std::u16string>{u"/opt/zelk/player /myvideo"});
}

TEST_F(KeyDispatch, FailedStartOrDeadServiceLosesOnlyThatKey) {
  desktop.startWorks = false;
  DispatchRemoteKey(20, service.Get(), desktop);
  EXPECT_EQ(service->keys, std::vector<LONG>{20}) << "a player that did not start: the service gets the key";
  // The dead service costs only key 14: the same pointer gets key 15 once calls work again, with
  // no reconnect between.
  service->result = RPC_E_DISCONNECTED;
  DispatchRemoteKey(14, service.Get(), desktop);
  service->result = S_OK;
  DispatchRemoteKey(15, service.Get(), desktop);
  EXPECT_EQ(service->keys, (std::vector<LONG>{20, 14, 15}));
}

}  // namespace
