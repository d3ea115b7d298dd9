// The channel-group page (83) and the group-name page (85) on the test frame over a real
// configuration store, a real program collector and group files on disk, read back with pugixml;
// the group-file helpers they share; the FM audio-mode page (53) over a real program list.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/data/channel_group.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/pages/media/change_title_page.h"
#include "player/pages/settings_general/channel_group_store.h"
#include "player/pages/settings_general/setting_fm_au_mode_page.h"
#include "player/pages/settings_general/setting_program_group_name_page.h"
#include "player/pages/settings_general/setting_program_group_page.h"
#include "player/pages/settings_general/tests/settings_fixture.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/lists/check_item_list.h"
#include "player/ui/controls/lists/prog_list.h"

namespace settings_testing {
namespace channel_group_pages_test {
namespace {

namespace fs = std::filesystem;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramCollector;
using KORVAN::PROGRAM::ProgramInfos;

// One row of test data. AddList copies each field into a new BaseProgramInfo, so a row can be
// shared by several lists. enable decides whether the page puts the program into group 0 by
// default.
struct Program {
  int uid;
  const char16_t* ch;
  const char16_t* name;
  const char16_t* provider;
  int enable;
  const char16_t* satellite;
};

// Names and providers of the kind a DVB-T multiplex's SDT gives.
constexpr Program kMultiplexPrograms[] = {
    {1, u"1", u"Alpha News", u"Alpha Media", 1, u""},
    {2, u"2", u"NEWS 24", u"Beta Broadcasting", 1, u""},
    {3, u"3", u"Film", u"Alpha Media", 0, u""},
    {4, u"4", u"Kids Channel", u"Beta Broadcasting", 1, u""},
};

// One group file as pugixml reads it: "name: uid uid" per group.
std::string OracleGroups(const fs::path& file) {
  // The result is one string, so a single comparison covers group names, group order and member
  // order. A group without members gives its name, a colon and a line break.
  pugi::xml_document document;
  // A missing or malformed file gives a text without colon or line break, which no expected group
  // listing can equal.
  if (!document.load_file(file.c_str())) return "<unreadable>";
  std::string text;
  for (pugi::xml_node group : document.child("groups").children("group")) {
    text += std::string(group.attribute("name").value()) + ":";
    for (pugi::xml_node uid : group.children("UID")) text += std::string(" ") + uid.text().get();
    text += "\n";
  }
  return text;
}

// Reads in binary so that two calls can be compared byte for byte. A file that cannot be opened
// gives an empty string, so a comparison means something only when the file existed beforehand.
std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Fixture for pages 83, 85 and 53. A test adds its lists and any group file first, then calls
// OpenFrame and OpenGroups, because loading page 83 reads both the list and the file.
class GroupPagesTest : public SettingsPageTest {
 protected:
  void SetUp() override {
    SettingsPageTest::SetUp();
    // The counter lives as long as the process, so a test that calls TearDown and SetUp itself
    // gets a fresh folder, and the process id keeps parallel runs apart.
    static int counter = 0;
    folder_ = fs::temp_directory_path() / ("group-pages-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(folder_ / "lists");
    fs::create_directories(folder_ / "native");
    // The group files are expected directly in this user path, and the country 44 set next is the
    // first number in their names, as in PG_44_5_0.xml.
    ASSERT_EQ(store_->SetUserPath(CString(Utf8ToUtf16(folder_.string()).c_str())), ERROR_SUCCESS);
    SetCountry(44);
    collector_ = std::make_unique<ProgramCollector>(CString(Utf8ToUtf16((folder_ / "native").string() + "/").c_str()),
                                                    CString(Utf8ToUtf16((folder_ / "lists").string() + "/").c_str()));
  }
  void TearDown() override {
    // The base goes first because the frame was given a plain pointer to the collector in
    // OpenFrame. The error code overload of remove_all keeps a failed deletion from throwing out
    // of the teardown.
    SettingsPageTest::TearDown();
    collector_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The device's list of `source` holding `programs`, as the collector keeps it.
  template <size_t N>
  ProgramInfos* AddList(int source, const Program (&programs)[N]) {
    // The name carries country, source and a last number, so source 5 gives PI_44_5_0.xml.
    CString name;
    name.Format(u"%s/PI_44_%d_0.xml", Utf8ToUtf16(folder_.string()).c_str(), source);
    // The fixture does not delete the list or its records. Tests go on using the returned pointer
    // while collector_ lives, so it must not be kept across a TearDown.
    auto* list = new ProgramInfos(name);
    for (const Program& p : programs) {
      auto* record = new BaseProgramInfo;
      record->uid = p.uid;
      record->ch = p.ch;
      record->programname = p.name;
      record->provider = p.provider;
      record->enable = p.enable;
      record->SatelliteName = p.satellite;
      list->Add(record);
    }
    collector_->AddProgramInfos(list);
    return list;
  }

  void OpenFrame(int aspect = 1, int language = 1033) {
    // Page 130 is the bottom page that tests return to. Device name and collector are set before
    // any further page is activated, since the pages look up their list and group file through
    // them.
    Open(aspect, language, 130);
    frame_->deviceName = u"Card";
    frame_->collector = collector_.get();
  }

  // Page 83 opened as a scan page opens it.
  CSettingProgramGroupPage* OpenGroups(int source) {
    // EXPECT is used because the ASSERT macros need a function returning void. Callers therefore
    // check the returned pointer themselves.
    EXPECT_TRUE(linker_->ActivatePage(83, nullptr));
    auto* page = ActiveAs<CSettingProgramGroupPage>();
    if (page == nullptr) return nullptr;
    // The source type is part of the group file's name, so it must be set before the file is
    // loaded.
    page->SetSourceType(source);
    page->LoadGroupFile();
    return page;
  }

  // The fourth part is 0 unless an analog source type applies, so GroupFile(5) is PG_44_5_0.xml
  // inside the test folder.
  fs::path GroupFile(int source, int fourth = 0) const {
    return folder_ / ("PG_44_" + std::to_string(source) + "_" + std::to_string(fourth) + ".xml");
  }

  void WriteGroupFile(int source, const std::u16string& body) {
    // The text starts with a byte order mark, matching the declared utf-16. The hex escape ends at
    // the following '<' because that is no hex digit; a letter from a to f there would be
    // swallowed by it.
    std::u16string text = u"\xFEFF<?xml version='1.0' encoding='utf-16'?><groups type=\"TV\">" + body + u"</groups>";
    std::ofstream out(GroupFile(source), std::ios::binary);
    // Each char16_t is written as two bytes in the host's byte order, hence the size times two.
    // Opening the stream also truncates, so an earlier group file is replaced entirely.
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  }

  // The matrix as text: per row "ch|name|cells".
  std::vector<std::string> Matrix(const CSettingProgramGroupPage& page) const {
    // Columns 0 and 1 are number and name, and each further column is a group. With four groups
    // "1|Alpha News| V|||" means marked in group 0 and unmarked in the other three. No matrix
    // gives no rows.
    std::vector<std::string> rows;
    CCheckItemList* matrix = page.GetMatrix();
    if (matrix == nullptr) return rows;
    for (int r = 0; r < matrix->GetItemCount(); ++r) {
      std::string row;
      for (int c = 0; c < matrix->GetColumnCount(); ++c) {
        row += (c > 0 ? "|" : "") + Utf16ToUtf8(matrix->GetItemText(r, c).GetString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  void SelectCell(CSettingProgramGroupPage& page, int row, int column) {
    CCheckItemList* matrix = page.GetMatrix();
    matrix->SetCurSel(row);
    // The cell moves one column per call, and the limit of 64 ends the loop when the matrix
    // refuses to go further.
    for (int step = 0; step < 64 && matrix->GetCurColumn() < column; ++step) matrix->MoveCell(false, 1);
    for (int step = 0; step < 64 && matrix->GetCurColumn() > column; ++step) matrix->MoveCell(false, -1);
    // A failed ASSERT here leaves this helper but not the test, so a caller that must stop wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(matrix->GetCurColumn(), column);
  }

  std::string S(int id) const { return Utf16ToUtf8(String(id)); }

  fs::path folder_;
  std::unique_ptr<ProgramCollector> collector_;
};

TEST_F(GroupPagesTest, FileNamesFollowSourceAndAnalogType) {
  OpenFrame();
  // For sources 1 and 4 this value becomes the last number of the file name, here 2. The other
  // sources in the table keep 0 although the value is set.
  SetRawDword(u"Device\\Card", u"AnalogSourceType", 2);
  struct Case {
    int source;
    const char* name;
  };
  constexpr Case kCases[] = {{5, "PG_44_5_0.xml"}, {6, "PG_44_6_0.xml"}, {8, "PG_44_8_0.xml"},
                             {10, "PG_44_10_0.xml"}, {1, "PG_44_1_2.xml"}, {4, "PG_44_4_2.xml"}};
  for (const Case& c : kCases) {
    CString path;
    ASSERT_TRUE(channel_groups::GroupFileName(*store_, CString(u"Card"), c.source, &path));
    EXPECT_EQ(Utf16ToUtf8(path.GetString()), (folder_ / c.name).string());
  }
  CString path = u"left";
  EXPECT_FALSE(channel_groups::GroupFileName(*store_, CString(u"No such card"), 5, &path));
}

TEST_F(GroupPagesTest, FirstVisitWritesDefaultsAndMarksEnabledPrograms) {
  AddList(5, kMultiplexPrograms);
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  // String 178 names group 0, and string 440 is the stem to which 1, 2 and 3 are appended for the
  // other default groups.
  const std::string first = S(178), numbered = S(440);
  ASSERT_FALSE(first.empty());
  // Written before the matrix was built: four empty groups.
  EXPECT_EQ(OracleGroups(GroupFile(5)),
            first + ":\n" + numbered + " 1:\n" + numbered + " 2:\n" + numbered + " 3:\n");
  // Number, name and four groups make six columns. Film has enable 0, so its row stays without a
  // mark and uid 3 is absent from group 0 in the saved file.
  EXPECT_EQ(page->GetColumnCount(), 6);
  EXPECT_EQ(Matrix(*page), (std::vector<std::string>{"1|Alpha News| V|||", "2|NEWS 24| V|||", "3|Film||||",
                                                     "4|Kids Channel| V|||"}));
  // Leaving the page writes group 0 with the enabled programs.
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  EXPECT_EQ(OracleGroups(GroupFile(5)),
            first + ": 1 2 4\n" + numbered + " 1:\n" + numbered + " 2:\n" + numbered + " 3:\n");
}

TEST_F(GroupPagesTest, MarksAndTogglesGoByLookupWhateverTheOrder) {
  AddList(5, kMultiplexPrograms);
  // The members are deliberately unsorted, and no program has uid 9 or 77, so marks that relied on
  // matching positions or on sorted members would come out wrong.
  WriteGroupFile(5, u"<group name=\"All\"><UID>4</UID><UID>2</UID><UID>1</UID></group>"
                    u"<group name=\"Mine\"><UID>9</UID><UID>3</UID><UID>77</UID></group>");
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetColumnCount(), 4);
  EXPECT_EQ(Matrix(*page), (std::vector<std::string>{"1|Alpha News| V|", "2|NEWS 24| V|", "3|Film|| V",
                                                     "4|Kids Channel| V|"}));
  struct Toggle {
    int row, column;
    const char* after;  // the cell afterwards
  };
  // The first two toggles take uid 3 out of Mine and put it back, the third adds uid 1 to Mine,
  // and the last removes uid 2 from All.
  constexpr Toggle kToggles[] = {{2, 3, ""}, {2, 3, " V"}, {0, 3, " V"}, {1, 2, ""}};
  for (const Toggle& t : kToggles) {
    SelectCell(*page, t.row, t.column);
    page->ToggleCell();
    EXPECT_EQ(Utf16ToUtf8(page->GetMatrix()->GetItemText(t.row, t.column).GetString()), t.after);
  }
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  // Order of the file kept, one member per uid, the member no program has still there.
  EXPECT_EQ(OracleGroups(GroupFile(5)), "All: 4 1\nMine: 1 3 9 77\n");
}

TEST_F(GroupPagesTest, ColumnsFollowTheGroupCount) {
  AddList(5, kMultiplexPrograms);
  struct Case {
    int groups;
    int columns;
  };
  // The expected columns are the groups plus two. A valid file with no groups stays at two columns
  // instead of receiving the four defaults.
  constexpr Case kCases[] = {{7, 9}, {0, 2}, {1, 3}};
  OpenFrame();
  for (const Case& c : kCases) {
    std::u16string body;
    for (int g = 0; g < c.groups; ++g) body += u"<group name=\"G" + Utf8ToUtf16(std::to_string(g)) + u"\"/>";
    // Leaving page 83 saves its groups, so the file is written anew before each visit.
    WriteGroupFile(5, body);
    CSettingProgramGroupPage* page = OpenGroups(5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetColumnCount(), c.columns);
    ASSERT_NE(page->GetMatrix(), nullptr);
    EXPECT_EQ(page->GetMatrix()->GetColumnCount(), c.columns);
    ASSERT_TRUE(linker_->ActivatePreviousPage());
  }
}

TEST_F(GroupPagesTest, GroupingButtonsBySourceAndOpener) {
  AddList(1, kMultiplexPrograms);
  AddList(5, kMultiplexPrograms);
  AddList(6, kMultiplexPrograms);
  struct Case {
    int opener;  // the page below 83
    int source;
    bool provider, satellite;
  };
  // In these cases the provider button shows for sources 5 and 6 but not 1, and the satellite
  // button for source 6 opened from page 68 or 79.
  constexpr Case kCases[] = {{130, 5, true, false}, {130, 1, false, false}, {68, 6, true, true},
                             {79, 6, true, true},   {62, 5, true, false}};
  OpenFrame();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.opener * 100 + c.source);
    // Page 130 is already at the bottom of the stack, so just the other openers need activating.
    if (c.opener != 130) {
      ASSERT_TRUE(linker_->ActivatePage(c.opener, nullptr));
    }
    ASSERT_NE(OpenGroups(c.source), nullptr);
    // The scan page loads the file after the activation; the check of the opener is the activation's.
    ASSERT_TRUE(linker_->ActivatePage(85, nullptr));
    ASSERT_TRUE(linker_->ActivatePreviousPage());
    EXPECT_EQ(Visible(3696), c.provider);
    EXPECT_EQ(Visible(4158), c.satellite);
    EXPECT_EQ(Enabled(4158), c.satellite);
    while (linker_->GetActivePageId() != 130) ASSERT_TRUE(linker_->ActivatePreviousPage());
  }
}

// The matrix shows the page's colours, not the list's own: a dark header band, grey and
// near-white rows, the current cell orange, black text.
TEST_F(GroupPagesTest, TheMatrixShowsThePagesColours) {
  AddList(5, kMultiplexPrograms);
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  CCheckItemList* matrix = page->GetMatrix();
  ASSERT_NE(matrix, nullptr);
  ASSERT_EQ(matrix->GetItemCount(), 4);
  ASSERT_NO_FATAL_FAILURE(SelectCell(*page, 1, matrix->GetFirstScrolledColumn()));
  // The selection change must be painted before the pixels are counted, so the whole matrix is
  // invalidated and the messages are pumped first.
  matrix->Invalidate(TRUE);
  page_testing::PumpMessages();
  // Looking up a colour with the index operator adds it with count 0 when it was not drawn. A
  // wanted colour then fails its check, and an unwanted one passes.
  std::map<COLORREF, int> seen = ShownColours(kGroupMatrixId);
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen[RGB(136, 136, 136)], 0) << "the ground";
  EXPECT_GT(seen[RGB(0x31, 0x2E, 0x2E)], 0) << "the header band";
  EXPECT_GT(seen[RGB(200, 200, 200)], 0) << "even rows";
  EXPECT_GT(seen[RGB(238, 238, 238)], 0) << "odd rows";
  EXPECT_GT(seen[RGB(219, 72, 0)], 0) << "the current cell";
  // No band of the list's own colours; the white captions' edges over the grey ground may
  // happen to blend into a pixel or two of its near-white.
  for (COLORREF own : {RGB(247, 247, 247), RGB(216, 224, 232), RGB(0, 98, 243)})
    EXPECT_LT(seen[own], 20) << "the list's own colour " << std::hex << own;
  // The lookups above may have added colours that were not drawn. The darkest of them is the
  // header band with 49 + 46 + 46 = 141, above the limit of 120, so just a drawn pixel can satisfy
  // the check.
  int darkest = 3 * 255;
  for (const auto& [colour, count] : seen)
    darkest = std::min(darkest, GetRValue(colour) + GetGValue(colour) + GetBValue(colour));
  EXPECT_LT(darkest, 3 * 40) << "the text is black, darker than the list's own grey";
}

TEST_F(GroupPagesTest, ArrowKeysMoveBetweenButtonsAndMatrix) {
  AddList(5, kMultiplexPrograms);
  // Six groups give eight columns, which is where the 8 below comes from.
  WriteGroupFile(5, u"<group name=\"A\"/><group name=\"B\"/><group name=\"C\"/><group name=\"D\"/>"
                    u"<group name=\"E\"/><group name=\"F\"/>");
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  CCheckItemList* matrix = page->GetMatrix();
  ASSERT_NE(matrix, nullptr);
  Ctrl(3694)->SetFocus();
  Key(VK_RIGHT);
  EXPECT_EQ(::GetFocus(), matrix->m_hWnd);
  EXPECT_EQ(matrix->GetCurColumn(), matrix->GetFirstScrolledColumn());
  Ctrl(3694)->SetFocus();
  Key(VK_LEFT);
  EXPECT_EQ(::GetFocus(), matrix->m_hWnd);
  // The last visible column is expected here. The end column is exclusive and is capped at the
  // column count, so with everything visible the current column is 7.
  EXPECT_EQ(matrix->GetCurColumn(), std::min(matrix->GetEndColumn(), 8) - 1);
  // Being beyond column 2, the first group column, leaves room for the step to the left that
  // button 3699 makes below.
  EXPECT_GT(matrix->GetCurColumn(), 2);
  // Left from the matrix goes back to the buttons.
  frame_->Host().SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  // The focus goes to 3693, not to 3694 from which the matrix was entered.
  EXPECT_EQ(::GetFocus(), Ctrl(3693)->m_hWnd);
  // The arrow buttons step the current cell.
  const int column = matrix->GetCurColumn();
  Click(3699);
  EXPECT_EQ(matrix->GetCurColumn(), column - 1);
  Click(3700);
  EXPECT_EQ(matrix->GetCurColumn(), column);
}

TEST_F(GroupPagesTest, DamagedFileShowsNoMatrixAndIsLeftAlone) {
  AddList(5, kMultiplexPrograms);
  {
    std::ofstream out(GroupFile(5), std::ios::binary);
    // The group and the root element are left open, so the file is not well formed.
    out << "<groups><group name=\"A\"><UID>1</UID>";
  }
  const std::string before = FileBytes(GroupFile(5));
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetMatrix(), nullptr);
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  // Leaving the page normally saves. With no matrix loaded it must not write, or the user's
  // damaged file would be replaced.
  EXPECT_EQ(FileBytes(GroupFile(5)), before);
}

TEST_F(GroupPagesTest, GroupingByProviderAndBySatellite) {
  static constexpr Program kPrograms[] = {
      {1, u"1", u"One", u"A", 1, u""}, {2, u"2", u"Two", u"B", 0, u""},     {3, u"3", u"Three", u"", 1, u""},
      {4, u"4", u"Four", u"A", 1, u""}, {5, u"5", u"Five", u"<first>", 0, u""}};
  ProgramInfos* list = AddList(6, kPrograms);
  OpenFrame();
  // The fifth program's provider is the first group's own name.
  list->GetProgram(4)->provider = String(178).c_str();
  // Regrouping asks first, and this answer lets both calls below go ahead.
  frame_->answer = IDOK;
  CSettingProgramGroupPage* page = OpenGroups(6);
  ASSERT_NE(page, nullptr);
  const std::string first = S(178), unnamed = S(410);
  page->GroupByProvider();
  // Written without the enabled programs; group 0 gets them in memory for the next save.
  EXPECT_EQ(OracleGroups(GroupFile(6)), first + ": 5\nA: 1 4\nB: 2\n" + unnamed + ": 3\n");
  EXPECT_EQ(page->GetColumnCount(), 6);
  // Program 1 is marked twice: in group 0 because it is enabled, and in A. The file checked above
  // does not hold the first mark yet.
  EXPECT_EQ(Matrix(*page)[0], "1|One| V| V||");
  page->GroupBySatellite();
  // All satellite names are empty, so one unnamed group takes all five programs. Group 0 holds all
  // five here too, including the disabled program 2.
  EXPECT_EQ(OracleGroups(GroupFile(6)), first + ": 1 2 3 4 5\n" + unnamed + ": 1 2 3 4 5\n");
  EXPECT_EQ(page->GetColumnCount(), 4);
}

TEST_F(GroupPagesTest, CancelledQuestionsChangeNothing) {
  AddList(5, kMultiplexPrograms);
  WriteGroupFile(5, u"<group name=\"All\"><UID>3</UID></group><group name=\"Mine\"/>");
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  const std::vector<std::string> before = Matrix(*page);
  // Kept to compare the pointer afterwards: a refused question must not even rebuild the matrix,
  // while an equal text alone would not show that.
  CCheckItemList* matrix = page->GetMatrix();
  frame_->answer = IDCANCEL;
  page->ResetGroups();
  page->GroupByProvider();
  EXPECT_EQ(page->GetMatrix(), matrix);
  EXPECT_EQ(Matrix(*page), before);
  ASSERT_EQ(frame_->boxes.size(), 2u);
  EXPECT_EQ(frame_->boxes[0].text, String(1032));
  EXPECT_EQ(frame_->boxes[0].caption, String(418));
  frame_->answer = IDOK;
  page->ResetGroups();
  EXPECT_EQ(page->GetColumnCount(), 6);
  ASSERT_TRUE(linker_->ActivatePreviousPage());
  // The reset drops Mine and the mark of uid 3, which is disabled, and fills group 0 with the
  // enabled programs 1, 2 and 4.
  EXPECT_EQ(OracleGroups(GroupFile(5)),
            S(178) + ": 1 2 4\n" + S(440) + " 1:\n" + S(440) + " 2:\n" + S(440) + " 3:\n");
}

TEST_F(GroupPagesTest, WithoutAListYesOpensTheOptionsAndNoLeavesThePage) {
  // No list was added for source 5, which is what makes the page ask.
  OpenFrame();
  frame_->answer = IDYES;
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1007));
  EXPECT_EQ(frame_->boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  MSG posted{};
  // The filter takes message 1562 alone and removes it, so no later message loop in this test
  // handles it.
  ASSERT_TRUE(PeekMessageW(&posted, nullptr, 1562, 1562, PM_REMOVE));
  EXPECT_EQ(posted.wParam, 50u);
  EXPECT_EQ(posted.lParam, 0);
  ASSERT_NE(page->GetMatrix(), nullptr);
  // After Yes the matrix still exists, without rows but with the four default groups as columns.
  EXPECT_EQ(page->GetMatrix()->GetItemCount(), 0);
  EXPECT_EQ(page->GetMatrix()->GetColumnCount(), 6);

  // No: the page does not stay active without controls; the menu below comes back.
  frame_->answer = IDNO;
  // Answering No makes this call leave the page, so the pointer is not used afterwards and the
  // page is fetched again below.
  page->LoadGroupFile();
  EXPECT_EQ(linker_->GetActivePageId(), 130);
  // Re-activated with its source type set (back from page 85): the activation itself fails.
  ASSERT_TRUE(linker_->ActivatePage(83, nullptr));
  ActiveAs<CSettingProgramGroupPage>()->SetSourceType(5);
  ASSERT_TRUE(linker_->ActivatePage(85, nullptr));
  // The result is not checked, because the outcome that counts is the active page: reactivating 83
  // fails, and 130 must come up instead.
  linker_->ActivatePreviousPage();
  EXPECT_EQ(linker_->GetActivePageId(), 130);
}

TEST_F(GroupPagesTest, SearchWalksMatchesThenStartsOver) {
  static constexpr Program kPrograms[] = {{1, u"1", u"Alpha News", u"", 1, u""},
                                          {2, u"2", u"NEWS 24", u"", 1, u""},
                                          {3, u"3", u"Film", u"", 1, u""}};
  AddList(5, kPrograms);
  OpenFrame();
  CSettingProgramGroupPage* page = OpenGroups(5);
  ASSERT_NE(page, nullptr);
  frame_->boxes.clear();
  // No search text has been entered yet, so this must bring a message instead of moving the
  // selection.
  page->FindNext();
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1026));
  EXPECT_EQ(frame_->boxes[0].caption, String(327));

