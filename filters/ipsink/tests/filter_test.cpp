// The IP sink filter against the recording adapter: the entry table, counting, the multicast
// sync, the bytes handed to the adapter, and the module as its users register and load it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "filters/ipsink/FrameQueue.h"
#include "filters/ipsink/IPSinkDevice.h"
#include "filters/ipsink/IPSinkFilter.h"
#include "filters/ipsink/tests/frame_source.h"
#include "filters/ipsink/tests/test_support.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/device.h"
#include "platform/win32/registry.h"

#include <thread>

namespace {

// kA and kB carry the 01-00-5E prefix of IPv4 multicast, kC is a unicast address, and kZero is the
// value that ends the filter's walk through its table.
const Mac kA = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
const Mac kB = {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x01};
const Mac kC = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kZero = {};

// Sets HOME on the first call and only returns the path afterwards. Tests call it before creating
// a filter or loading the module, so code that reads HOME finds the test's own directory.
const std::filesystem::path& Home() {
  static const std::filesystem::path home = [] {
    std::filesystem::path path = MakeProcessHome("ipsink");
    setenv("HOME", path.c_str(), 1);
    return path;
  }();
  return home;
}

// A filter made from the core library, paused so its pin takes samples.
struct Sink {
  // The adapter has to be in place before CreateInstance, because the filter opens it while being
  // made; the test of a filter without adapter relies on the same order.
  Sink() {
    Home();
    UseRecordingAdapter();
    HRESULT hr = S_OK;
    filter = ComPtr<CIPSinkFilter>(static_cast<CIPSinkFilter*>(CIPSinkFilter::CreateInstance(nullptr, &hr)));
    EXPECT_EQ(hr, S_OK);
    pin = static_cast<CIPSinkInputPin*>(filter->GetPin(0));
    EXPECT_EQ(filter->Pause(), S_OK);
  }
  // Stops the filter before the ComPtr lets go of it, so it is not destroyed while paused.
  ~Sink() {
    if (filter) filter->Stop();
  }
  // Calls Receive directly on the calling thread, without a graph. The sample is a local, so the
  // pin must be finished with it when Receive returns.
  HRESULT Push(std::vector<BYTE> frame) {
    FakeSample sample(std::move(frame));
    return pin->Receive(&sample);
  }
  // Lists the addresses in table order, which lets a test check the renumbering and the contents
  // with one comparison.
  std::vector<Mac> Macs() {
    std::vector<Mac> out;
    for (INT i = 0; i < filter->GetEntryCount(); ++i) {
      IPSinkEntry entry{};
      EXPECT_EQ(filter->GetEntry(i, &entry), 1);
      Mac mac;
      std::memcpy(mac.data(), entry.mac, 6);
      out.push_back(mac);
    }
    return out;
  }
  IPSinkEntry At(INT index) {
    IPSinkEntry entry{};
    EXPECT_EQ(filter->GetEntry(index, &entry), 1) << index;
    return entry;
  }

