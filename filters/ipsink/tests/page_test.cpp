// The two pages driven headless in their property frame, on a filter with the recording
// adapter; the replay of captured-frame files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "filters/ipsink/IPFilterPage.h"
#include "filters/ipsink/IPSinkFilter.h"
#include "filters/ipsink/IPSinkStatsPage.h"
#include "filters/ipsink/OpenFileDialog.h"
#include "filters/ipsink/tests/test_support.h"
#include "platform/com/combase.h"
#include "platform/proppage/property_page.h"
#include "platform/user/input.h"
#include "platform/testing/process_home.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

// Drives the property pages through a real property frame and checks what they show and what they
// change in the filter. ShowPage stores a callback, the frame observer runs it once the frame
// exists, and a posted Cancel then ends the modal loop, so a test continues only after its page
// has closed. Replay cases skip the frame and call the page object directly. Sent batches and
// logged messages are state shared between steps, so cases that compare them start both afresh.
// The home folder is made once per process and put in HOME, and the fixture does this before it
// creates a filter.
const fs::path& PageHome() {
  static const fs::path home = [] {
    fs::path path = MakeProcessHome("ipsink-pages");
    setenv("HOME", path.c_str(), 1);
    return path;
  }();
  return home;
}

using Create = CUnknown* (*)(IUnknown*, HRESULT*);

// Serves a page class of the core library to the property frame.
class PageFactory final : public IClassFactory {
 public:
  explicit PageFactory(Create create) : create_(create) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives inside the fixture, so references are not counted and a release never
  // deletes it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    HRESULT hr = S_OK;
    CUnknown* object = create_(outer, &hr);
    if (!object) return hr;
    // A new CUnknown starts with a count of zero. This temporary reference keeps it alive through
    // the query; the release below then deletes it if the query failed, or leaves the caller's
    // reference as the only one.
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Create create_;
};

// Controls belong to a page and not to the frame, so each child window of the frame is searched in
// turn. The first match wins, and null means that no page created so far has the control.
HWND Control(HWND frame, INT id) {
  for (HWND page = GetWindow(frame, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
    if (HWND found = GetDlgItem(page, id)) return found;
  }
  return nullptr;
}

// The command is sent, not posted, so the page's handler has finished when this returns. Only the
// notification is delivered: a check box does not change its state, and a test must set that
// first.
void Click(HWND frame, INT id) {
  HWND control = Control(frame, id);
  ASSERT_NE(control, nullptr) << id;
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Empties the message queue without waiting. Messages go to the dialog handling first, as in a
// modal loop, so that keyboard navigation is not dispatched twice.
void Pump(HWND frame) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(frame, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

std::string Text(HWND frame, INT id) { return Utf16ToUtf8(WindowText(Control(frame, id))); }

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXT is given no buffer size, so a listed line has to stay below 256 characters
    // including its terminator.
    WCHAR text[256] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    lines.push_back(Utf16ToUtf8(text));
  }
  return lines;
}

class IPSinkPages : public ::testing::Test {
 protected:
  void SetUp() override {
    PageHome();
    UseRecordingAdapter();
    CoRegisterClassObject(CLSID_IPSinkStatsPage, &statsFactory_, CLSCTX_INPROC_SERVER, 0, &cookies_[0]);
    CoRegisterClassObject(CLSID_IPFilterPage, &filterFactory_, CLSCTX_INPROC_SERVER, 0, &cookies_[1]);
    HRESULT hr = S_OK;
    filter_ = ComPtr<CIPSinkFilter>(static_cast<CIPSinkFilter*>(CIPSinkFilter::CreateInstance(nullptr, &hr)));
    // The observer is a plain function with a context pointer, so the fixture travels through
    // self. drive_ is looked up at call time, which lets each test set it after SetUp, but it must
    // be set before a frame opens because calling an empty std::function throws.
    SetPropertyFrameObserver([](HWND frame, void* self) { static_cast<IPSinkPages*>(self)->drive_(frame); }, this);
  }
  void TearDown() override {
    // The observer holds a raw pointer to this fixture and the class registrations point to its
    // member factories, so both are withdrawn before the members are destroyed.
    SetPropertyFrameObserver(nullptr, nullptr);
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  }
  // Blocks until the frame closes, which is why callers may capture locals by reference in drive.
  // Cancel is posted so that the frame's own loop handles it after drive has returned, even when a
  // failed ASSERT left drive early.
  void ShowPage(REFCLSID page, std::function<void(HWND)> drive) {
    drive_ = [drive](HWND frame) {
      drive(frame);
      PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    // The cast names one base of the filter, since a class with several COM interfaces has no
    // single path to IUnknown.
    IUnknown* objects[] = {static_cast<IBaseFilter*>(filter_.Get())};
    ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"IP Sink", 1, objects, 1, &page, 0, 0, nullptr), S_OK);
  }

  PageFactory statsFactory_{&CIPSinkStatsPage::CreateInstance};
  PageFactory filterFactory_{&CIPFilterPage::CreateInstance};
  DWORD cookies_[2] = {};
  ComPtr<CIPSinkFilter> filter_;
  std::function<void(HWND)> drive_;
  MessageLog log_;
};