  // The search text as the text-entry page hands it back.
  Click(3695);
  auto* entry = ActiveAs<CChangeTitlePage>();
  ASSERT_NE(entry, nullptr);
  entry->GetEditBox()->SetWindowText(u"news");
  Click(kTitleOkId);
  // The pointer is fetched again after the text entry page, as the one from before may no longer
  // be the active page.
  page = ActiveAs<CSettingProgramGroupPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetMatrix()->GetCurSel(), 0);  // the pending search ran on return
  struct Step {
    int row;
    int message;  // 0 none
  };
  // The search ignores case, so "news" matches rows 0 and 1. From row 0 the first F3 finds row 1,
  // the second finds nothing more and stops on the last row with message 461, and the third starts
  // over at row 0.
  constexpr Step kSteps[] = {{1, 0}, {2, 461}, {0, 0}, {1, 0}};
  for (const Step& step : kSteps) {
    frame_->boxes.clear();
    Key(0x72);  // F3
    EXPECT_EQ(page->GetMatrix()->GetCurSel(), step.row);
    if (step.message == 0) {
      EXPECT_TRUE(frame_->boxes.empty());
    } else {
      ASSERT_EQ(frame_->boxes.size(), 1u);
      EXPECT_EQ(frame_->boxes[0].text, String(step.message));
    }
  }
  // No match at all.
  Click(3695);
  ActiveAs<CChangeTitlePage>()->GetEditBox()->SetWindowText(u"Sport");
  frame_->boxes.clear();
  Click(kTitleOkId);
  page = ActiveAs<CSettingProgramGroupPage>();
  // A text without any match also ends on the last row, but with message 460 instead of 461.
  EXPECT_EQ(page->GetMatrix()->GetCurSel(), 2);
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(460));
}

