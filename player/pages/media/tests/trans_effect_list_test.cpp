// The transition-effect list over plug-in libraries built for the test and over our own staged
// plug-ins: which libraries count, entries per library, the first of two names, refusals, and
// libraries loaded only while listed and while an effect runs (the loaded-module list).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "player/pages/media/tests/temp_tree.h"
#include "player/pages/media/trans_effect_list.h"

namespace trans_effect_list_test {

namespace {

// Builds a temporary "effects" folder and copies the named test plug-ins into it as tfx_<name>.so.
// copy_file throws when a source is absent, so a misspelt plug-in name fails the test instead of
// giving a quietly shorter list. The module checks ask about these copies by path, not about the
// built originals.
class EffectFolder {
 public:
  explicit EffectFolder(const std::vector<std::string>& plugins) {
    tree_.Folder("effects");
    for (const std::string& name : plugins) {
      std::filesystem::copy_file(std::string(TEST_EFFECTS_DIR) + "/tfx_" + name + ".so",
                                 tree_.Native("effects/tfx_" + name + ".so"));
    }
  }
  CString Path() const { return tree_.Path("effects"); }
  CString Plugin(const std::string& name) const { return tree_.Path("effects/tfx_" + name + ".so"); }
  const TempTree& Tree() const { return tree_; }