TEST_F(IPSinkPages, StatisticsRowsShowTheSyncedAddressesAndEmptyRowsTheirCount) {
  const Mac a = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}, b = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB},
            c = {0x33, 0x33, 0x00, 0x00, 0x00, 0x01};
  zelketh::SetRecordedMulticastList({a, b, c});
  std::vector<std::string> rows;
  ShowPage(CLSID_IPSinkStatsPage, [&](HWND frame) {
    EXPECT_EQ(Text(frame, CIPSinkStatsPage::kDataFileEdit), (fs::current_path() / "IPData.bin").string());
    EXPECT_EQ(Text(frame, CIPSinkStatsPage::kDumpFileEdit), (fs::current_path() / "IPDump.bin").string());
    HWND page = GetParent(Control(frame, CIPSinkStatsPage::kFirstMacRow));
    // Sending the timer message directly refreshes the rows at once, without waiting for a real
    // tick.
    SendMessageW(page, WM_TIMER, CIPSinkStatsPage::kRefreshTimer, 0);
    for (int row = 0; row < CIPSinkStatsPage::kRows; ++row) {
      // Each row owns two neighbouring controls after its address, the byte count and the rate:
      // row 2 reads kFirstBytesRow + 4 and + 5.
      rows.push_back(Text(frame, CIPSinkStatsPage::kFirstMacRow + row) + "|" +
                     Text(frame, CIPSinkStatsPage::kFirstBytesRow + 2 * row) + "|" +
                     Text(frame, CIPSinkStatsPage::kFirstBytesRow + 2 * row + 1));
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton)));
    Click(frame, CIPSinkStatsPage::kDisconnect);
    EXPECT_EQ(zelketh::Carrier(), 0u);
    Click(frame, CIPSinkStatsPage::kConnect);
    EXPECT_EQ(zelketh::Carrier(), 1u);
    // Draining the queue first means that a posted update of the Apply button has arrived before
    // the button is checked.
    Pump(frame);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton))) << "a command marks the page dirty";
    // The box is checked by hand because Click delivers the notification alone; the handler is
    // then expected to switch the filter to mode 1.
    CheckDlgButton(page, CIPSinkStatsPage::kLogCheck, BST_CHECKED);
    Click(frame, CIPSinkStatsPage::kLogCheck);
    EXPECT_EQ(filter_->GetFilterMode(), 1);
  });
  // Three synced addresses fill three of the six rows. The other rows show a zero address with the
  // count 3 in brackets, and their texts differ on purpose of the comparison: "0kB" has a small k,
  // and neither number ends in a newline.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "01-00-5E-01-02-03\n|0KB\n|0 KBps\n",
                      "01-00-5E-00-00-FB\n|0KB\n|0 KBps\n",
                      "33-33-00-00-00-01\n|0KB\n|0 KBps\n",
                      "00-00-00-00-00-00 [3]\n|0kB|0 KBps",
                      "00-00-00-00-00-00 [3]\n|0kB|0 KBps",
                      "00-00-00-00-00-00 [3]\n|0kB|0 KBps",
                  }));
}