TEST_F(GroupPagesTest, NamesPageAddsRenamesMovesAndDeletes) {
  AddList(5, kMultiplexPrograms);
  OpenFrame();
  ASSERT_NE(OpenGroups(5), nullptr);
  Click(3693);
  auto* names = ActiveAs<CSettingProgramGroupNamePage>();
  ASSERT_NE(names, nullptr);
  ASSERT_NE(names->GetList(), nullptr);
  const std::string first = S(178), numbered = S(440);
  auto rows = [&] {
    std::vector<std::string> out;
    // The page and its list are fetched on each call because the text entry page comes between the
    // checks. Page 85 must be active, since its pointer is used without a test.
    CProgList* list = ActiveAs<CSettingProgramGroupNamePage>()->GetList();
    for (int r = 0; list != nullptr && r < list->GetItemCount(); ++r) out.push_back(Utf16ToUtf8(list->GetItemText(r, 0).GetString()));
    return out;
  };
  // Group 0 is not offered for editing, so row r stands for group r + 1 and the counter shows
  // three.
  EXPECT_EQ(rows(), (std::vector<std::string>{numbered + " 1", numbered + " 2", numbered + " 3"}));
  EXPECT_EQ(Text(3722), u"0 / 3");

  names->MoveGroupDown(0);
  EXPECT_EQ(rows(), (std::vector<std::string>{numbered + " 2", numbered + " 1", numbered + " 3"}));
  // The mark travels with the moved row: number 1 went from row 0 to row 1.
  EXPECT_EQ(names->GetList()->GetMarkedItem(), 1);
  names->MoveGroupUp(2);
  EXPECT_EQ(rows(), (std::vector<std::string>{numbered + " 2", numbered + " 3", numbered + " 1"}));

  // A typed new group.
  Click(3717);
  ASSERT_NE(ActiveAs<CChangeTitlePage>(), nullptr);
  ActiveAs<CChangeTitlePage>()->GetEditBox()->SetWindowText(u"Kids");
  Click(kTitleOkId);
  EXPECT_EQ(rows(), (std::vector<std::string>{numbered + " 2", numbered + " 3", numbered + " 1", "Kids"}));

  // A rename left with 3719 is lost; with 3718 it is kept.
  // A click on a row's name saves, then opens the text entry.
  names = ActiveAs<CSettingProgramGroupNamePage>();
  // Saving first puts the moves and the new group into the file, so leaving with 3719 below can
  // lose nothing but the rename.
  names->SaveGroupFile();
  names->RenameGroup(0);
  ActiveAs<CChangeTitlePage>()->GetEditBox()->SetWindowText(u"Sport");
  Click(kTitleOkId);
  EXPECT_EQ(rows()[0], "Sport");
  Click(3719);
  ASSERT_NE(ActiveAs<CSettingProgramGroupPage>(), nullptr);
  EXPECT_EQ(OracleGroups(GroupFile(5)),
            first + ": 1 2 4\n" + numbered + " 2:\n" + numbered + " 3:\n" + numbered + " 1:\nKids:\n");
  Click(3693);
  ActiveAs<CSettingProgramGroupNamePage>()->RenameGroup(0);
  ActiveAs<CChangeTitlePage>()->GetEditBox()->SetWindowText(u"Sport");
  Click(kTitleOkId);
  Click(3718);
  EXPECT_EQ(OracleGroups(GroupFile(5)),
            first + ": 1 2 4\nSport:\n" + numbered + " 3:\n" + numbered + " 1:\nKids:\n");

  // Deleting every row leaves group 0 alone; page 83 then shows three columns.
  Click(3693);
  // Each deletion moves the rows up, so deleting row 0 repeatedly empties the list.
  names = ActiveAs<CSettingProgramGroupNamePage>();
  while (names->GetList()->GetItemCount() > 0) names->DeleteGroup(0);
  EXPECT_EQ(Text(3722), u"0 / 0");
  Click(3718);
  auto* page = ActiveAs<CSettingProgramGroupPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetColumnCount(), 3);
  EXPECT_EQ(OracleGroups(GroupFile(5)), first + ": 1 2 4\n");
}