  ComPtr<CIPSinkFilter> filter;
  // Not released here, and used only while `filter` is held.
  CIPSinkInputPin* pin = nullptr;
};

TEST(IPSinkEntryTable, AddsUpdatesRemovesWithRenumbering) {
  Sink sink;
  auto& table = *sink.filter;
  EXPECT_EQ(table.GetEntryCount(), 0);
  IPSinkEntry probe{};
  EXPECT_EQ(table.GetEntry(0, &probe), 0);
  // The entries take the indices 0, 1 and 2 in the order they are added.
  for (const Mac& mac : {kA, kB, kC}) EXPECT_EQ(table.AddEntry(EntryFor(mac)), 1);
  EXPECT_EQ(table.GetEntryCount(), 3);
  EXPECT_EQ(table.GetEntry(3, &probe), 0);  // the count is no index
  EXPECT_EQ(table.GetEntry(-1, &probe), 0);

  // An update replaces the whole record, address included: entry 1 turns from kB into kC, not in
  // use, with a counter of 77.
  IPSinkEntry changed = EntryFor(kC, 0, 77);
  changed.pid = 0x1FF;
  EXPECT_EQ(table.UpdateEntry(1, changed), 1);
  EXPECT_EQ(table.UpdateEntry(3, changed), 0);
  EXPECT_EQ(sink.At(1).pid, 0x1FFu);
  EXPECT_EQ(sink.At(1).byteCounter, 77u);

  EXPECT_EQ(table.RemoveEntry(1), 1);
  // Two entries are left after the removal, so index 2 no longer exists.
  EXPECT_EQ(table.RemoveEntry(2), 0);
  EXPECT_EQ(sink.Macs(), (std::vector<Mac>{kA, kC}));  // the former entry 2 is entry 1 now
  EXPECT_EQ(table.RemoveAllEntries(), 1);
  EXPECT_EQ(table.GetEntryCount(), 0);
  // Clearing an empty table also succeeds.
  EXPECT_EQ(table.RemoveAllEntries(), 1);

  // The mode is stored as given, not reduced to 0 or 1.
  EXPECT_EQ(table.SetFilterMode(5), 1);
  EXPECT_EQ(table.GetFilterMode(), 5);
}

// Each case sends one frame to kA through a table of its own and compares every counter. The table
// decides only what is counted: a frame that matches no entry is still sent, and only its length
// can keep it from the adapter.
TEST(IPSinkReceive, CountsTheFirstInUseEntryAndSendsEveryFrameLongerThan18Bytes) {
  struct Case {
    const char* name;
    std::vector<IPSinkEntry> table;
    size_t length;
    std::vector<DWORD> counters;  // after the frame to kA
    bool sent;
  } cases[] = {
      {"18 bytes: dropped", {EntryFor(kA)}, 18, {0}, false},
      {"19 bytes: counted and sent", {EntryFor(kA)}, 19, {19}, true},
      {"first of two equal MACs", {EntryFor(kA), EntryFor(kA)}, 100, {100, 0}, true},
      {"not in use: passed over", {EntryFor(kA, 0), EntryFor(kA)}, 100, {0, 100}, true},
      {"zero MAC ends the walk", {EntryFor(kB), EntryFor(kZero), EntryFor(kA)}, 100, {0, 0, 0}, true},
      {"no entry: sent uncounted", {EntryFor(kB)}, 60, {0}, true},
  };
  for (const Case& c : cases) {
    // A new Sink for each case starts with an empty table, and the adapter's record then holds
    // this case's frame alone.
    Sink sink;
    for (const auto& entry : c.table) sink.filter->AddEntry(entry);
    std::vector<BYTE> frame = FrameTo(kA, c.length);
    // A dropped frame also returns S_OK, so the upstream filter keeps delivering.
    EXPECT_EQ(sink.Push(frame), S_OK) << c.name;
    std::vector<DWORD> counters;
    for (INT i = 0; i < sink.filter->GetEntryCount(); ++i) counters.push_back(sink.At(i).byteCounter);
    EXPECT_EQ(counters, c.counters) << c.name;
    auto batches = SentBatches();
    if (!c.sent) {
      EXPECT_TRUE(batches.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(batches.size(), 1u) << c.name;
    // The four extra bytes are the record's length prefix.
    EXPECT_EQ(batches[0].size(), c.length + 4) << c.name;  // one record: 19 bytes make 23
    EXPECT_EQ(FramesOf(batches[0]), std::vector<std::vector<BYTE>>{frame}) << c.name;
  }
}

// The prefix adds four bytes: 65531 makes 65535, which still fits 16 bits, while 65532 would make
// 65536 and wrap to 0. Both calls return S_OK, so the refusal shows only in the single batch.
TEST(IPSinkReceive, RefusesAFrameWhoseRecordPassesTheAdapters16BitSize) {
  Sink sink;
  EXPECT_EQ(sink.Push(FrameTo(kA, 65531)), S_OK);  // record of 65535 bytes: the largest
  EXPECT_EQ(sink.Push(FrameTo(kA, 65532)), S_OK);  // refused, never cut to 0 bytes
  auto batches = SentBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 65535u);
}

// Pins the byte layouts that cross the adapter's boundary. A change to a structure's field order,
// size or padding fails here even if the filter's own code still agrees with itself.
TEST(IPSinkBytes, EntryOidAndMulticastRecordsAsTheAdapterSeesThem) {
  IPSinkEntry entry = EntryFor(kA, 1, 0x01020304);
  entry.pid = 0x1FF;
  entry.ipAddress = 0xEF010203;  // 239.1.2.3
  for (DWORD i = 0; i < 10; ++i) entry.samples[i] = i + 1;
  std::vector<BYTE> bytes(68);
  std::memcpy(bytes.data(), &entry, 68);
  std::vector<BYTE> expected = {
      0xFF, 0x01, 0x00, 0x00,              // PID
      0x03, 0x02, 0x01, 0xEF,              // IP address
      0x00, 0x00,                          // reserved
      0x01, 0x00, 0x5E, 0x01, 0x02, 0x03,  // MAC, wire order
      0x01, 0x00, 0x00, 0x00,              // in use
      0x00, 0x00, 0x00, 0x00,              // reserved
      0x04, 0x03, 0x02, 0x01,              // byte counter
  };
  for (BYTE i = 1; i <= 10; ++i) expected.insert(expected.end(), {i, 0, 0, 0});  // samples, oldest first
  EXPECT_EQ(bytes, expected);

  Sink sink;
  EXPECT_EQ(sink.filter->SetAdapterOption(0), 1);
  EXPECT_EQ(zelketh::Carrier(), 0u);
  EXPECT_EQ(sink.filter->SetAdapterOption(1), 1);
  EXPECT_EQ(zelketh::Carrier(), 1u);
  EXPECT_EQ(sink.filter->SetAdapterOption(7), 1);  // whatever the adapter answered
  INT count = 4;
  IPSinkEntry entries[4];
  EXPECT_EQ(sink.filter->SyncMulticastList(&count, entries), 1);

  auto trace = zelketh::Trace();
  // Three option calls and one sync make four control calls; trace[2] belongs to the value 7 and
  // trace[3] to the query.
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].code, kIoctlSetOid);
  // Twelve bytes: the value's length of 4, the OID 0x00010114, then the value itself, which is the
  // option passed in.
  EXPECT_EQ(trace[0].input, (std::vector<BYTE>{4, 0, 0, 0, 0x14, 0x01, 0x01, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(trace[1].input, (std::vector<BYTE>{4, 0, 0, 0, 0x14, 0x01, 0x01, 0x00, 1, 0, 0, 0}));
  EXPECT_EQ(trace[3].code, kIoctlQueryMulticast);
  // The query sends nothing as input. Its length and OID travel in the first 8 bytes of the output
  // buffer, followed by 192 bytes for addresses, 200 in all.
  EXPECT_TRUE(trace[3].input.empty());
  std::vector<BYTE> query(200, 0);
  query[0] = 192;  // the data area's capacity
  query[4] = 0x03, query[5] = 0x01, query[6] = 0x01, query[7] = 0x01;  // OID 0x01010103
  EXPECT_EQ(trace[3].output, query);
}

// Follows one table through three stages: the first sync reconciles it with the adapter's list,
// eleven more fill the sample history of kB, and a last one with too little room must leave
// everything alone.
TEST(IPSinkMulticast, SyncKeepsExactlyTheAdaptersAddressesAndTheirCounters) {
  Sink sink;
  sink.filter->AddEntry(EntryFor(kC));        // by hand: gone after the sync
  sink.filter->AddEntry(EntryFor(kA, 0, 500));  // kept with its counter
  // kC is missing from this list and goes, kA is in both and stays, and kB is new and is added in
  // use.
  zelketh::SetRecordedMulticastList({kA, kB});
  INT count = 32;
  IPSinkEntry entries[32];
  EXPECT_EQ(sink.filter->SyncMulticastList(&count, entries), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(sink.Macs(), (std::vector<Mac>{kA, kB}));
  EXPECT_EQ(entries[0].byteCounter, 500u);
  EXPECT_EQ(entries[0].inUse, 0u);  // a surviving entry stays as it was
  EXPECT_EQ(entries[1].inUse, 1u);
  EXPECT_EQ(entries[0].samples[9], 500u);  // the sample shift took the counter
  EXPECT_EQ(entries[0].samples[8], 0u);

  // Each sync drops the oldest sample and appends the counter.
  for (DWORD step = 1; step <= 11; ++step) {
    EXPECT_EQ(sink.Push(FrameTo(kB, 100)), S_OK);
    count = 32;
    EXPECT_EQ(sink.filter->SyncMulticastList(&count, entries), 1);
  }
  // The counter of kB reads 100 after step 1 and 1100 after step 11. Only the last ten readings
  // remain, so samples run from 200 at index 0 to 1100 at index 9.
  for (DWORD i = 0; i < 10; ++i) EXPECT_EQ(entries[1].samples[i], (i + 2) * 100) << i;

  // A caller with room for fewer entries than addresses gets nothing and changes nothing.
  count = 1;
  EXPECT_EQ(sink.filter->SyncMulticastList(&count, entries), 0);
  EXPECT_EQ(count, 1);
  // A sync that had shifted the samples before failing would still show 1100 here but also report
  // a changed count or result, so the three checks belong together.
  EXPECT_EQ(sink.At(1).samples[9], 1100u);
}

// The adapter reports three addresses, but the repeated kA finds its entry already present, so the
// table holds two. That mismatch is what the message "3,2" reports.
TEST(IPSinkMulticast, AnAddressReportedTwiceCopiesOnlyEntriesThatExistAndSaysSoAfterTheLock) {
  Sink sink;
  MessageLog log;
  zelketh::SetRecordedMulticastList({kA, kB, kA});
  // The box must not hold the receive lock: another thread pushes a frame while it is shown.
  HRESULT pushed = E_FAIL;
  SetIPSinkMessageSink([&](const std::string& text, const std::string& caption) {
    // The frame comes from a second thread because a recursive lock would let the calling thread
    // through. If the lock were still held, join would wait forever, so the failure appears as a
    // hang.
    std::thread other([&] { pushed = sink.Push(FrameTo(kA, 64)); });
    other.join();
    log.lines.push_back(caption + ": " + text);
  });
  INT count = 32;
  // Every slot starts as kC, so an entry written beyond the two real ones would be noticed in slot
  // 2.
  std::vector<IPSinkEntry> entries(32, EntryFor(kC));
  EXPECT_EQ(sink.filter->SyncMulticastList(&count, entries.data()), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::memcmp(entries[2].mac, kC.data(), 6), 0);  // nothing copied past the table
  EXPECT_EQ(log.lines, (std::vector<std::string>{"!=: 3,2"}));
  EXPECT_EQ(pushed, S_OK);
}

// An adapter that claims more bytes than the 192-byte data area holds.
class BoastingAdapter final : public DeviceConnection {
 public:
  // Claims a length of nearly 4 GB while filling the ordinary structure. The data repeats
  // 10-11-12-13-14-15, so each 6-byte group is a whole address.
  BOOL Control(DWORD, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
    IPSinkMulticastList list{};
    list.length = 0xFFFFFF00;
    list.oid = kOidMulticastList;
    for (DWORD i = 0; i < kMulticastListBytes; ++i) list.data[i] = static_cast<BYTE>(0x10 + i % 6);
    std::memcpy(out, &list, std::min<DWORD>(outSize, sizeof(list)));
    *returned = sizeof(list);
    return TRUE;
  }
};

TEST(IPSinkDevice, ClampsTheMulticastCountToTheBytesCopiedAndFailsWithoutAdapter) {
  Home();
  RegisterDevice(u"Boaster", [] { return std::unique_ptr<DeviceConnection>(new BoastingAdapter); });
  CIPSinkDevice device;
  ASSERT_TRUE(device.Open(u"\\\\.\\Boaster"));
  BYTE small[12] = {};
  DWORD length = sizeof(small);
  EXPECT_TRUE(device.QueryMulticastList(small, &length));
  // Limited by the caller's room: 12 bytes hold two addresses.
  EXPECT_EQ(length, 12u);
  BYTE all[256] = {};
  // The length is both input and output, so it must be set again before each query.
  length = sizeof(all);
  EXPECT_TRUE(device.QueryMulticastList(all, &length));
  // Here the caller has 256 bytes, so the structure's 192-byte data area is the limit: 32
  // addresses.
  EXPECT_EQ(length, kMulticastListBytes);
  UnregisterDevice(u"Boaster");

  CIPSinkDevice missing;
  EXPECT_FALSE(missing.Open(u"\\\\.\\NoSuchAdapter"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  DWORD one = 1;
  // Each operation on a device that failed to open reports failure, which lets callers do without
  // a separate check.
  EXPECT_FALSE(missing.SendFrames(small, 4));
  EXPECT_FALSE(missing.SetOidValue(&one));
  EXPECT_FALSE(missing.QueryMulticastList(all, &length));
}

TEST(IPSinkDevice, AFilterWithoutAdapterStillReceivesAndItsSyncFails) {
  Home();
  // The adapter is absent only while the filter is created and is installed again right after. The
  // filter opened nothing at that moment and does not retry, so its sync still fails below, while
  // later tests find the adapter.
  UnregisterDevice(u"ZelkEth");
  HRESULT hr = S_OK;
  ComPtr<CIPSinkFilter> filter(static_cast<CIPSinkFilter*>(CIPSinkFilter::CreateInstance(nullptr, &hr)));
  zelketh::Install();
  ASSERT_EQ(filter->Pause(), S_OK);
  FakeSample sample(FrameTo(kA, 60));
  EXPECT_EQ(static_cast<CIPSinkInputPin*>(filter->GetPin(0))->Receive(&sample), S_OK);
  INT count = 32;
  IPSinkEntry entries[32];
  EXPECT_EQ(filter->SyncMulticastList(&count, entries), 0);
  // Setting the option reports 1 without an adapter too, so the result says nothing about the line
  // state.
  EXPECT_EQ(filter->SetAdapterOption(1), 1);
  filter->Stop();
}

// A record is a 4-byte length, low byte first, followed by the frame without padding. Frames of 3
// and 1 bytes therefore take 7 + 5 = 12 bytes.
TEST(IPSinkFrameQueue, HoldsLengthPrefixedRecordsBackToBack) {
  CFrameQueue queue;
  const BYTE first[] = {1, 2, 3};
  const BYTE second[] = {9};
  ASSERT_TRUE(queue.Add(first, 3));
  ASSERT_TRUE(queue.Add(second, 1));
  EXPECT_EQ(queue.Count(), 2u);
  EXPECT_EQ(std::vector<BYTE>(queue.Data(), queue.Data() + queue.Size()),
            (std::vector<BYTE>{3, 0, 0, 0, 1, 2, 3, 1, 0, 0, 0, 9}));
  // Clearing resets the size and the count together, as ReplayDataFile needs when it reuses one
  // queue for all batches.
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(queue.Count(), 0u);
}

// The default applies only when the section or the key is absent. Section and key ignore case and
// surrounding blanks, and a value is read as far as its leading number goes: "abc" gives 0 and
// "-4x" gives -4.
TEST(IPSinkConfig, ReadsParameterOfSectionFiltering) {
  struct Case {
    const char* text;
    INT expected;
  } cases[] = {
      {"", 1},
      {"[FILTERING]\nParameter=7\n", 7},
      {"[other]\nParameter=7\n[filtering]\r\n parameter = 12 \r\n", 12},
      {"[FILTERING]\nOther=3\n", 1},
      {"[FILTERING]\nParameter=abc\n", 0},
      {"[FILTERING]\nParameter=-4x\n", -4},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFilteringParameter(c.text, 1), c.expected) << c.text;
}

// ---- the module, as its users load it ----

struct Module {
  void* handle = nullptr;
  LPFNREGISTERSERVER registerServer = nullptr;
  LPFNREGISTERSERVER unregisterServer = nullptr;
  // Loads the library once for all module tests and never unloads it, so objects and function
  // pointers from it stay valid until the process ends. If loading fails the handle stays null,
  // which each test asserts before using the pointers.
  static Module& Get() {
    static Module module = [] {
      Module m;
      Home();
      // RTLD_LOCAL keeps the module's symbols out of the test program, which links the same code,
      // so the entry points have to be fetched with dlsym.
      m.handle = dlopen(ZELKIPSINK_PATH, RTLD_NOW | RTLD_LOCAL);
      if (!m.handle) return m;
      m.registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(m.handle, "DllRegisterServer"));
      m.unregisterServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(m.handle, "DllUnregisterServer"));
      return m;
    }();
    return module;
  }
};

TEST(IPSinkModule, AGraphPushesEachFrameToTheAdapterAsOneRecord) {
  Module& module = Module::Get();
  ASSERT_NE(module.handle, nullptr) << dlerror();
  // CoCreateInstance below finds the class through its registration, so this has to come first.
  ASSERT_EQ(module.registerServer(), S_OK);
  UseRecordingAdapter();

  ComPtr<IBaseFilter> sink;
  ASSERT_EQ(CoCreateInstance(CLSID_IPSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&sink)),
            S_OK);
  ComPtr<IIPSinkEntryTable> table;
  ASSERT_EQ(sink->QueryInterface(IID_IIPSinkEntryTable, reinterpret_cast<void**>(&table)), S_OK);
  table->AddEntry(EntryFor(kA));
  auto source = MakeObject<FrameSource>();
  std::vector<std::vector<BYTE>> sent;
  // The 18-byte frame sits between valid ones, so the test also shows that dropping it does not
  // disturb the frames that follow.
  for (size_t length : {60u, 18u, 1514u, 19u}) source->frames.push_back(FrameTo(kA, length, BYTE(length)));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Frames"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink.Get(), u"Corvexa IP Sink"), S_OK);
  ComPtr<IPin> input;
  ASSERT_EQ(sink->FindPin(u"Input", &input), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), input.Get(), nullptr), S_OK);
  RunToCompletion(graph.Get());

  std::vector<std::vector<BYTE>> frames;
  for (const auto& batch : SentBatches()) {
    auto records = FramesOf(batch);
    ASSERT_EQ(records.size(), 1u);  // one frame per control call
    frames.push_back(records[0]);
  }
  EXPECT_EQ(frames, (std::vector<std::vector<BYTE>>{source->frames[0], source->frames[2], source->frames[3]}));
  IPSinkEntry entry{};
  ASSERT_EQ(table->GetEntry(0, &entry), 1);
  // The dropped frame adds nothing: 60 + 1514 + 19 = 1593.
  EXPECT_EQ(entry.byteCounter, 60u + 1514u + 19u);

  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(sink->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID uuids{};
  ASSERT_EQ(pages->GetPages(&uuids), S_OK);
  ASSERT_EQ(uuids.cElems, 2u);
  EXPECT_EQ(uuids.pElems[0], CLSID_IPSinkStatsPage);
  EXPECT_EQ(uuids.pElems[1], CLSID_IPFilterPage);
  // GetPages allocates the array for its caller, who has to free it.
  CoTaskMemFree(uuids.pElems);
}

TEST(IPSinkModule, RegistersFilterPinAndPagesAndRemovesThem) {
  Module& module = Module::Get();
  ASSERT_NE(module.handle, nullptr) << dlerror();
  // Registers again even if another test already did, so this test can run alone or in any order.
  ASSERT_EQ(module.registerServer(), S_OK);
  auto read = [](const std::u16string& key, const std::u16string& name) {
    return RegistryReadString(HKEY_CLASSES_ROOT, key, name);
  };
  const std::u16string filterKey = u"CLSID\\{22A37665-B20D-47C4-A493-A7F4A997D644}";
  const std::u16string statsKey = u"CLSID\\{BF3A514F-4891-4159-857B-93EAA0A14D20}";
  const std::u16string pageKey = u"CLSID\\{C49CE4B8-5393-4867-B336-0924D6C03B49}";
  EXPECT_EQ(read(filterKey, u""), u"Corvexa IP Sink");
  EXPECT_EQ(read(statsKey, u""), u"Corvexa IP Sink Property Page");
  EXPECT_EQ(read(pageKey, u""), u"IP Filter Page");
  // The filter is listed a second time under DirectShow's filter category, which is where
  // enumeration looks for it.
  const std::u16string instance =
      u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{22A37665-B20D-47C4-A493-A7F4A997D644}";
  EXPECT_EQ(read(instance, u"FriendlyName"), u"Corvexa IP Sink");
  std::vector<BYTE> filterData = {
      0x02, 0x00, 0x00, 0x00,  // record version
      0x00, 0x00, 0x20, 0x00,  // merit 0x200000: not for automatic graph building
      0x01, 0x00, 0x00, 0x00,  // one pin
      0x00, 0x00, 0x00, 0x00,  // input; not rendered, not zero, not many
      0x00, 0x00, 0x00, 0x00,  // instances
      0x01, 0x00, 0x00, 0x00,  // one media type
  };
  // The 48 zero bytes are three 16-byte GUIDs: the pin's category, the major type and the subtype.
  filterData.insert(filterData.end(), 48, 0);  // no category, null major type and subtype
  EXPECT_EQ(RegistryReadValue(HKEY_CLASSES_ROOT, instance, u"FilterData"), filterData);

  ASSERT_EQ(module.unregisterServer(), S_OK);
  // Unregistering has to undo both places: the three class keys and the filter's entry in the
  // category.
  for (const auto& key : {filterKey, statsKey, pageKey}) EXPECT_EQ(read(key, u""), u"");
  EXPECT_EQ(read(instance, u"FriendlyName"), u"");
}

}  // namespace
