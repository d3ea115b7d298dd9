/*
 * Checks how a long recording is carried on in numbered files, from the name of the next part to
 * the moment of the change. Name building and the size limit are tested as plain functions, and
 * the choice of writer against fakes that log their calls. The split tick then runs over a fake
 * host: once the written size reaches the limit it stops the graph, switches the writer, runs the
 * graph and notifies, and the series moves on only if the new name was accepted. The last tests
 * hold the split gate against a stop from another thread and try a tick after the graph has
 * stopped.
 */
#include "graph/core/record_series.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "interfaces/recording_filters.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

std::u16string Series(const char16_t* base, LONG count, size_t outChars = kRecordNameChars) {
  // Filled with a non-zero character, so the terminator has to come from MakeSeriesFileName and
  // not from a cleared buffer.
  std::vector<WCHAR> out(outChars, u'#');
  if (!MakeSeriesFileName(base, count, out.data(), outChars)) return u"<refused>";
  return std::u16string(out.data());
}

TEST(RecordSeriesName, CutsAtTheLastDotOfTheFilePartOnly) {
  // The number goes before the last dot that follows the last slash or backslash, or at the end if
  // there is none. That is why ".hidden" becomes "_1.hidden": its only dot is the first character
  // of the file part.
  struct Case {
    const char16_t* base;
    LONG count;
    const char16_t* expected;
  } cases[] = {
      {u"D:\\Rec\\News.mpg", 1, u"D:\\Rec\\News_1.mpg"},
      {u"/rec/News.ts", 2, u"/rec/News_2.ts"},
      {u"/rec/News.2026.ts", 1, u"/rec/News.2026_1.ts"},
      // A dot in a folder name is no extension.
      {u"Rec.v1/News", 1, u"Rec.v1/News_1"},
      {u"Rec.v1\\News", 3, u"Rec.v1\\News_3"},
      {u"News", 12, u"News_12"},
      {u"/rec/.hidden", 1, u"/rec/_1.hidden"},
      {u"/rec/News.", 1, u"/rec/News_1."},
  };
  for (const Case& c : cases) EXPECT_EQ(Series(c.base, c.count), c.expected) << Utf16ToUtf8(c.base);
}

TEST(RecordSeriesName, RefusesWhatDoesNotFit) {
  // "abc_1.ts" is 8 characters and a terminator, so 9 is just enough and 8 is not. Count 10 makes
  // the name one longer, and 9 no longer holds it.
  EXPECT_EQ(Series(u"abc.ts", 1, 9), u"abc_1.ts");
  EXPECT_EQ(Series(u"abc.ts", 1, 8), u"<refused>");
  EXPECT_EQ(Series(u"abc.ts", 10, 9), u"<refused>");
  // The base alone exactly fills the buffer with its terminator, leaving no room for "_1".
  std::u16string full(kRecordNameChars - 1, u'a');
  EXPECT_EQ(Series(full.c_str(), 1), u"<refused>");
}

TEST(RecordSeriesName, SplitLimitIsNinetyEightPercent) {
  // The argument is in units of 1048576 bytes and the fraction is dropped: 4044 * 1048576 * 0.98 =
  // 4155632517.12. The result does not fit a signed 32-bit number.
  EXPECT_EQ(SplitLimitBytes(4044), 4155632517LL);
  EXPECT_EQ(SplitLimitBytes(2000), 2055208960LL);
  EXPECT_EQ(SplitLimitBytes(1996), 2051098542LL);
}