TEST_F(IPSinkPages, TheFrameShowsBothPagesStatisticsFirst) {
  const CLSID pages[] = {CLSID_IPSinkStatsPage, CLSID_IPFilterPage};
  std::vector<bool> shown;
  // ShowPage opens a single page, so this test sets the callback itself and must also post the
  // Cancel that ends the modal loop.
  drive_ = [&](HWND frame) {
    HWND stats = GetParent(Control(frame, CIPSinkStatsPage::kDataFileEdit));
    shown.push_back(IsWindowVisible(stats));
    SelectPropertyFramePage(frame, 1);
    // The second page is looked up only after it is selected, as it need not exist before; the
    // null check below turns a missing page into a failed comparison.
    HWND filterPage = GetParent(Control(frame, CIPFilterPage::kPidEdit));
    shown.push_back(filterPage && IsWindowVisible(filterPage));
    shown.push_back(IsWindowVisible(stats));
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  };
  IUnknown* objects[] = {static_cast<IBaseFilter*>(filter_.Get())};
  ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"IP Sink", 1, objects, 2, pages, 0, 0, nullptr), S_OK);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));
}

TEST(IPSinkStatisticsRow, RateIsTheLastNineSecondsInThousandsPerSecond) {
  struct Case {
    // Ten one-second samples span nine intervals, so the rate is (newest - oldest) / 9 / 1000:
    // 90000 gives 10 and 10000 - 1000 gives 1. Unsigned subtraction carries over a wrap: 89744 -
    // 0xFFFFFF00 is 90000 modulo 2^32, again 10. The byte text divides the counter by 1000 and
    // drops the rest, so 1234567 gives 1234 and 89744 gives 89.
    DWORD oldest, newest, counter;
    const char* bytes;
    const char* rate;
  } cases[] = {
      {0, 90000, 90000, "90KB\n", "10 KBps\n"},
      {1000, 10000, 1234567, "1234KB\n", "1 KBps\n"},
      {0xFFFFFF00u, 90000 - 256, 90000 - 256, "89KB\n", "10 KBps\n"},  // the counter wrapped
  };
  for (const Case& c : cases) {
    IPSinkEntry entry{};
    // Only the two end samples are set; the eight between stay zero and must not affect the rate.
    entry.samples[0] = c.oldest;
    entry.samples[9] = c.newest;
    entry.byteCounter = c.counter;
    IPSinkRowTexts texts = StatisticsRow(entry);
    EXPECT_EQ(texts.bytes, c.bytes) << c.newest;
    EXPECT_EQ(texts.rate, c.rate) << c.newest;
  }
}

