// The receiver as a program, across three processes: reports on its remote, the service
// started on demand, this test's sink advised on it, and a stub player. No display here: a
// launch key starts the player, whose own single-instance rule would raise a running one.
#include <gtest/gtest.h>

#include "platform/testing/uhid_device.h"
#include "remote/tests/ferrow_session.h"

namespace {

TEST(FerrowFlow, KeysReachTheSinkOrStartThePlayer) {
  ReceiverSession session("ferrow-flow");
  session.Advise();
  session.StartReceiver(false);

  session.Send("032500");  // launch key 20: the player starts with "/livetv", the service hears nothing
  ASSERT_TRUE(Eventually([&] { return session.Started().size() == 1; }));
  EXPECT_EQ(session.Started(), std::vector<std::string>{"/livetv"});
  session.Send("030000");    // the release report: 116, kept from the service
  session.Send("034c00");    // a code with no key: 0, passed on
  session.Send("02002000");  // consumer form: 14
  session.Send("030300");    // a short vendor report maps through its bytes only: code 3, key 0
  session.Send("0900");      // a report ID of no collection: nothing
  session.Send("034a00");    // launch key 22
  std::vector<RemoteEvent> expected;
  for (LONG key : {0, 14, 0})
    for (const RemoteEvent& e : KeyEvents(key)) expected.push_back(e);
  EXPECT_TRUE(Eventually([&] { return session.Sink().Events().size() >= expected.size(); }));
  ASSERT_TRUE(Eventually([&] { return session.Started().size() == 2; }));
  EXPECT_EQ(session.Started(), (std::vector<std::string>{"/livetv", "/myvideo"}));
  EXPECT_EQ(session.Sink().Events(), expected);

  // Without the player's registry values a launch key goes to the service like any other.
  session.DeletePlayerValues();
  session.Send("032500");
  for (const RemoteEvent& e : KeyEvents(20)) expected.push_back(e);
  EXPECT_TRUE(Eventually([&] { return session.Sink().Events().size() >= expected.size(); }));
  EXPECT_EQ(session.Sink().Events(), expected);
  EXPECT_EQ(session.Started().size(), 2u);
}

// A virtual remote with the two collections through /dev/uhid (only with CORVEXA_DEVICE_TESTS=1);
// the receiver reads that device alone.
TEST(FerrowFlow, VirtualRemoteStartsThePlayer) {
  if (!UhidTestsWanted()) GTEST_SKIP() << "set CORVEXA_DEVICE_TESTS=1 to make a virtual device";
  const char* kDescriptor =
      "050c0901a101" "8502" "1500" "26ff03" "1900" "2aff03" "7510" "9501" "8100" "7508" "8101" "c0"
      "06bcff0988a101" "8503" "7508" "9508" "1500" "26ff00" "0901" "8100" "c0";
  std::string name = "corvexa-ferrow-test-" + std::to_string(::getpid());
  UhidDevice remote(name, HexBytes(kDescriptor));
  ASSERT_TRUE(remote.Created()) << "/dev/uhid cannot be written";
  ReceiverSession session("ferrow-uhid");
  session.Advise();
  session.StartReceiver(false, {"--uhid-name", name});
  // Key 0 goes to the sink: once it arrives, the receiver reads the device.
  ASSERT_TRUE(Eventually([&] {
    remote.Send(HexBytes("034c00"));
    return Eventually([&] { return !session.Sink().Events().empty(); }, 200);
  }));
  remote.Send(HexBytes("032500"));
  EXPECT_TRUE(Eventually([&] { return session.Started() == std::vector<std::string>{"/livetv"}; }));
}

}  // namespace