TEST_F(GroupPagesTest, FmAudioModeStoresTheCheckedButton) {
  static constexpr Program kStations[] = {{1, u"1", u"Radio One", u"", 1, u""}, {2, u"2", u"Radio Two", u"", 1, u""}};
  ProgramInfos* list = AddList(4, kStations);
  OpenFrame();
  struct Case {
    int stored;
    int click;     // 0 none
    int button;    // 3389 save, 3390 back
    int expected;  // audiomode afterwards
    int position;
  };
  // Button 3392 stands for mode 1 and 3393 for mode 2. Back keeps the stored mode, and with two
  // programs the positions 5 and -1 lie outside the list, so saving there changes nothing.
  constexpr Case kCases[] = {{0, 0, 3389, 0, 0},    {0, 3393, 3389, 2, 0}, {2, 3392, 3389, 1, 1},
                             {1, 3393, 3390, 1, 0}, {0, 3392, 3389, 0, 5}, {0, 3392, 3389, 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.position * 10000 + c.click);
    for (int i = 0; i < list->GetCount(); ++i) list->GetProgram(i)->audiomode = c.stored;
    ASSERT_TRUE(linker_->ActivatePage(53, nullptr));
    auto* page = ActiveAs<CSettingFmAuModePage>();
    ASSERT_NE(page, nullptr);
    page->SetProgramList(list);
    page->SetProgramPosition(c.position);
    const bool inside = c.position >= 0 && c.position < list->GetCount();
    EXPECT_EQ(page->ShowAudioMode(), inside ? c.stored : 0);
    // The buttons are set to the stored mode by hand, 3392 for 1 and 3393 for 2, so each case
    // starts from a known state. The other button is cleared before a click, as in a radio pair.
    Check(3392, false);
    Check(3393, false);
    if (c.stored == 1 || c.stored == 2) Check(c.stored == 1 ? 3392 : 3393, true);
    if (c.click != 0) {
      Check(c.click == 3392 ? 3393 : 3392, false);
      Check(c.click, true);
      Click(c.click);
    }
    Click(c.button);
    EXPECT_EQ(linker_->GetActivePageId(), 130);
    for (int i = 0; i < list->GetCount(); ++i) {
      // The whole list is checked, so a mode written to the wrong program fails as well.
      EXPECT_EQ(list->GetProgram(i)->audiomode, i == c.position ? c.expected : c.stored);
    }
  }
}

