// The virtual card's cable blind scan over the sample catalogue: what it reports for the cable
// multiplex against ffprobe's reading of the same file, which requests lock, which are refused,
// and that a stop ends it within one step, also from its own report.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/graphmaster/virtual_cable_scan.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// Runs the cable blind scan of a virtual card and checks the reports it sends from its own thread.
// A test gets a scan by card name from the sample catalogue, starts it with a Listener as the
// callback's context, and waits for the stop report before judging what was collected. The
// Listener's lock is shared between the scan's thread and the test's, and its accessors return
// copies. The same entry point starts and stops: a 1 as second argument starts a scan, a 0 with no
// callback stops it.
constexpr const char* kCableCard = "Corvexa Virtual DVB-T/C";

struct Report {
  INT message;
  INT progress;
  DvbcBlindScanProgram program;
};

// Collects the reports; the scan's thread calls in.
struct Listener {
  // Guards reports and done. The two stop fields below are read without it, so they must be set
  // before the scan starts.
  std::mutex lock;
  std::condition_variable stopped;
  std::vector<Report> reports;
  bool done = false;
  // Asked of the scan from inside its own report.
  CVirtualCableScan* stopOn = nullptr;
  INT stopMessage = 0;

  // Static so that it fits a plain function pointer; the context brings the Listener back.
  static void Callback(INT message, INT progress, DvbcBlindScanProgram program, void* context) {
    auto* self = static_cast<Listener*>(context);
    {
      std::lock_guard hold(self->lock);
      self->reports.push_back({message, progress, program});
      // Set under the lock, so that a waiter cannot test the flag and then miss the change before
      // it sleeps.
      if (message == DVBC_BLINDSCAN_STOP) self->done = true;
    }
    // Outside the locked block on purpose: the mutex is not recursive, so a report delivered
    // during the stop request would hang if this thread still held it.
    if (self->stopOn != nullptr && message == self->stopMessage)
      self->stopOn->DvbcBlindScanW(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (message == DVBC_BLINDSCAN_STOP) self->stopped.notify_all();
  }
  bool WaitStop() {
    std::unique_lock hold(lock);
    // The predicate covers a stop that came before the wait began. False means that none arrived
    // within a minute.
    return stopped.wait_for(hold, std::chrono::seconds(60), [this] { return done; });
  }
  std::vector<INT> Messages() {
    std::lock_guard hold(lock);
    std::vector<INT> out;
    for (const Report& r : reports) out.push_back(r.message);
    return out;
  }
  std::vector<DvbcBlindScanProgram> Programs() {
    std::lock_guard hold(lock);
    std::vector<DvbcBlindScanProgram> out;
    for (const Report& r : reports)
      if (r.message == DVBC_BLINDSCAN_NEWPROGFOUND) out.push_back(r.program);
    return out;
  }
};

// ffprobe's reading of a file's programs: one map of "program_num", "pmt_pid", "pcr_pid",
// "service_name", "service_provider" per program.
std::vector<std::map<std::string, std::string>> FfprobePrograms(const std::string& file) {
  std::vector<std::map<std::string, std::string>> programs;
  const std::string command = std::string(FFPROBE) + " -v error -show_programs -of flat '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // An empty result makes the caller's check for expected programs fail, rather than letting it
  // compare nothing.
  if (!pipe) return programs;
  char line[2048];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::string head = "programs.program.";
    // Finds the prefix at position 0 only, so other lines of the output are skipped.
    if (text.rfind(head, 0) != 0) continue;
    size_t dot = text.find('.', head.size());
    // From programs.program.0.program_num=1 this takes index 0, and the lines below take the key
    // program_num and the value 1.
    const size_t index = std::stoul(text.substr(head.size(), dot - head.size()));
    if (programs.size() <= index) programs.resize(index + 1);
    const size_t equals = text.find('=');
    std::string key = text.substr(dot + 1, equals - dot - 1);
    // The service names are printed as tags.service_name and the like; dropping the prefix lets
    // the test look them up directly. Tags of nested streams keep their longer key and cannot
    // collide.
    if (key.rfind("tags.", 0) == 0) key = key.substr(5);
    std::string value = text.substr(equals + 1);
    // Text values come quoted and numbers do not. Escapes inside the quotes stay as ffprobe wrote
    // them.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    programs[index][key] = value;
  }
  pclose(pipe);
  return programs;
}