TEST_F(IPSinkPages, FilterPageAddsEntriesFromPidTextAndListsThem) {
  // The expected values pin down the parsing: hexadecimal 1FF is 256 + 240 + 15 = 511, while the
  // same text read as decimal gives 0 and a message. In "12x" the last character still moves the
  // digits up, 12 * 10 + 0 = 120, with a different message. Empty text gives 0 silently. An entry
  // is added in each of the four cases, including those with a message.
  struct Case {
    const char* text;
    bool hexadecimal;
    bool use;
    DWORD pid;
    std::vector<std::string> messages;
  } cases[] = {
      {"1FF", true, true, 511, {}},
      {"1FF", false, true, 0, {"Error Message: Invalid input!"}},
      {"12x", false, false, 120, {"Error Message: Please input 0 ~ F or 0 ~ f number"}},
      {"", false, true, 0, {}},
  };
  std::vector<std::string> listed, cleared;
  ShowPage(CLSID_IPFilterPage, [&](HWND frame) {
    HWND page = GetParent(Control(frame, CIPFilterPage::kPidEdit));
    EXPECT_EQ(IsDlgButtonChecked(page, CIPFilterPage::kDecimal), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(page, CIPFilterPage::kUseCheck), static_cast<UINT>(BST_CHECKED));
    for (const Case& c : cases) {
      // Clearing the log per case lets the comparison below see the messages of this case alone.
      log_.lines.clear();
      SetDlgItemTextW(page, CIPFilterPage::kPidEdit, Utf8ToUtf16(c.text).c_str());
      CheckRadioButton(page, CIPFilterPage::kDecimal, CIPFilterPage::kHexadecimal,
                       c.hexadecimal ? CIPFilterPage::kHexadecimal : CIPFilterPage::kDecimal);
      CheckDlgButton(page, CIPFilterPage::kUseCheck, c.use ? BST_CHECKED : BST_UNCHECKED);
      Click(frame, CIPFilterPage::kAdd);
      IPSinkEntry entry{};
      // A new entry is appended, so the last index is the one just added.
      ASSERT_EQ(filter_->GetEntry(filter_->GetEntryCount() - 1, &entry), 1) << c.text;
      EXPECT_EQ(entry.pid, c.pid) << c.text;
      EXPECT_EQ(entry.inUse, c.use ? 1u : 0u) << c.text;
      EXPECT_EQ(log_.lines, c.messages) << c.text;
    }
    IPSinkEntry withAddress{};
    withAddress.ipAddress = 0xEF010203;
    const BYTE mac[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
    std::memcpy(withAddress.mac, mac, 6);
    // Entry 0 is replaced whole, so its PID 511 and its in-use flag both become zero, which the
    // listing below shows.
    filter_->UpdateEntry(0, withAddress);
    Click(frame, CIPFilterPage::kGetAll);
    listed = ListLines(Control(frame, CIPFilterPage::kList));
    Click(frame, CIPFilterPage::kClearList);
    cleared = ListLines(Control(frame, CIPFilterPage::kList));
    // Clearing the list box leaves the filter's table alone; this button is the one that empties
    // the table.
    Click(frame, CIPFilterPage::kDeleteAll);
    EXPECT_EQ(filter_->GetEntryCount(), 0);
    Pump(frame);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton))) << "this page is never dirty";
  });
  // One count line, then five lines for each of the four entries, 21 in total.
  ASSERT_EQ(listed.size(), 1u + 4 * 5);
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 11),
            (std::vector<std::string>{"Count=4", "Index=0", "blInUse=FALSE", "PID=0(dec) 0(hex)",
                                      "IP: 239 . 1 . 2 . 3", "MAC=0302015E0001", "Index=1", "blInUse=TRUE",
                                      "PID=0(dec) 0(hex)", "IP: 0 . 0 . 0 . 0", "MAC=000000000000"}));
  EXPECT_EQ(listed[13], "PID=120(dec) 78(hex)");
  EXPECT_TRUE(cleared.empty());
}

// An object without the filter's interfaces.
class Stranger final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// Has the entry table but not the multicast interface.
class HalfSink final : public IUnknown {
 public:
  explicit HalfSink(IIPSinkEntryTable* table) : table_(table) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The query goes to the real table, so references to that interface are counted by the filter,
    // not by this stack object.
    if (riid == IID_IIPSinkEntryTable) return table_->QueryInterface(riid, ppv);
    *ppv = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

 private:
  IIPSinkEntryTable* table_;
};

