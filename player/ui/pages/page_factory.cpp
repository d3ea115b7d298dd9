/*
 * Turns a requested page id into a page object through one constant table and a parallel list of
 * maker functions. Find locates the row, and the row's position in the table is also the index of
 * its maker, so Register, Create and IsStub all depend on the two staying the same length and
 * order. Register has to run before Create for a class to get its real page; until then Create
 * builds a stub from the same row. The table itself is checked against the skin's layout tables
 * while compiling, so a mismatch stops the build instead of showing up at run time.
 */
#include "player/ui/pages/page_factory.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "player/ui/pages/stub_page.h"
#include "skin/pages.h"

namespace {

// Every page id the player builds: ids 11, 20, 23, 26, 30, 64 and 111 make nothing.
constexpr PageTableRow kTable[] = {
    {1, "CMainPage", 1, -1, -1, PageBase::kPage},
    {2, "CTvMainPage", 2, -1, -1, PageBase::kPage},
    {3, "CTvLivePage", 3, -1, -1, PageBase::kPage},
    {4, "CTvTimeshiftPage", 4, -1, -1, PageBase::kPage},
    {5, "CTvRecordPage", 5, -1, -1, PageBase::kPage},
    {6, "CTvRecProgPage", 6, -1, -1, PageBase::kPage},
    {7, "CTvSchedulePage", 7, -1, -1, PageBase::kPage},
    {8, "CTvNewSchedulePage", 8, -1, -1, PageBase::kPage},
    {9, "CChangeTitlePage", 9, -1, -1, PageBase::kPage},
    {10, "CTvEpgPage", 10, -1, -1, PageBase::kPage},
    {12, "CTvTeletextPage", 12, -1, -1, PageBase::kPage},
    {13, "CRadioMainPage", 13, -1, -1, PageBase::kPage},
    {14, "CRadioProgInfoPage", 14, -1, -1, PageBase::kPage},
    {15, "CRadioAddProgPage", 15, -1, -1, PageBase::kPage},
    {16, "CRadioRecordPage", 16, -1, -1, PageBase::kPage},
    {17, "CRadioRecProgPage", 17, -1, -1, PageBase::kPage},
    {18, "CRadioSchedulePage", 18, -1, -1, PageBase::kPage},
    {19, "CRadioNewSchedulePage", 19, -1, -1, PageBase::kPage},
    {21, "CVideoMainPage", 21, -1, -1, PageBase::kPage},
    {22, "CVideoLivePage", 22, -1, -1, PageBase::kPage},
    {24, "CVideoFsPathPage", 24, -1, -1, PageBase::kPage},
    {25, "CMusicMainPage", 25, -1, -1, PageBase::kPage},
    {27, "CMusicFsPathPage", 27, -1, -1, PageBase::kPage},
    {28, "CPicMainPage", 28, -1, -1, PageBase::kPage},
    {29, "CPicLivePage", 29, -1, -1, PageBase::kPage},
    {31, "CPicFsPathPage", 31, -1, -1, PageBase::kPage},
    {32, "CSettingMainPage", 32, -1, -1, PageBase::kMenu},
    {33, "CSettingGeneralPage", 33, -1, -1, PageBase::kMenu},
    {34, "CSettingStoragePage", 34, -1, -1, PageBase::kPage},
    {35, "CSettingSnapshotPage", 35, -1, -1, PageBase::kPage},
    {36, "CSettingChangeDevicePage", 36, -1, -1, PageBase::kPage},
    {37, "CSettingGenMorePage", 37, -1, -1, PageBase::kPage},
    {38, "CSettingTvPage", 38, -1, -1, PageBase::kMenu},
    {39, "CSettingAtvPage", 39, -1, -1, PageBase::kMenu},
    {40, "CSettingAtvSignalPage", 40, -1, -1, PageBase::kPage},
    {41, "CSettingAtvFreqScanPage", 41, -1, -1, PageBase::kPage},
    {42, "CSettingAtvCfgRecordPageI", 42, -1, -1, PageBase::kPage},
    {43, "CSettingAtvCfgRecordPageIIs", 43, 0, -1, PageBase::kPage},
    {44, "CSettingAtvCfgRecordPageIIm", 44, 0, -1, PageBase::kPage},
    {45, "CSettingAtvCfgColorPage", 45, 0, -1, PageBase::kPage},
    {46, "CSettingDtvPage", 46, -1, -1, PageBase::kMenu},
    {47, "CSettingDtvSignalPage", 47, -1, -1, PageBase::kPage},
    {48, "CSettingDtvFreqScanPage", 48, 5, -1, PageBase::kPage},
    {49, "CSettingDtvCfgRecordPage", 49, -1, -1, PageBase::kPage},
    {50, "CSettingTvMorePage", 50, -1, -1, PageBase::kPage},
    {51, "CSettingRadioPage", 51, -1, -1, PageBase::kMenu},
    {52, "CSettingFmFreqScanPage", 52, -1, -1, PageBase::kPage},
    {53, "CSettingFmAuModePage", 53, -1, -1, PageBase::kPage},
    {54, "CSettingDtvRadioFreqScanPage", 54, 5, -1, PageBase::kPage},
    {55, "CSettingDtvCfgColorPage", 55, -1, -1, PageBase::kPage},
    {56, "CSettingVideoPage", 56, -1, -1, PageBase::kPage},
    {57, "CSettingPicPage", 57, -1, -1, PageBase::kPage},
    {58, "CSettingAboutPage", 58, -1, -1, PageBase::kPage},
    {59, "CFolderPage", 59, -1, -1, PageBase::kPage},
    {60, "CSettingAtvProgInfoPage", 60, -1, -1, PageBase::kPage},
    {61, "CSettingDtvProgInfoPage", 61, -1, -1, PageBase::kPage},
    {62, "CSettingAtscFreqScanPage", 62, -1, -1, PageBase::kPage},
    {63, "CSettingAtscRadioFreqScanPage", 63, -1, -1, PageBase::kPage},
    {65, "CTvEpgSearchPage", 65, -1, -1, PageBase::kPage},
    {66, "CTvEpgSearchResultPage", 66, -1, -1, PageBase::kPage},
    {67, "CTvEpgEntryInfoPage", 67, -1, -1, PageBase::kPage},
    {68, "CSettingDvbsFreqScanPage", 68, -1, -1, PageBase::kPage},
    {69, "CSettingDvbsSignalPage", 69, -1, -1, PageBase::kPage},
    {70, "CSettingDvbsInputSourcePageEX", 70, -1, -1, PageBase::kPage},
    {71, "CSettingDvbsSatelliteListPage", 71, -1, -1, PageBase::kPage},
    {72, "CSettingDvbsSatelliteDataPage", 72, -1, -1, PageBase::kPage},
    {73, "CSettingDvbsSatelliteFrequencyPage", 73, -1, -1, PageBase::kPage},
    {74, "CSettingDvbsLNBPage", 74, -1, -1, PageBase::kPage},
    {75, "CSettingDvbsImportTvPage", 75, -1, -1, PageBase::kPage},
    {76, "CSettingDvbsImportRadioPage", 76, -1, -1, PageBase::kPage},
    {77, "CSettingDvbsImportFreqPage", 77, -1, -1, PageBase::kPage},
    {78, "CImportFilePage", 78, -1, -1, PageBase::kPage},
    {79, "CSettingDvbsRadioFreqScanPage", 79, -1, -1, PageBase::kPage},
    {80, "CDvdMainPage", 80, -1, -1, PageBase::kPage},
    {81, "CDvdFsPathPage", 81, -1, -1, PageBase::kPage},
    {82, "CSettingDvdPage", 82, -1, -1, PageBase::kPage},
    {83, "CSettingProgramGroupPage", 83, -1, -1, PageBase::kPage},
    {84, "CSettingAtscSignalPage", 84, -1, -1, PageBase::kPage},
    {85, "CSettingProgramGroupNamePage", 85, -1, -1, PageBase::kPage},
    {86, "CSettingAtvCfgH264RecordPage", 86, 0, 0, PageBase::kPage},
    {87, "CSettingLoopbackAudioPage", 87, -1, -1, PageBase::kPage},
    {88, "CRadioFmRdsPage", 88, -1, -1, PageBase::kPage},
    {89, "CSettingWizardSourcePage", 89, 0, 0, PageBase::kPage},
    {90, "CSettingWizardSourcePage", 89, 1, 0, PageBase::kPage},
    {91, "CSettingWizardSourcePage", 89, 4, 1, PageBase::kPage},
    {92, "CSettingWizardSourcePage", 89, 5, 0, PageBase::kPage},
    {93, "CSettingWizardSourcePage", 89, 6, 0, PageBase::kPage},
    {94, "CSettingWizardSourcePage", 89, 8, 0, PageBase::kPage},
    {95, "CSettingWizardDevicePage", 95, -1, -1, PageBase::kPage},
    {96, "CSettingWizardDvbsSwitchTypePage", 96, -1, -1, PageBase::kPage},
    {97, "CSettingWizardDvbsSelectSatellitePage", 97, -1, -1, PageBase::kPage},
    {98, "CSettingWizardDvbsUserOptionPage", 98, -1, -1, PageBase::kPage},
    {99, "CSettingWizardDvbsSatelliteInfoPage", 99, -1, -1, PageBase::kPage},
    {100, "CSettingWizardDvbsSatelliteDataPage", 100, -1, -1, PageBase::kPage},
    {101, "CSettingWizardDvbsImportOptionPage", 101, -1, -1, PageBase::kPage},
    {102, "CSettingWizardDvbsImportFilePage", 102, -1, -1, PageBase::kPage},
    {103, "CSettingWizardDvbsLNBPage", 103, -1, -1, PageBase::kPage},
    {104, "CSettingWizardSourcePage", 89, 5, 1, PageBase::kPage},
    {105, "CSettingWizardSourcePage", 89, 6, 1, PageBase::kPage},
    {106, "CSettingWizardSourcePage", 89, 8, 1, PageBase::kPage},
    {107, "CSettingRecordWmfPage", 107, -1, -1, PageBase::kPage},
    {108, "CSettingRadioMainPage", 108, -1, -1, PageBase::kPage},
    {109, "CSettingCfgFMPage", 109, -1, -1, PageBase::kPage},
    {110, "CSettingCfgDigitalRadioPage", 110, -1, -1, PageBase::kPage},
    {112, "CSettingRadioCfgRecordPage", 111, 0, -1, PageBase::kPage},
    {113, "CSettingRadioCfgRecordPage", 111, 1, -1, PageBase::kPage},
    {114, "CSettingAtvLatencyTimePage", 114, -1, -1, PageBase::kPage},
    {115, "CSettingDtvFreqScanPage", 48, 10, -1, PageBase::kPage},
    {116, "CSettingDtvRadioFreqScanPage", 54, 10, -1, PageBase::kPage},
    {117, "CSettingWizardSourcePage", 89, 10, 0, PageBase::kPage},
    {118, "CSettingWizardSourcePage", 89, 10, 1, PageBase::kPage},
    {119, "CSettingAtvCfgH264RecordPage", 86, 1, 0, PageBase::kPage},
    {120, "CSettingCfgTimeshiftPage", 120, -1, -1, PageBase::kPage},
    {121, "CSettingParentalControlPWPage", 121, -1, -1, PageBase::kPage},
    {122, "CSettingParentalControlPage", 122, 0, -1, PageBase::kPage},
    {123, "CSettingParentalControlAdvPage", 123, -1, -1, PageBase::kPage},
    {124, "CSettingHDPage", 124, -1, -1, PageBase::kMenu},
    {125, "CSettingHDCfgRecordPage", 125, -1, -1, PageBase::kPage},
    {126, "CSettingHdCfgTimeshiftPage", 126, -1, -1, PageBase::kPage},
    {127, "CSettingAtvCfgColorPage", 45, 1, -1, PageBase::kPage},
    {128, "CSettingAtvCfgRecordPageIIs", 43, 1, -1, PageBase::kPage},
    {129, "CSettingAtvCfgH264RecordPage", 86, 0, 1, PageBase::kPage},
    {130, "CSettingParentalControlItemsPage", 130, -1, -1, PageBase::kMenu},
    {131, "CSettingParentalControlDownloadRRTPage", 131, -1, -1, PageBase::kMenu},
    {132, "CSettingParentalControlPage", 122, 1, -1, PageBase::kPage},
    {133, "CSettingParentalControlPage", 122, 2, -1, PageBase::kPage},
    {134, "CSettingParentalControlPage", 122, 3, -1, PageBase::kPage},
    {135, "CSettingParentalControlPage", 122, 4, -1, PageBase::kPage},
    {136, "CSettingParentalControlPage", 122, 5, -1, PageBase::kPage},
    {137, "CSettingParentalControlPage", 122, 6, -1, PageBase::kPage},
    {138, "CSettingParentalControlPage", 122, 7, -1, PageBase::kPage},
    {139, "CSettingParentalControlPage", 122, 8, -1, PageBase::kPage},
    {140, "CSettingParentalControlPage", 122, 9, -1, PageBase::kPage},
    {141, "CSettingParentalControlPage", 122, 10, -1, PageBase::kPage},
    {142, "CSettingParentalControlPage", 122, 11, -1, PageBase::kPage},
    {143, "CSettingParentalControlPage", 122, 12, -1, PageBase::kPage},
    {144, "CSettingParentalControlPage", 122, 13, -1, PageBase::kPage},
    {145, "CSettingParentalControlPage", 122, 14, -1, PageBase::kPage},
    {146, "CSettingParentalControlPage", 122, 15, -1, PageBase::kPage},
    {147, "CSettingParentalControlPage", 122, 16, -1, PageBase::kPage},
    {148, "CSettingParentalControlPage", 122, 17, -1, PageBase::kPage},
    {149, "CSettingParentalControlPage", 122, 18, -1, PageBase::kPage},
    {150, "CSettingParentalControlPage", 122, 19, -1, PageBase::kPage},
    {151, "CSettingParentalControlPage", 122, 20, -1, PageBase::kPage},
    {152, "CSettingParentalControlPage", 122, 21, -1, PageBase::kPage},
    {153, "CSettingParentalControlPage", 122, 22, -1, PageBase::kPage},
    {154, "CSettingParentalControlPage", 122, 23, -1, PageBase::kPage},
    {155, "CSettingCCPage", 155, -1, -1, PageBase::kPage},
    {156, "CSettingCCAdvPage", 156, -1, -1, PageBase::kPage},
    {157, "CSettingAtvCfgRecordPageIIm", 44, 1, -1, PageBase::kPage},
    {158, "CSettingDtvSystemsPage", 158, 0, -1, PageBase::kMenu},
    {159, "CSettingDtvSystemsPage", 159, 1, -1, PageBase::kMenu},
    {160, "CSettingWizardSourcePage", 89, 7, 0, PageBase::kPage},
    {161, "CSettingWizardSourcePage", 89, 7, 1, PageBase::kPage},
    {162, "CSettingDvbcFreqScanPage", 162, 7, 0, PageBase::kPage},
    {163, "CSettingDvbcFreqScanPage", 163, 7, 1, PageBase::kPage},
    {164, "CSettingDvbsMotorPage", 164, -1, -1, PageBase::kPage},
    {165, "CSettingWizardContinueNextPage", 165, 6, -1, PageBase::kPage},
    {166, "CSettingWizardDvbsConnectTypePage", 166, -1, -1, PageBase::kPage},
    {167, "CSettingDvbsMotorSelectSatellitePage", 167, 0, -1, PageBase::kPage},
    {168, "CSettingDtvCamModulePage", 168, -1, -1, PageBase::kPage},
    {169, "CSettingDtvCamModulePage", 169, -1, -1, PageBase::kPage},
    {170, "CSettingDvbsMotorSelectSatellitePage", 170, 1, -1, PageBase::kPage},
    {171, "CSettingDVBCFreqScanSettingPage", 171, -1, -1, PageBase::kPage},
    {172, "CSettingDvbcSignalPage", 172, -1, -1, PageBase::kPage},
    {173, "CSettingCapturePage", 173, -1, -1, PageBase::kMenu},
    {174, "CCfgWMVRecordPage", 174, 0, -1, PageBase::kTabbed},
    {175, "CCfgWMVRecordPage", 175, 1, -1, PageBase::kTabbed},
    {176, "CSettingHDAudioPage", 176, -1, -1, PageBase::kPage},
    {177, "CSettingSDAudioPage", 177, -1, -1, PageBase::kPage},
};

// The table and the skin's pages table (data/skin/ids/pages.tsv) say the same: each row builds
// the layout of its own class, under its own id or one the layout lists as built for it, and
// every layout and every id it is built for has its row.
constexpr bool RowAgreesWithSkin(const PageTableRow& row) {
  // Stays false when the skin has no layout under the built id, so such a row is refused just like
  // one whose class name differs.
  bool classAgrees = false;
  for (const skin::PageLayoutClass& layout : skin::kPageLayoutClasses) {
    // The string_view makes this a comparison of the text; two plain char pointers would compare
    // addresses. The lookup goes by the built id, not the requested one: the row for 90 is checked
    // against the class of layout 89.
    if (layout.id == row.builtId) classAgrees = std::string_view(layout.className) == row.className;
  }
  if (!classAgrees) return false;
  // A page built under its own id needs no entry in the skin's list of extra ids. The class has
  // already been checked above, so nothing is left to compare.
  if (row.requestedId == row.builtId) return true;
  // Only rows that borrow another page's layout get here. The row for 115 is built as 48, so the
  // skin must list the pair 115 and 48; finding 115 paired with some other built id is not enough.
  for (const skin::PageBuiltFor& entry : skin::kPageBuiltFor) {
    if (entry.requestedId == row.requestedId && entry.builtId == row.builtId) return true;
  }
  return false;
}

// Serves the opposite direction from RowAgreesWithSkin: it starts from a pair the skin lists and
// looks for the row. Both ids must match in the same row, since a built id such as 89 is shared by
// many rows.
constexpr bool HasRow(int requestedId, int builtId) {
  for (const PageTableRow& row : kTable) {
    if (row.requestedId == requestedId && row.builtId == builtId) return true;
  }
  return false;
}

// Three passes, because agreement has to hold both ways: each row against the skin, each extra id
// of the skin against the rows, and each layout against the built ids. The construction values,
// the base and the order of the rows are not compared, so an edit to those compiles without
// complaint from here.
constexpr bool TableAgreesWithSkin() {
  for (const PageTableRow& row : kTable) {
    if (!RowAgreesWithSkin(row)) return false;
  }
  for (const skin::PageBuiltFor& entry : skin::kPageBuiltFor) {
    if (!HasRow(entry.requestedId, entry.builtId)) return false;
  }
  bool everyLayoutBuilt = true;
  for (const skin::PageLayoutClass& layout : skin::kPageLayoutClasses) {
    bool built = false;
    // Matches the built id, because a layout may have no row that requests it by its own number.
    // Layout 111 is such a case: id 111 makes nothing, yet the rows for 112 and 113 are built as
    // 111 and so count for it.
    for (const PageTableRow& row : kTable) built = built || row.builtId == layout.id;
    everyLayoutBuilt = everyLayoutBuilt && built;
  }
  return everyLayoutBuilt;
}
// Runs at compile time, which is why the helpers above are constexpr and the skin tables must be
// usable in constant expressions. Adding, removing or renaming a page therefore means changing the
// table and the skin data together.
static_assert(TableAgreesWithSkin(), "the page table and data/skin/ids/pages.tsv disagree");

}  // namespace