// Stops at the first zero or after 260 units, so a name that fills its slot without a terminator
// is not read past the end.
std::string Name(const WCHAR (&slot)[260]) {
  size_t units = 0;
  while (units < 260 && slot[units] != 0) ++units;
  return Utf16ToUtf8(std::u16string_view(slot, units));
}

class CableScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeProcessHome("cable-scan");
    // Set before any test looks up a card; the 1 replaces a value inherited from the environment.
    setenv("CORVEXA_VIRTUAL_TUNERS", CORVEXA_SAMPLE_MUXES "/virtual_tuners.xml", 1);
  }
  // The whole default range of the scan page: 300-850 MHz at 200 kHz, 3420-6960 kS/s.
  HRESULT Start(CVirtualCableScan* scan, Listener& listener, INT mask, INT rateStart = 3420000,
                INT rateEnd = 6960000, INT step = 200, INT end = 850000) {
    // Frequencies and step are in kHz, rates in symbols per second. The multiplex at 346000 lies
    // exactly on the grid, 230 steps of 200 above 300000.
    return scan->DvbcBlindScanW(&Listener::Callback, 1, 300000, end, step, rateStart, rateEnd, 1000, mask, &listener);
  }
};

TEST_F(CableScanTest, OnlyACardWithCableMultiplexesAnswers) {
  EXPECT_NE(CVirtualCableScan::ForCard(kCableCard), nullptr);
  EXPECT_EQ(CVirtualCableScan::ForCard("Corvexa Virtual DVB-T"), nullptr);
  EXPECT_EQ(CVirtualCableScan::ForCard("no such card"), nullptr);
}

TEST_F(CableScanTest, ReportsEachServiceOfTheCableMultiplexAsFfprobeReadsIt) {
  ComPtr<CVirtualCableScan> scan = CVirtualCableScan::ForCard(kCableCard);
  ASSERT_NE(scan, nullptr);
  Listener listener;
  ASSERT_EQ(Start(scan.Get(), listener, -1), S_OK);
  ASSERT_TRUE(listener.WaitStop());
  const std::vector<INT> messages = listener.Messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), DVBC_BLINDSCAN_START);
  EXPECT_EQ(messages.back(), DVBC_BLINDSCAN_STOP);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), DVBC_BLINDSCAN_NEWFREQFOUND), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), DVBC_BLINDSCAN_PARSINGPROG), 1);

  const auto expected = FfprobePrograms(CORVEXA_SAMPLE_MUXES "/dvbc-346000.ts");
  const std::vector<DvbcBlindScanProgram> found = listener.Programs();
  ASSERT_FALSE(expected.empty());
  // Must hold before the loop, which indexes both lists together and so also expects the same
  // order.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const DvbcBlindScanProgram& p = found[i];
    // A copy, because the map's operator[] is not const. A key that ffprobe did not print reads as
    // an empty string and fails the numeric comparisons.
    auto want = expected[i];
    EXPECT_EQ(std::to_string(p.serviceId), want["program_num"]);
    EXPECT_EQ(std::to_string(p.pmtPid), want["pmt_pid"]);
    EXPECT_EQ(std::to_string(p.pcrPid), want["pcr_pid"]);
    EXPECT_EQ(Name(p.serviceName), want["service_name"]);
    EXPECT_EQ(Name(p.providerName), want["service_provider"]);
    // Reported in Hz although the request was in kHz.
    EXPECT_EQ(p.frequencyHz, 346000000);
    EXPECT_EQ(p.symbolRate, 6900000);
    EXPECT_EQ(p.modulation, 11);
    EXPECT_EQ(p.serviceType, 1);  // a digital television service
    EXPECT_EQ(p.scrambled, 0);
    EXPECT_NE(p.videoPid, 0);
    EXPECT_NE(p.audioPid, 0);
  }
  // The progress runs up to 100 and never back.
  INT last = -1;
  for (const Report& r : listener.reports)
    if (r.message == DVBC_BLINDSCAN_PROGRESS) {
      // Strictly greater, so a repeated value fails too; starting from -1 lets a first report of 0
      // pass.
      EXPECT_GT(r.progress, last);
      last = r.progress;
    }
  EXPECT_EQ(last, 100);
}