// A stock writer whose calls are recorded and can refuse.
class FakeSink final : public IFileSinkFilter2, public IMP4MultiplexerProperties {
 public:
  // The sink and mux flags decide which interfaces it admits to, so one class plays a stock
  // writer, a multiplexer or a filter with neither. Both bases derive from IUnknown, so the cast
  // has to name one of them.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSinkFilter2 && sink) {
      *ppv = static_cast<IFileSinkFilter2*>(this);
    } else if (riid == IID_IMP4MultiplexerProperties && mux) {
      *ppv = static_cast<IMP4MultiplexerProperties*>(this);
    } else if (riid == IID_IUnknown) {
      *ppv = static_cast<IFileSinkFilter2*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // The counts are constant because the fakes live on the test's stack and must not delete
  // themselves.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetFileName(LPCWSTR name, const AM_MEDIA_TYPE*) override {
    // Logged before the refusal, so a refused name still shows up in calls.
    calls.push_back("name " + Utf16ToUtf8(name));
    return refuseName ? E_ACCESSDENIED : S_OK;
  }
  HRESULT GetCurFile(LPWSTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT SetMode(DWORD mode) override {
    calls.push_back("mode " + std::to_string(mode));
    return S_OK;
  }
  HRESULT GetMode(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetProperty(LONG property, const void* value) override {
    calls.push_back("mp4 " + std::to_string(property) + " " + Utf16ToUtf8(static_cast<LPCWSTR>(value)));
    return S_OK;
  }
  IUnknown* Unknown() { return static_cast<IFileSinkFilter2*>(this); }

  bool sink = true;
  bool mux = false;
  bool refuseName = false;
  std::vector<std::string> calls;
};

TEST(RecordWriterSwitch, TakesTheFirstWriterPresentAndChecksEachResult) {
  FakeSink second, mp4;
  mp4.sink = false;
  mp4.mux = true;
  std::vector<std::string> fileWrite;
  RecordWriters writers;
  // Slot 0 stays empty, so the search has to pass over it to reach this writer.
  writers.stockWriters[1] = second.Unknown();
  writers.mp4Multiplexer = mp4.Unknown();

  // The stock writer: name, then overwrite mode.
  EXPECT_EQ(SwitchRecordWriter(writers, u"a_1.ts", WriterOrder::FileWriteThenStock), S_OK);
  EXPECT_EQ(second.calls, (std::vector<std::string>{"name a_1.ts", "mode 1"}));

  // Refused: no mode is set, so a run cannot truncate the finished part.
  second.calls.clear();
  // Stays set to the end of the test; the later steps must not reach this writer at all, which its
  // empty call list shows.
  second.refuseName = true;
  EXPECT_EQ(SwitchRecordWriter(writers, u"a_2.ts", WriterOrder::FileWriteThenStock), E_ACCESSDENIED);
  EXPECT_EQ(second.calls, (std::vector<std::string>{"name a_2.ts"}));

  // The analog exception order asks the multiplexer before the stock writers.
  second.calls.clear();
  EXPECT_EQ(SwitchRecordWriter(writers, u"a_3.mp4", WriterOrder::FileWriteThenMp4ThenStock), S_OK);
  // The multiplexer gets the name as a wide string through property 8, with no mode call after it.
  EXPECT_EQ(mp4.calls, (std::vector<std::string>{"mp4 8 a_3.mp4"}));
  EXPECT_TRUE(second.calls.empty());

  // A writer present without IFileSinkFilter2 ends the search.
  FakeSink noSink;
  noSink.sink = false;
  writers.stockWriters[0] = noSink.Unknown();
  // The failed query is returned as it is, and the usable writer in slot 1 is not tried in its
  // place.
  EXPECT_EQ(SwitchRecordWriter(writers, u"a_4.ts", WriterOrder::FileWriteThenStock), E_NOINTERFACE);
  EXPECT_TRUE(second.calls.empty());

  // The FileWrite filter comes first: name, then mode 1 with size -1; a refused name stops there.
  writers.fileWriteSetName = [&](LPCWSTR name) {
    fileWrite.push_back("name " + Utf16ToUtf8(name));
    // A name that starts with x is refused, so the same callback serves the accepted and the
    // refused case.
    return name[0] == u'x' ? E_FAIL : S_OK;
  };
  writers.fileWriteSetMode = [&](LONG mode, DWORD low, DWORD high) {
    // The size of -1 travels as two 32-bit halves, each of which prints as 4294967295.
    fileWrite.push_back("mode " + std::to_string(mode) + " " + std::to_string(low) + " " + std::to_string(high));
    return S_OK;
  };
  EXPECT_EQ(SwitchRecordWriter(writers, u"b_1.ts", WriterOrder::FileWriteThenStockThenMp4), S_OK);
  EXPECT_EQ(SwitchRecordWriter(writers, u"x_1.ts", WriterOrder::FileWriteThenStockThenMp4), E_FAIL);
  EXPECT_EQ(fileWrite, (std::vector<std::string>{"name b_1.ts", "mode 1 4294967295 4294967295", "name x_1.ts"}));

  // Nothing present.
  EXPECT_EQ(SwitchRecordWriter(RecordWriters{}, u"c_1.ts", WriterOrder::FileWriteThenStockThenMp4), S_FALSE);
}

TEST(RecordWriterSwitch, DigitalExceptionOrderFallsBackToTheMultiplexer) {
  FakeSink mp4;
  mp4.sink = false;
  mp4.mux = true;
  RecordWriters writers;
  writers.mp4Multiplexer = mp4.Unknown();
  // This order leaves the multiplexer out even when it is the only writer, and S_FALSE says that
  // nothing was switched. The single call counted at the end belongs to the second switch.
  EXPECT_EQ(SwitchRecordWriter(writers, u"n_1.mp4", WriterOrder::FileWriteThenStock), S_FALSE);
  EXPECT_EQ(SwitchRecordWriter(writers, u"n_1.mp4", WriterOrder::FileWriteThenStockThenMp4), S_OK);
  EXPECT_EQ(mp4.calls.size(), 1u);
}

struct FakeSplitHost : IRecordSplitHost {
  HRESULT GetWrittenSize(ULONGLONG* bytes) override {
    *bytes = written;
    // The size is written even when the result is a failure, so a test can offer a tempting size
    // that must not be used.
    return sizeResult;
  }
  bool GraphRunning() override { return running; }
  double CurrentPositionSeconds() override { return position; }
  // Only logged: running stays as the test set it, so the next tick still finds a running graph.
  void StopGraph() override { calls.push_back("stop"); }
  void RunGraph() override { calls.push_back("run"); }
  HRESULT SwitchWriter(LPCWSTR name) override {
    calls.push_back("switch " + Utf16ToUtf8(name));
    return switchResult;
  }
  void NotifyNewFile() override { calls.push_back("notify"); }

  bool running = true;
  ULONGLONG written = 0;
  HRESULT sizeResult = S_OK;
  HRESULT switchResult = S_OK;
  double position = 10;
  std::vector<std::string> calls;
};

TEST(RecordSplitTick, SplitsAtTheLimitAndNamesTheSeries) {
  MakeProcessHome("record-series");
  CRecordFileSeries series;
  ASSERT_TRUE(series.Begin(u"/rec/News.ts", 4044));
  FakeSplitHost host;
  // One byte below the limit for 4044.
  host.written = 4155632516ULL;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::NotYet);
  // Now the size is well past the limit but the query fails, and the tick must not act on it.
  host.sizeResult = E_FAIL;
  host.written = 5000000000ULL;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::NotYet);
  EXPECT_TRUE(host.calls.empty());

  host.sizeResult = S_OK;
  // Exactly the limit is enough to split.
  host.written = 4155632517ULL;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Split);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "switch /rec/News_1.ts", "run", "notify"}));
  // The size was not reset, so this tick splits again. The name is built from the base given to
  // Begin, which gives News_2 and not News_1_2.
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Split);
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"/rec/News_2.ts");
  EXPECT_EQ(series.m_nRecordFileCount, 2);
  // The host reports position 10 at each of the two splits, and the series adds them up.
  EXPECT_DOUBLE_EQ(series.m_dRecordedDuration, 20);
}

