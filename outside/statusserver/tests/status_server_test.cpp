// The status server: the call at slot 9, and start and end of two clients logged by the real
// server program started on demand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outside/statusserver/status_server.h"
#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"

namespace {

// Keeps the text after the last space, so "<time> end" gives "end"; a line without a space is kept
// whole, since npos + 1 is 0. A missing log gives an empty list.
std::vector<std::string> LogWords() {
  std::ifstream log(StatusServer::LogPath());
  std::vector<std::string> words;
  std::string line;
  while (std::getline(log, line)) words.push_back(line.substr(line.rfind(' ') + 1));
  return words;
}

class StatusServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter outlives each fixture object, so tests run in one process get separate homes
    // (ss1, ss2) and do not read each other's log.
    static int tests = 0;
    MakeProcessHome(std::string("ss") + std::to_string(++tests));
    RegisterZelkStatusServerMarshaller();
  }
};

TEST_F(StatusServerTest, SlotNineTakesTheEndingFlag) {
  auto server = MakeComObject<StatusServer>();
  IZelkStatusServer* p = server.Get();
  // Reads the table pointer at the start of the object. Slots 0 to 2 belong to IUnknown and 3 to 8
  // to the reserved methods, so index 9 is SetPlayerStatus, called with the object as its first
  // argument.
  void** table = *reinterpret_cast<void***>(p);
  using Status = HRESULT (*)(IZelkStatusServer*, VARIANT_BOOL);
  EXPECT_EQ(reinterpret_cast<Status>(table[9])(p, VARIANT_FALSE), S_OK);
  EXPECT_EQ(reinterpret_cast<Status>(table[9])(p, VARIANT_TRUE), S_OK);
  EXPECT_EQ(LogWords(), (std::vector<std::string>{"start", "end"}));
}

TEST_F(StatusServerTest, TwoClientsThroughTheServerProgramAreLoggedInOrder) {
  // The key written here is what lets CoCreateInstance find and start the program.
  ASSERT_EQ(RunProgram({STATUS_SERVER_PROGRAM, "/RegServer"}), 0);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  for (VARIANT_BOOL ending : {VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE}) {
    // Declared inside the loop, so each pass releases its object before the next one connects, and
    // all are released before CoUninitialize.
    ComPtr<IZelkStatusServer> server;
    ASSERT_EQ(CoCreateInstance(CLSID_ZelkStatusServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkStatusServer,
                               reinterpret_cast<void**>(server.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(server->SetPlayerStatus(ending), S_OK);
  }
  CoUninitialize();
  EXPECT_EQ(LogWords(), (std::vector<std::string>{"start", "start", "end", "end"}));
}

// This test never runs /RegServer, so creation has to fail and no log line may appear.
TEST_F(StatusServerTest, AClientWithNoServerRegisteredIsRefused) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ComPtr<IZelkStatusServer> server;
  EXPECT_NE(CoCreateInstance(CLSID_ZelkStatusServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkStatusServer,
                             reinterpret_cast<void**>(server.ReleaseAndGetAddressOf())),
            S_OK);
  CoUninitialize();
  EXPECT_TRUE(LogWords().empty());
}

}  // namespace
