// Private to the receiver's tests: a receiver process with its remote on a pipe, the service
// registered in the test's own home, a stub player, and a sink advised on the service.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interfaces/remote_service.h"
#include "platform/com/com.h"
#include "platform/testing/hex_bytes.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/testing/recording_dispatch.h"
#include "platform/testing/run_command.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

extern char** environ;

using RemoteEvent = std::array<LONG, 3>;

// The player's side of the service: records each key event's three integers.
using RecordingSink = RecordingDispatch;

inline const char16_t* kPlayerKey = u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

class ReceiverSession {
 public:
  // A fresh home; the service registered there; the player's folder with a stub player that
  // appends its switch to "started.txt" beside it.
  explicit ReceiverSession(const std::string& name) {
    home_ = MakeProcessHome(name);
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::create_directories(home_ / "player");
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    EXPECT_EQ(run({REMOTE_SERVICE_PROGRAM, "/RegServer"}), 0);
    std::ofstream(PlayerFolder() / "player") << "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/started.txt\"\n";
    std::filesystem::permissions(PlayerFolder() / "player", std::filesystem::perms::owner_all);
    SetPlayerValues(PlayerFolder().string() + "/", "player");
  }
  ~ReceiverSession() {
    StopReceiver();
    if (point_ && cookie_) point_->Unadvise(cookie_);
    point_.Reset();
    service_.Reset();
  }

  std::filesystem::path PlayerFolder() const { return home_ / "player"; }

  void SetPlayerValues(const std::string& path, const std::string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kPlayerKey, &key), ERROR_SUCCESS);
    for (auto [value, text] : {std::pair{u"Application Path", Utf8ToUtf16(path)}, {u"Application Name", Utf8ToUtf16(name)}})
      RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  void DeletePlayerValues() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPlayerKey); }

  // The switches the stub player was started with, one per start.
  std::vector<std::string> Started() const {
    std::vector<std::string> lines;
    std::ifstream in(PlayerFolder() / "started.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Creates the service (started on demand) and advises the sink on it.
  void Advise() {
    RegisterZelkRemoteServiceMarshaller();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                               reinterpret_cast<void**>(service_.ReleaseAndGetAddressOf())),
              S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(service_->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(container.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_ZelkRemoteEvents, point_.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(point_->Advise(sink_.Get(), &cookie_), S_OK);
  }
  RecordingSink& Sink() { return *sink_.Get(); }

  // Starts the receiver (ferrow_fakehid), with or without the display, with its arguments.
  void StartReceiver(bool withDisplay, std::vector<std::string> args = {}) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (withDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), FERROW_FAKEHID_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&receiver_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    remote_ = fds[1];
  }
  // One report from the remote (hex, report ID first).
  void Send(const char* hex) {
    std::vector<BYTE> report = HexBytes(hex);
    report.insert(report.begin(), static_cast<BYTE>(report.size()));
    ASSERT_EQ(::write(remote_, report.data(), report.size()), static_cast<ssize_t>(report.size()));
  }
  void StopReceiver() {
    if (remote_ >= 0) ::close(remote_);
    remote_ = -1;
    if (receiver_ > 0) {
      ::kill(receiver_, SIGTERM);
      ::waitpid(receiver_, nullptr, 0);
    }
    receiver_ = 0;
  }

  static int run(const std::vector<std::string>& args) { return RunProgram(args); }


 private:
  std::filesystem::path home_;
  ComPtr<IZelkRemoteService> service_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  ComPtr<RecordingSink> sink_ = MakeComObject<RecordingSink>(kRemoteDataDispid);
  pid_t receiver_ = 0;
  int remote_ = -1;
};

inline std::vector<RemoteEvent> KeyEvents(LONG key) { return {{key, 1225, 0}, {key, 1226, 0}}; }