// Each page with its data in the four aspects and both languages: the shown controls and the
// page's own list inside the window, none over another. With CORVEXA_KEEP_PICTURES set each is
// kept there as channels_PAGE_ASPECT_LANGUAGE.png.
TEST_F(GroupPagesTest, PagesStayTidyInEveryAspectAndLanguage) {
  ProgramInfos* radio = AddList(4, kMultiplexPrograms);
  AddList(5, kMultiplexPrograms);
  AddList(1, kMultiplexPrograms);
  struct Shot {
    int pageId;
    int source;
  };
  constexpr Shot kShots[] = {{53, 4}, {60, 1}, {61, 5}, {83, 5}, {85, 5}};
  for (int language : {1033, 1031}) {
    for (int aspect = 0; aspect < 4; ++aspect) {
      OpenFrame(aspect, language);
      // Pages 60 and 61 open only if the list of the input source holds the current program, and
      // uid 2 is in all three lists.
      frame_->channelUid = 2;
      for (const Shot& shot : kShots) {
        const std::string where =
            std::to_string(shot.pageId) + "_" + std::to_string(aspect) + "_" + std::to_string(language);
        SCOPED_TRACE(where);
        frame_->inputSource = shot.source;
        if (shot.pageId == 85) {
          // Page 85 is reached through page 83 and its button, because it edits the groups that 83
          // has loaded.
          ASSERT_NE(OpenGroups(shot.source), nullptr);
          Click(3693);
        } else if (shot.pageId == 83) {
          ASSERT_NE(OpenGroups(shot.source), nullptr);
        } else {
          ASSERT_TRUE(linker_->ActivatePage(shot.pageId, nullptr));
        }
        if (auto* fm = ActiveAs<CSettingFmAuModePage>()) {
          fm->SetProgramList(radio);
          fm->SetProgramPosition(1);
        }
        RECT client{};
        frame_->Host().GetClientRect(&client);
        std::vector<std::pair<int, RECT>> shown;
        auto add = [&](CWnd* w) {
          // Missing, windowless and hidden controls are skipped, so the list windows can be passed
          // without asking which page is open.
          if (w == nullptr || w->m_hWnd == nullptr || !w->IsWindowVisible()) return;
          RECT r{};
          w->GetWindowRect(&r);
          const int id = w->GetDlgCtrlID();
          EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                      r.bottom <= client.bottom)
              << "control " << id;
          for (const auto& [other, o] : shown) {
            // Each control is compared with those added before it, so every pair is tested once.
            // The strict comparisons let neighbours share an edge: one ending at 100 and one
            // starting at 100 do not overlap.
            EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                << "controls " << id << " and " << other;
          }
          shown.emplace_back(id, r);
        };
        for (const PageCtrl& c : Active()->GetControls()) add(c.control);
        add(Ctrl(kGroupMatrixId));
        add(Ctrl(kGroupNameListId));
        if (const char* keep = std::getenv("CORVEXA_KEEP_PICTURES")) {
          // Pending messages and painting are finished first, so the picture shows the final state
          // of the page.
          PumpMessages();
          frame_->Host().UpdateWindow();
          SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/channels_" + where + ".png");
        }
        while (linker_->GetActivePageId() != 130) ASSERT_TRUE(linker_->ActivatePreviousPage());
      }
      // A new fixture gives each aspect and language its own folder, so no group file carries
      // over. The SetUp after the last round leaves a valid fixture for the framework's own
      // TearDown.
      TearDown();
      SetUp();
      // The old list went with the old collector, so radio must be replaced along with the other
      // lists.
      radio = AddList(4, kMultiplexPrograms);
      AddList(5, kMultiplexPrograms);
      AddList(1, kMultiplexPrograms);
    }
  }
}

}  // namespace
}  // namespace channel_group_pages_test
}  // namespace settings_testing
