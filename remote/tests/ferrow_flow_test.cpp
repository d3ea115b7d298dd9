// The receiver as a program, across three processes: reports on its remote, the service
// started on demand, this test's sink advised on it, and a stub player. No display here: a
// launch key starts the player, whose own single-instance rule would raise a running one.
#include <gtest/gtest.h>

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

}  // namespace