// The statistics page needs both interfaces and refuses either object. The filter page needs only
// the entry table, so it accepts the half sink.
TEST_F(IPSinkPages, PagesRefuseAnObjectWithoutTheFiltersInterfaces) {
  Stranger stranger;
  HalfSink half(filter_.Get());
  struct Case {
    Create create;
    IUnknown* object;
    HRESULT expected;
  } cases[] = {
      {&CIPSinkStatsPage::CreateInstance, &stranger, E_NOINTERFACE},
      {&CIPSinkStatsPage::CreateInstance, &half, E_NOINTERFACE},
      {&CIPFilterPage::CreateInstance, &stranger, E_NOINTERFACE},
      {&CIPFilterPage::CreateInstance, &half, S_OK},
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    CUnknown* object = c.create(nullptr, &hr);
    object->NonDelegatingAddRef();
    auto* page = dynamic_cast<CBasePropertyPage*>(object);
    IUnknown* objects[] = {c.object};
    EXPECT_EQ(page->SetObjects(1, objects), c.expected);
    // Detaches the page from its object while the stack objects still exist.
    page->SetObjects(0, nullptr);
    object->NonDelegatingRelease();
  }
}

// One data-file record: Ethernet header, a UDP datagram of `datagram` bytes, padding to 46,
// the 4-byte frame check sequence and nine zeros.
std::vector<BYTE> Record(BYTE tag, DWORD datagram) {
  // The record is 14 + max(datagram, 46) + 13 bytes long: 73 for a datagram of 28 and 1527 for one
  // of 1500. The IP total length, at record bytes 16 and 17 with the high byte first, keeps the
  // unpadded size. The tag fills the datagram after its 20-byte IP header, which makes the records
  // distinguishable.
  std::vector<BYTE> record = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00};
  std::vector<BYTE> ip(std::max<DWORD>(datagram, 46), 0);
  ip[0] = 0x45;
  ip[2] = static_cast<BYTE>(datagram >> 8);
  ip[3] = static_cast<BYTE>(datagram);
  for (DWORD i = 20; i < datagram; ++i) ip[i] = tag;
  record.insert(record.end(), ip.begin(), ip.end());
  record.insert(record.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  record.insert(record.end(), 9, 0);
  return record;
}

// The first record goes out alone and later ones in groups of up to 20, with the remainder sent at
// the end: 45 gives 1, 20, 20 and 4. A bad length stops the replay with one message, yet the
// records already read are still sent, so 3 gives 1 and 2. A cut tail ends it without a message.
TEST_F(IPSinkPages, ReplaySendsBatchesOfOneThenTwentyAndStopsAtADamagedRecord) {
  struct Case {
    const char* name;
    int records;
    DWORD damagedLength;  // of one more record after them; 0: none
    bool shortTail;       // a cut record at the end
    std::vector<size_t> batches;
    size_t messages;
  } cases[] = {
      {"41 records", 41, 0, false, {1, 20, 20}, 0},
      {"45 records and a cut one", 45, 0, true, {1, 20, 20, 4}, 0},
      {"total length below 20", 3, 19, false, {1, 2}, 1},
      {"beyond the frame buffer", 3, 1501, false, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    UseRecordingAdapter();
    log_.lines.clear();
    std::vector<BYTE> bytes;
    std::vector<std::vector<BYTE>> records;
    for (int i = 0; i < c.records; ++i) {
      // Short and full datagrams are mixed so that the replay has to find each record's end from
      // that record's own length.
      records.push_back(Record(static_cast<BYTE>(i), i % 3 == 0 ? 28 : 1500));
      bytes.insert(bytes.end(), records.back().begin(), records.back().end());
    }
    if (c.damagedLength) {
      std::vector<BYTE> damaged = Record(0xEE, 60);
      // Only the length field is spoiled: 19 is one below the smallest IP header, and 1501, stored
      // as 05 DD, is one above the full-sized datagram used here.
      damaged[16] = static_cast<BYTE>(c.damagedLength >> 8);
      damaged[17] = static_cast<BYTE>(c.damagedLength);
      bytes.insert(bytes.end(), damaged.begin(), damaged.end());
    }
    // Record 1 holds a 1500-byte datagram, so 100 bytes of it are a valid header with most of the
    // data absent.
    if (c.shortTail) bytes.insert(bytes.end(), records[1].begin(), records[1].begin() + 100);
    fs::path path = PageHome() / "IPData.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the replay opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    HRESULT hr = S_OK;
    auto* page = static_cast<CIPSinkStatsPage*>(CIPSinkStatsPage::CreateInstance(nullptr, &hr));
    page->NonDelegatingAddRef();
    page->ReplayDataFile(path.string());
    page->NonDelegatingRelease();

    std::vector<size_t> batches;
    std::vector<std::vector<BYTE>> frames;
    for (const auto& batch : SentBatches()) {
      auto inBatch = FramesOf(batch);
      batches.push_back(inBatch.size());
      frames.insert(frames.end(), inBatch.begin(), inBatch.end());
    }
    EXPECT_EQ(batches, c.batches) << c.name;
    EXPECT_EQ(frames, records) << c.name << ": each frame is the whole record";
    EXPECT_EQ(log_.lines.size(), c.messages) << c.name;
  }
}

TEST_F(IPSinkPages, TestIPDataOnAnUnopenableFileSaysSo) {
  // The folder "none" is never created, so opening the file must fail.
  const std::string missing = (PageHome() / "none" / "IPData.bin").string();
  ShowPage(CLSID_IPSinkStatsPage, [&](HWND frame) {
    HWND page = GetParent(Control(frame, CIPSinkStatsPage::kDataFileEdit));
    SetDlgItemTextW(page, CIPSinkStatsPage::kDataFileEdit, Utf8ToUtf16(missing).c_str());
    Click(frame, CIPSinkStatsPage::kTestIPData);
  });
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"ZelkIPSink: Unable to open " + missing}));
  EXPECT_TRUE(SentBatches().empty());
}

