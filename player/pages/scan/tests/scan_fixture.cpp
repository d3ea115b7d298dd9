/*
 * Runs the scan pages inside a test, on a home folder, settings store and tuner of its own, with
 * time supplied by a virtual clock. SetUp builds the store, the list collector and the clock's
 * thread; Open then builds the frame and activates a page, and Click and Scan drive it through
 * window messages. Rows, Channels, Uids and ListOf read back the outcome. The clock's thread
 * outlives TearDown and ends in the destructor.
 */
#include "player/pages/scan/tests/scan_fixture.h"

#include <cstdlib>

#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/data/program_infos.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/settings_general/setting_fm_au_mode_page.h"
#include "player/ui/controls/lists/prog_list.h"

namespace scan_testing {

// Built on first use and shared by all tests of the process, so the pages are registered once.
const PageFactory& ScanFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterScanPages(f);
    // The FM page hands a station to the audio-mode page.
    f.Register("CSettingFmAuModePage",
               [](const PageMakeArgs& args) -> CVylPage* { return new CSettingFmAuModePage(args.pageId, args.linker); });
    return f;
  }();
  return factory;
}

void ScanPageTest::SetUp() {
  // The home and the headless switch belong to the process, so they are set once, before the first
  // store is opened.
  static bool once = [] {
    MakeProcessHome("scan-pages");
    setenv("CORVEXA_HEADLESS", "1", 1);
    return true;
  }();
  (void)once;
  ResetStoredSettings();
  store_ = std::make_unique<CVylConfigure>();
  ASSERT_TRUE(store_->Init());
  // The lists live in this process's home: the default under $HOME is every test process's, and
  // each set-up empties it.
  store_->SetUserPath(CString((std::string(std::getenv("CORVEXA_HOME")) + "/user").c_str()));
  CString folder = UserFolder();
  // Errors are dropped on purpose: on a first run there may be no folder to remove.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder.ToUtf8()), ignored);
  std::filesystem::create_directories(std::filesystem::path(folder.ToUtf8()), ignored);
  collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" NATIVE_FOLDER), folder + u"/");
  if (clock_ != nullptr) return;  // a test that starts over keeps its clock
  clock_ = std::make_unique<VirtualClock>();
  driving_ = true;
  // Virtual time runs fast while the test waits: a scan's polls and pauses take no real time.
  clockDriver_ = std::thread([this] {
    uint64_t looked = 0;
    while (driving_) {
      // With stepPerLook_ set, time moves at most once for each change of looks_, so the code
      // under test gets to look between two steps.
      const bool waitForLook = stepPerLook_ && looks_ == looked;
      if (advancing_ && !waitForLook) {
        looked = looks_;
        // Loaded once into a local, so a test that clears locked_ meanwhile cannot turn the call
        // below into one through null. Without a function the normal step applies; with one, an
        // unlocked tuner gets its own step.
        bool (*locked)() = locked_.load();
        const bool fast = locked != nullptr && !locked();
        const int ms = fast ? unlockedAdvanceMs_.load() : advanceMs_.load();
        clock_->Advance(static_cast<uint64_t>(ms));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(advanceEveryUs_.load()));
    }
  });
}

void ScanPageTest::TearDown() {
  // Leaving a scanning page waits for its worker on the clock.
  advancing_ = true;
  ClosePages();
  advancing_ = false;
  // The frame holds plain pointers to the skin, collector and store, so it goes before them.
  frame_.reset();
  holder_.reset();
  Pump();
  collector_.reset();
  store_.reset();
}

ScanPageTest::~ScanPageTest() {
  // The flag has to fall before the join, or the loop would not end; the clock goes last because
  // the thread advances it.
  driving_ = false;
  if (clockDriver_.joinable()) clockDriver_.join();
  clock_.reset();
}

CString ScanPageTest::UserFolder() const {
  CString folder;
  store_->GetUserPath(folder);
  return folder;
}