// One empty slot for each row, so a new factory makes stubs for the whole table. The list is never
// resized afterwards; the other methods index it by row position without a further range check.
PageFactory::PageFactory() : makers_(std::size(kTable), nullptr) {}

// The span views the constant table, which lives as long as the program, so callers may keep it or
// pointers into it.
std::span<const PageTableRow> PageFactory::Table() { return kTable; }

const PageTableRow* PageFactory::Find(int requestedId) {
  const auto* end = std::end(kTable);
  // A binary search, so the rows must stay sorted by rising requested id; a row put in out of
  // order could make existing ids impossible to find. With two rows for one id, only the first
  // would be returned.
  const auto* row = std::lower_bound(std::begin(kTable), end, requestedId,
                                     [](const PageTableRow& r, int id) { return r.requestedId < id; });
  // The search gives the first row whose id is not smaller, which need not be the one asked for.
  // For 111 it stops at the row for 112 and the comparison turns that into null; for 178 it gives
  // the end, which must be ruled out before the row is read.
  return row != end && row->requestedId == requestedId ? row : nullptr;
}

bool PageFactory::Register(std::string_view className, PageMaker maker) {
  bool found = false;
  // Goes on after a match because one class can own several rows: CSettingDtvFreqScanPage has
  // those for 48 and 115, and both need the maker. A later call for the same class replaces the
  // earlier maker, and a null maker turns its rows back into stubs.
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (className == kTable[i].className) {
      makers_[i] = maker;
      found = true;
    }
  }
  // False means the name matched no row and nothing was changed, which is how a misspelled class
  // name shows itself to the caller.
  return found;
}