TEST_F(IPSinkPages, BrowseOpensTheFileDialogAndPutsTheChosenPathInTheEdit) {
  std::string shown;
  ShowPage(CLSID_IPSinkStatsPage, [&](HWND frame) {
    HWND page = GetParent(Control(frame, CIPSinkStatsPage::kDataFileEdit));
    // With the edit emptied, the path found later can only have come from the dialog.
    SetDlgItemTextW(page, CIPSinkStatsPage::kDataFileEdit, u"");
    // Enter in the dialog's modal loop opens the preset name in the current folder.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      // Click does not return while the dialog is open, so the key has to come from a timer that
      // the dialog's own loop dispatches. Stopping the timer first makes it fire once.
      KillTimer(nullptr, id);
      SendKeyStroke(VK_RETURN);
    });
    Click(frame, CIPSinkStatsPage::kDataBrowse);
    KillTimer(nullptr, timer);
    shown = Text(frame, CIPSinkStatsPage::kDataFileEdit);
  });
  EXPECT_EQ(shown, (fs::current_path() / "IPData.bin").string());
}

TEST(IPSinkOpenFileDialog, ListsTheFilesOfTheChosenFilterCaseInsensitively) {
  const fs::path folder = PageHome() / "browse";
  // A folder whose name matches the pattern must not be listed as a file.
  fs::create_directories(folder / "sub.bin");
  for (const char* name : {"IPData.bin", "b.BIN", "notes.txt", "binary"}) std::ofstream(folder / name) << "x";
  EXPECT_EQ(MatchingFiles(folder.string(), "*.bin"), (std::vector<std::string>{"IPData.bin", "b.BIN"}));
  // As is usual on Windows, *.* also matches a name without a dot, here "binary".
  EXPECT_EQ(MatchingFiles(folder.string(), "*.*"),
            (std::vector<std::string>{"IPData.bin", "b.BIN", "binary", "notes.txt"}));
  EXPECT_TRUE(MatchingFiles((folder / "missing").string(), "*.*").empty());
}

}  // namespace

// The LeakSanitizer runtime finds this hook by its name, so it needs C linkage and a place outside
// the unnamed namespace.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