TEST(RecordSplitTick, RefusedNameKeepsTheCurrentFileAndPostsNothing) {
  MakeProcessHome("record-series-refused");
  CRecordFileSeries series;
  ASSERT_TRUE(series.Begin(u"Rec.v1/News", 1));
  FakeSplitHost host;
  // A limit of 1 comes to 1027604 bytes, so this size is past it.
  host.written = 2000000;
  host.switchResult = E_ACCESSDENIED;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Refused);
  // The size is still past the limit, so the next tick tries again. A refusal uses up no number:
  // the first accepted name below is still _1.
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Refused);
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"Rec.v1/News");
  EXPECT_EQ(series.m_nRecordFileCount, 0);
  EXPECT_DOUBLE_EQ(series.m_dRecordedDuration, 0);
  for (const std::string& call : host.calls) EXPECT_NE(call, "notify");
  EXPECT_TRUE(series.FirstRefusal() == false);  // logged once already

  host.switchResult = S_OK;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Split);
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"Rec.v1/News_1");
  // FirstRefusal answers true once and then false until a split succeeds, so a writer that keeps
  // refusing is logged once and a later series of refusals is logged again.
  EXPECT_TRUE(series.FirstRefusal());
}

TEST(RecordSeriesReported, Mp4NamesAreCopiedBounded) {
  MakeProcessHome("record-series-mp4");
  CRecordFileSeries series;
  ASSERT_TRUE(series.Begin(u"/rec/a_long_recording_name.mp4", 0));
  EXPECT_EQ(series.TakeReportedName(u"/rec/b.mp4", false), CRecordFileSeries::Reported::Taken);
  // A shorter name leaves nothing of the longer one behind.
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"/rec/b.mp4");
  // With false, a repeated name leaves the count alone; with true, it is still reported as Same
  // but counted.
  EXPECT_EQ(series.TakeReportedName(u"/rec/b.mp4", false), CRecordFileSeries::Reported::Same);
  EXPECT_EQ(series.m_nRecordFileCount, 1);
  // The digital object counts every report.
  EXPECT_EQ(series.TakeReportedName(u"/rec/b.mp4", true), CRecordFileSeries::Reported::Same);
  EXPECT_EQ(series.m_nRecordFileCount, 2);
  // As many characters as the buffer holds, so the terminator no longer fits. The refusal leaves
  // both name and count untouched, even with every report counted, and Begin keeps to the same
  // bound.
  std::u16string overlong(kRecordNameChars, u'x');
  EXPECT_EQ(series.TakeReportedName(overlong.c_str(), true), CRecordFileSeries::Reported::Refused);
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"/rec/b.mp4");
  EXPECT_EQ(series.m_nRecordFileCount, 2);
  EXPECT_FALSE(series.Begin(overlong.c_str(), 1));
}

}  // namespace