CVylPage* PageFactory::Create(int requestedId, CPageLinker* linker) const {
  const PageTableRow* row = Find(requestedId);
  if (row == nullptr) return nullptr;
  // The slot comes from the row's position, not from its id, as the ids have gaps: 11 has no row,
  // so the row for 12 sits at index 10.
  const PageMaker maker = makers_[static_cast<size_t>(row - std::begin(kTable))];
  // Tested only after the row is known, so an unknown id gives null and never a stub.
  if (maker == nullptr) return MakeStubPage(*row, linker);
  // The maker sees the built id and the row's values, not the requested id. A request for 115
  // arrives as page 48 with value1 10, while 48 itself arrives with value1 5, so the values are
  // what tells the two apart. Whatever the maker returns, null included, goes straight to the
  // caller.
  return maker(PageMakeArgs{row->builtId, linker, row->value1, row->value2});
}

bool PageFactory::IsStub(int requestedId) const {
  const PageTableRow* row = Find(requestedId);
  // False has two meanings: the row has a maker, or there is no row at all. IsStub(11) is false
  // although Create(11) gives null, so this does not tell whether a page can be made.
  return row != nullptr && makers_[static_cast<size_t>(row - std::begin(kTable))] == nullptr;
}

// The shared factory is built on the first call and lives until the program ends. It is handed out
// as const, and Register is not a const method, so no maker can be added through this reference;
// code that wants real pages needs a PageFactory of its own.
const PageFactory& StubPageFactory() {
  static const PageFactory factory;
  return factory;
}