// Brings up one page for a country, aspect and language; false when the skin fails or another page
// ends up active. The country is set in the stored settings, the tuner and the frame, so that all
// three agree.
bool ScanPageTest::Open(int pageId, DWORD country, int aspect, int language) {
  if (linker_ != nullptr) {  // a test that opens again leaves the page first
    advancing_ = true;
    ClosePages();
    advancing_ = false;
  }
  SetDeviceValue(u"CountryCode", country);
  tuner_.country = static_cast<INT>(country);
  // The skin read once a test, aspect and language: a test that opens again keeps it.
  if (holder_ == nullptr || aspect != skinAspect_ || language != skinLanguage_)
    OpenSkin(SKIN_APP_FOLDER, aspect, language);
  // A fatal assertion in a helper only leaves that helper, so it is checked here before the skin
  // is used.
  if (HasFatalFailure()) return false;
  skinAspect_ = aspect;
  skinLanguage_ = language;
  const SIZE size = FrameSize(aspect);
  frame_ = std::make_unique<ScanFrame>(holder_.get(), size.cx, size.cy);
  frame_->aspectIndex = aspect;
  frame_->language = language;
  frame_->deviceName = u"Card";
  frame_->configure = store_.get();
  frame_->collector = collector_.get();
  frame_->tuner = device_ != nullptr ? device_ : &tuner_;
  frame_->country = static_cast<INT>(country);
  OpenPages(frame_.get(), ScanFactory(), 0);
  if (!linker_->ActivatePage(pageId, nullptr)) return false;
  Pump();
  // Two ids open under another number: 115 is expected to arrive at page 48 and 116 at page 54.
  return linker_->GetActivePage() != nullptr && linker_->GetActivePage()->GetPageId() == (pageId == 115 ? 48 : pageId == 116 ? 54 : pageId);
}

// Stops the page's clock timers and the progress animation, which would otherwise keep changing
// the window.
void ScanPageTest::QuietTimers() {
  if (linker_ == nullptr || linker_->GetActivePage() == nullptr) return;
  linker_->GetActivePage()->EnableClockTimers(FALSE);
  if (CFreqScanPage* page = ScanPage(); page != nullptr && page->GetProgress() != nullptr)
    page->GetProgress()->StopAnimation();
}

void ScanPageTest::Click(int id) {
  // Sent straight to the host window as a button's click message, without passing through the
  // button itself.
  frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  Pump();
}

void ScanPageTest::Scan(int button) {
  Click(button);
  // A missing scan page counts as not finished, so the wait then runs out and fails. The assertion
  // leaves only this method; the test itself goes on.
  ASSERT_TRUE(RunUntil([this] { return ScanPage() != nullptr && !ScanPage()->IsScanning(); })) << "the scan did not end";
}

std::vector<std::u16string> ScanPageTest::Rows() const {
  std::vector<std::u16string> rows;
  CProgList* list = ScanPage() != nullptr ? ScanPage()->GetList() : nullptr;
  if (list == nullptr) return rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0).GetString());
  return rows;
}

std::vector<std::u16string> ScanPageTest::Channels(const KORVAN::PROGRAM::ProgramInfos* list) const {
  std::vector<std::u16string> channels;
  if (list != nullptr)
    for (int i = 0; i < list->GetCount(); ++i) channels.push_back(list->GetProgram(i)->GetChannel().GetString());
  return channels;
}

std::vector<LONG> ScanPageTest::Uids(const KORVAN::PROGRAM::ProgramInfos* list) const {
  std::vector<LONG> uids;
  if (list != nullptr)
    for (int i = 0; i < list->GetCount(); ++i) uids.push_back(list->GetProgram(i)->uid);
  return uids;
}

KORVAN::PROGRAM::ProgramInfos* ScanPageTest::ListOf(int source, int radio) const {
  CString path;
  // The file name carries country, source and radio flag: country 82, source 8 and radio 0 give
  // PI_82_8_0.xml.
  path.Format(u"%s/PI_%d_%d_%d.xml", UserFolder(), tuner_.country, source, radio);
  try {
    return collector_->GetProgramInfos(path);
  } catch (const std::invalid_argument&) {
    // A path the collector rejects becomes null, which Channels and Uids read as an empty list.
    return nullptr;
  }
}

void ScanPageTest::KeepPicture(const char* name) {
  const char* keep = std::getenv("CORVEXA_KEEP_PICTURES");
  if (keep == nullptr) return;
  // Repaints the whole window and handles what is queued before saving, so the picture shows the
  // present state. Without the environment variable nothing is written.
  frame_->Host().Invalidate(TRUE);
  frame_->Host().UpdateWindow();
  Pump();
  SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/scan_" + name + ".png");
}

}  // namespace scan_testing