namespace {

// Whether another thread (the owner's, stopping the recording) could take the split gate now.
bool OwnerCouldStop(CRecordFileSeries& series) {
  bool took = false;
  // The attempt needs a thread of its own, because trying a mutex from the thread that already
  // holds it says nothing about others. A lock it gets is given back at once, and the join makes
  // took safe to read.
  std::thread owner([&] {
    took = series.SplitGate().try_lock();
    if (took) series.SplitGate().unlock();
  });
  owner.join();
  return took;
}

// At each step of a split, what the owner's stop would find.
struct GateWatchingHost : FakeSplitHost {
  // Keeps a reference, so the series has to outlive the host.
  explicit GateWatchingHost(CRecordFileSeries& s) : series(s) {}
  // Probes after the graph has stopped, while RunGraph probes before it runs again, so the samples
  // span the whole gap between the two.
  void StopGraph() override {
    FakeSplitHost::StopGraph();
    ownerStopped.push_back(OwnerCouldStop(series));
  }
  HRESULT SwitchWriter(LPCWSTR name) override {
    ownerStopped.push_back(OwnerCouldStop(series));
    return FakeSplitHost::SwitchWriter(name);
  }
  void RunGraph() override {
    ownerStopped.push_back(OwnerCouldStop(series));
    FakeSplitHost::RunGraph();
  }
  CRecordFileSeries& series;
  std::vector<bool> ownerStopped;
};

}  // namespace

// The owner's stop cannot land between a split's stop and its run: the run would start the
// stopped recording again, into a part the teardown leaves empty.
TEST(RecordSplitTick, TheOwnersStopWaitsForASplitInFlight) {
  MakeProcessHome("record-series-gate");
  CRecordFileSeries series;
  ASSERT_TRUE(series.Begin(u"/rec/News.wav", 1));
  GateWatchingHost host(series);
  host.written = 2000000;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::Split);
  // One probe each for stop, switch and run; the gate has to be held at all three.
  EXPECT_EQ(host.ownerStopped, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(OwnerCouldStop(series)) << "the gate opens when the split is done";
}

// A tick that comes after the owner stopped the recording (its size past the limit) leaves it
// stopped, in the file it had.
TEST(RecordSplitTick, ATickAfterTheOwnersStopLeavesTheRecordingStopped) {
  MakeProcessHome("record-series-stopped");
  CRecordFileSeries series;
  ASSERT_TRUE(series.Begin(u"/rec/News.wav", 1));
  FakeSplitHost host;
  host.written = 2000000;
  // The size alone would cause a split, so the stopped graph is the only thing that holds the tick
  // back.
  host.running = false;
  EXPECT_EQ(RecordSplitTick(series, host, "test"), SplitResult::NotYet);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(std::u16string(series.m_wszRecordFile), u"/rec/News.wav");
  EXPECT_EQ(series.m_nRecordFileCount, 0);
}