TEST_F(CableScanTest, ALockNeedsTheMultiplexsSymbolRateAndModulationInTheRequest) {
  struct Case {
    const char* what;
    INT mask, rateStart, rateEnd;
    size_t programs;
  };
  // The multiplex is 256-QAM at 6900000. Mask 0x02 | 0x08 lacks the 0x20 bit and finds nothing; an
  // upper rate of 6000000 lies below the multiplex's; a range of 6900000 to 6900000 still matches,
  // so both ends are inclusive.
  constexpr Case kCases[] = {
      {"every modulation", -1, 3420000, 6960000, 1},
      {"the device chooses", 0, 3420000, 6960000, 1},
      {"256-QAM alone", 0x20, 3420000, 6960000, 1},
      {"16-QAM and 64-QAM", 0x02 | 0x08, 3420000, 6960000, 0},
      {"rates below the multiplex's", -1, 3420000, 6000000, 0},
      {"the multiplex's rate alone", -1, 6900000, 6900000, 1},
  };
  // One scan object serves all the cases, so a finished scan has to accept a new start.
  ComPtr<CVirtualCableScan> scan = CVirtualCableScan::ForCard(kCableCard);
  ASSERT_NE(scan, nullptr);
  for (const Case& c : kCases) {
    Listener listener;
    ASSERT_EQ(Start(scan.Get(), listener, c.mask, c.rateStart, c.rateEnd), S_OK) << c.what;
    ASSERT_TRUE(listener.WaitStop()) << c.what;
    EXPECT_EQ(listener.Programs().size(), c.programs) << c.what;
  }
}

TEST_F(CableScanTest, AZeroStepOrAReversedRangeIsRefused) {
  ComPtr<CVirtualCableScan> scan = CVirtualCableScan::ForCard(kCableCard);
  ASSERT_NE(scan, nullptr);
  Listener listener;
  EXPECT_EQ(Start(scan.Get(), listener, -1, 3420000, 6960000, 0), E_INVALIDARG);
  // The end lies one step below the start of 300000.
  EXPECT_EQ(Start(scan.Get(), listener, -1, 3420000, 6960000, 200, 299800), E_INVALIDARG);
  EXPECT_EQ(Start(scan.Get(), listener, -1, 6960000, 3420000), E_INVALIDARG);
  // A missing callback is an error only when starting; with 0 as second argument it is the normal
  // form of a stop.
  EXPECT_EQ(scan->DvbcBlindScanW(nullptr, 1, 300000, 850000, 200, 3420000, 6960000, 1000, -1, nullptr), E_POINTER);
  EXPECT_TRUE(listener.Messages().empty());
}

TEST_F(CableScanTest, AStopFromItsOwnReportEndsTheScanBeforeTheServices) {
  ComPtr<CVirtualCableScan> scan = CVirtualCableScan::ForCard(kCableCard);
  ASSERT_NE(scan, nullptr);
  Listener listener;
  listener.stopOn = scan.Get();
  // This report comes before the services, so a stop made from within it must leave the program
  // list empty, yet the final stop report still has to arrive.
  listener.stopMessage = DVBC_BLINDSCAN_PARSINGPROG;
  ASSERT_EQ(Start(scan.Get(), listener, -1), S_OK);
  ASSERT_TRUE(listener.WaitStop());
  EXPECT_TRUE(listener.Programs().empty());
  EXPECT_EQ(listener.Messages().back(), DVBC_BLINDSCAN_STOP);
}

TEST_F(CableScanTest, AStopEndsASlowScanWithinOneStep) {
  // A demodulator that takes 20 ms per step over 1000 steps: the stop comes after the first.
  VirtualCard card;
  card.name = u"slow";
  card.lockMs = 20;
  card.standards = {DeliverySystem::DvbC};
  // Built straight from the card, without the catalogue. The card has no multiplexes, so no step
  // can lock.
  ComPtr<CVirtualCableScan> scan = MakeComObject<CVirtualCableScan>(card);
  Listener listener;
  listener.stopOn = nullptr;
  // From 300000 to 500000 by 200 is 1000 steps, about 20 seconds if nothing stopped it.
  ASSERT_EQ(scan->DvbcBlindScanW(&Listener::Callback, 1, 300000, 500000, 200, 3420000, 6960000, 1000, -1, &listener),
            S_OK);
  // Waits up to 10 seconds for a second report, so that the stop meets a scan already under way.
  for (int i = 0; i < 2000 && listener.Messages().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(scan->DvbcBlindScanW(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), S_OK);
  // The stop waited for the scan's thread: its last word is already there.
  EXPECT_FALSE(scan->Running());
  const std::vector<INT> messages = listener.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), DVBC_BLINDSCAN_STOP);
  // A small bound instead of an exact count, as a step or two may pass between the last poll and
  // the stop.
  EXPECT_LE(std::count(messages.begin(), messages.end(), DVBC_BLINDSCAN_PROGRESS), 3);
}

}  // namespace