 private:
  TempTree tree_;
};

// Keeps the list's order and any duplicates, so index i here is entry i of the list.
std::vector<std::string> Names(const CTransEffectList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetName(i).ToUtf8());
  return names;
}

// The lookup takes no reference of its own; otherwise the checks made after a release would still
// find the library loaded.
bool Loaded(const CString& path) { return GetModuleHandleW(path) != nullptr; }

TEST(TransEffectList, OnlyLibrariesWithAllSixExportsCountAndEachEffectIsOneEntry) {
  // "three" should give three entries, "solo" one and "nodraw" none. The two extra files cover a
  // .so that cannot be loaded and a file with another extension.
  EffectFolder folder({"three", "nodraw", "solo"});
  folder.Tree().File("effects/notes.so", "not a library");
  folder.Tree().File("effects/readme.txt", "text");
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  // The library without DrawEffect is left out although DrawEffect is never called.
  const auto names = Names(list);
  // Compared as a set, so the order in which the folder is read does not matter.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"Three-0", "Three-1", "Three-2", "Solo"}));
  for (int i = 0; i < list.GetCount(); ++i) {
    const CTransEffectInfo& info = list.GetInfo(i);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    if (info.name.ToUtf8().rfind("Three-", 0) == 0) {
      EXPECT_EQ(info.libraryPath, folder.Plugin("three"));
      // The digit at the end of the name is the effect's index within its library: "Three-2" must
      // have index 2 and time 30.
      EXPECT_EQ(info.effectIndex, info.name.ToUtf8().back() - '0');
      EXPECT_EQ(info.transitionTime, 10 * (info.effectIndex + 1));
    }
  }
  // Listed, then let go: nothing stays loaded.
  for (const char* name : {"three", "nodraw", "solo"}) EXPECT_FALSE(Loaded(folder.Plugin(name))) << name;
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(TransEffectList, AnEmptyOrMissingFolderListsNothing) {
  TempTree tree;
  tree.Folder("effects");
  CTransEffectList list;
  list.LoadEffects(tree.Path("effects"));
  // Loaded into the same list, so the single count below covers both the empty and the missing
  // folder.
  list.LoadEffects(tree.Path("nowhere"));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(TransEffectList, OfTwoLibrariesNamingAnEffectAlikeTheFirstListedWins) {
  EffectFolder folder({"twin_a", "twin_b"});
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  // Both entries stay in the list; it is the lookup by name that settles on one of them.
  ASSERT_EQ(list.GetCount(), 2);
  const int chosen = list.FindByName(u"Twin");
  EXPECT_EQ(chosen, 0);
  // Compared with entry 0 rather than a fixed time, because either library may be the one listed
  // first.
  EXPECT_EQ(list.GetTransitionTime(chosen), list.GetInfo(0).transitionTime);
  EXPECT_EQ(list.FindByName(u"twin"), -1);  // exact names only
  list.Clear();
}

TEST(TransEffectList, ARunningEffectHoldsItsLibraryUntilReleased) {
  EffectFolder folder({"solo"});
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  ASSERT_EQ(list.GetCount(), 1);
  // Listing alone leaves the library unloaded, so the load seen below comes from CreateEffectItem.
  EXPECT_FALSE(Loaded(folder.Plugin("solo")));
  CEffectItem* item = list.CreateEffectItem(0);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(Loaded(folder.Plugin("solo")));
  EXPECT_EQ(list.RunningModule(), GetModuleHandleW(folder.Plugin("solo")));
  list.ReleaseEffectItem(item);
  EXPECT_FALSE(Loaded(folder.Plugin("solo")));
  EXPECT_EQ(list.RunningModule(), nullptr);
  list.Clear();
}

TEST(TransEffectList, AnItemMadeWhileAnotherLivesKeepsBothLibrariesReferenced) {
  EffectFolder folder({"solo"});
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  // Both items come from the same entry and therefore the same library. Each has to hold its own
  // reference: two after these calls, one after the first release, none after the second.
  CEffectItem* first = list.CreateEffectItem(0);
  CEffectItem* second = list.CreateEffectItem(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  list.ReleaseEffectItem(first);
  // The second item's code is still there to be called.
  EXPECT_TRUE(Loaded(folder.Plugin("solo")));
  // Draw runs code inside the plug-in, so this call would jump into unmapped memory if the first
  // release had unloaded the library.
  EXPECT_EQ(second->Draw(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  list.ReleaseEffectItem(second);
  EXPECT_FALSE(Loaded(folder.Plugin("solo")));
  list.Clear();
}

TEST(TransEffectList, ARefusedEffectGivesNoItemAndLetsTheLibraryGo) {
  EffectFolder folder({"refuser"});
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  // The plug-in does get listed; it refuses only when an item is asked for.
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.CreateEffectItem(0), nullptr);
  EXPECT_FALSE(Loaded(folder.Plugin("refuser")));
  EXPECT_EQ(list.RunningModule(), nullptr);
  // Index 5 lies outside a list of one entry and must give null as well.
  EXPECT_EQ(list.CreateEffectItem(5), nullptr);
  list.Clear();
}

TEST(TransEffectList, ACountOfMinusOneAndANameWithoutTerminatorStayBounded) {
  EffectFolder folder({"greedy"});
  CTransEffectList list;
  list.LoadEffects(folder.Path());
  // -1 taken as unsigned would list four billion entries; the list stops at its bound.
  ASSERT_EQ(static_cast<unsigned>(list.GetCount()), CTransEffectList::kMaxEffectsPerLibrary);
  // The plug-in filled all 260 bytes: the name is cut at the buffer's last byte.
  EXPECT_EQ(list.GetName(0).ToUtf8(), std::string(259, 'x'));
  list.Clear();
}

TEST(TransEffectList, OurOwnPluginsAreStagedWithTwoEffectsEach) {
  CTransEffectList list;
  // The empty u"" literal turns the joined literals into one UTF-16 string, since unprefixed
  // neighbours take on its prefix.
  list.LoadEffects(CString(u"" SKIN_APP_FOLDER "/effects"));
  const auto names = Names(list);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"Cross Fade", "Block Dissolve", "Wipe", "Push"}));
  for (int i = 0; i < list.GetCount(); ++i) {
    // Times must lie from 1 to 100; the name is printed to show which effect broke the range.
    EXPECT_GT(list.GetTransitionTime(i), 0) << names[static_cast<size_t>(i)];
    EXPECT_LE(list.GetTransitionTime(i), 100) << names[static_cast<size_t>(i)];
  }
  list.Clear();
}

}  // namespace

}  // namespace trans_effect_list_test
