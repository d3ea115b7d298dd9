// The catalogue's family of operations over its 42 rows, and the shared interface table against
// identifiers and slot positions written out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/tests/maker_test_support.h"
#include "platform/com/guid.h"
#include "platform/dshow/base/cunknown.h"

namespace {

// Adds nothing to MakerTest; it gives these tests a suite name of their own.
class MakerCatalogue : public MakerTest {};

// Every row on a fresh catalogue: empty; created; a failing creation leaves it empty (the old
// filter gone); released.
TEST_F(MakerCatalogue, EveryRowCreatesFailsAndEmpties) {
  for (const MakerFilterRow& row : kMakerFilterRows) {
    SCOPED_TRACE("row " + std::to_string(row.row) + " " + row.x);
    // A new catalogue for each row keeps what one row did from influencing the next.
    CCorvexaFilters catalogue;
    EXPECT_EQ(catalogue.IsRowNull(row.row), 1);
    EXPECT_FALSE(catalogue.GetRow(row.row));

    // Both the successful and the failing attempts go through this, because a row created with a
    // path needs a file name, which CreateRow has no argument for.
    auto create = [&] {
      return row.creation == MakerCreation::WithPath ? catalogue.CreateFileWriteW(ScratchFile(u"row10.mpg").c_str())
                                                     : catalogue.CreateRow(row.row);
    };
    ASSERT_EQ(create(), S_OK);
    EXPECT_EQ(catalogue.IsRowNull(row.row), 0);
    // The presenter row is filled but GetRow still gives nothing for it; its object is reached
    // through GetEvr3dPresenter.
    if (row.creation != MakerCreation::Presenter) {
      EXPECT_TRUE(catalogue.GetRow(row.row));
    }

    // The fallback class has to be refused too, otherwise a row that has one would still be
    // created and the failure path would not run.
    ScriptMakerCreation(*row.clsid, REGDB_E_CLASSNOTREG);
    if (row.fallback) ScriptMakerCreation(*row.fallback, REGDB_E_CLASSNOTREG);
    HRESULT failed = create();
    // The pause video row reports E_FAIL for a failed creation, while the other rows hand on the
    // code they were given.
    EXPECT_EQ(failed, row.creation == MakerCreation::PauseVideo ? E_FAIL : REGDB_E_CLASSNOTREG);
    EXPECT_EQ(catalogue.IsRowNull(row.row), 1);
    // The refusals would otherwise stay in force and break the creation just below, as well as a
    // later row that uses the same class, as rows 20 and 21 do.
    ResetMakerScript();

    ASSERT_EQ(create(), S_OK);
    catalogue.ReleaseRow(row.row);
    EXPECT_EQ(catalogue.IsRowNull(row.row), 1);
  }
}

// The Has tests have the opposite sense to the IsNull tests: 0 while the member is empty, 1 once
// it is filled. The names need no catalogue object and are wrapped in u16string so that their text
// is compared, not their addresses.
TEST_F(MakerCatalogue, PresenceTestsAndNamesOfTheOddRows) {
  CCorvexaFilters catalogue;
  EXPECT_EQ(catalogue.HasAmsSender(), 0);
  EXPECT_EQ(catalogue.HasVideoScaler(), 0);
  ASSERT_EQ(catalogue.CreateAmsSender(), S_OK);
  ASSERT_EQ(catalogue.CreateVideoScaler(), S_OK);
  EXPECT_EQ(catalogue.HasAmsSender(), 1);
  EXPECT_EQ(catalogue.HasVideoScaler(), 1);

  EXPECT_EQ(std::u16string(CCorvexaFilters::GetAudioDecoderName()), u"Corvexa Audio Decoder");
  EXPECT_EQ(std::u16string(CCorvexaFilters::GetAudioDecoderNonAC3Name()), u"Corvexa Audio (Non-AC3) Decoder");
  EXPECT_EQ(std::u16string(CCorvexaFilters::GetPauseVideoName()), u"Pause Video");
  EXPECT_EQ(std::u16string(CCorvexaFilters::GetDemultiplexerName()), u"Corvexa DeMultiplexer");
  EXPECT_EQ(std::u16string(CCorvexaFilters::GetStreamCount2Name()), u"Corvexa Stream Count");
}

TEST_F(MakerCatalogue, AudioDecoderRowTakesEitherClass) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateAudioDecoderNonAC3(), S_OK);
  CLSID clsid{};
  catalogue.GetAudioDecoder()->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_CorvexaAudioDecoderNonAC3);
  // Created over the filter already there, without a release in between: the row holds one
  // decoder, and the later creation replaces the earlier one whichever class it has.
  ASSERT_EQ(catalogue.CreateAudioDecoder(), S_OK);
  catalogue.GetAudioDecoder()->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_CorvexaAudioDecoder);
}

TEST_F(MakerCatalogue, PauseVideoTurnsAnyCreationAnswerButSOkIntoFailure) {
  CCorvexaFilters catalogue;
  // S_FALSE counts as a success under the usual HRESULT test, so this separates a comparison with
  // S_OK from a SUCCEEDED check. The member must stay empty as well.
  ScriptMakerCreation(CLSID_CorvexaPauseVideo, S_FALSE);
  EXPECT_EQ(catalogue.CreatePauseVideo(), E_FAIL);
  EXPECT_EQ(catalogue.IsPauseVideoNull(), 1);
}

// The first value EnableNoiseReduction sends, by what the catalogue went through.
TEST_F(MakerCatalogue, NoiseReductionFallbackClearsThePreferredFlagForGood) {
  // The first value is 32 while the preferred class has not failed, and 2 once it has. The third
  // case is the telling one: the filter is of the preferred class again, but the value stays 2, so
  // it follows the catalogue's past and not the class of the current filter.
  struct Case {
    const char* name;
    bool preferredFails;
    bool recreateFromPreferred;
    LONG expectedFirst;
    CLSID expectedClass;
  } cases[] = {
      {"preferred class", false, false, 32, CLSID_CorvexaNoiseReduction},
      {"fallback class", true, false, 2, CLSID_CorvexaNoiseReductionFallback},
      {"preferred again after the fallback", true, true, 2, CLSID_CorvexaNoiseReduction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own catalogue, since a flag cleared in one case would otherwise lower
    // the first value in the next.
    CCorvexaFilters catalogue;
    if (c.preferredFails) ScriptMakerCreation(CLSID_CorvexaNoiseReduction, REGDB_E_CLASSNOTREG);
    ASSERT_EQ(catalogue.CreateNoiseReduction(), S_OK);
    // Lifts the refusal, so that the second creation in the third case can get the preferred
    // class.
    ResetMakerScript();
    if (c.recreateFromPreferred) {
      ASSERT_EQ(catalogue.CreateNoiseReduction(), S_OK);
    }
    CLSID clsid{};
    catalogue.GetNoiseReduction()->GetClassID(&clsid);
    EXPECT_EQ(clsid, c.expectedClass);

    // Leaves only the calls of EnableNoiseReduction in the trace, which must be exactly one call
    // to position 3.
    ClearMakerTrace();
    EXPECT_EQ(catalogue.EnableNoiseReduction(), S_OK);
    EXPECT_EQ(Calls(IID_INoiseReduction), (CallList{{3, {c.expectedFirst, 0, 0, 1}}}));
  }
}

// Guards against one flag serving both rows that fall back: the video processor ends up on its
// fallback class here, and the noise reduction must still send 32 first, as it does when its own
// preferred class was available.
TEST_F(MakerCatalogue, VideoProcessorFallsBackWithoutTouchingTheNoiseFlag) {
  CCorvexaFilters catalogue;
  ScriptMakerCreation(CLSID_ZelkVideoProcessor, REGDB_E_CLASSNOTREG);
  ASSERT_EQ(catalogue.CreateVideoProcessor(), S_OK);
  CLSID clsid{};
  catalogue.GetVideoProcessor()->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_ZelkVideoProcessorFallback);

  ASSERT_EQ(catalogue.CreateNoiseReduction(), S_OK);
  ClearMakerTrace();
  catalogue.EnableNoiseReduction();
  EXPECT_EQ(Calls(IID_INoiseReduction), (CallList{{3, {32, 0, 0, 1}}}));
}

TEST_F(MakerCatalogue, PresenterRowYieldsThePresenterInterface) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateEvr3dPresenter(), S_OK);
  ComPtr<IMFVideoPresenter> presenter = catalogue.GetEvr3dPresenter();
  ASSERT_TRUE(presenter);
  ComPtr<IMFVideoPresenter> again;
  EXPECT_EQ(presenter.As(std::addressof(again)), S_OK);
  // The general accessor stays empty for this row even though the presenter has just been handed
  // out, so code that walks the rows must not take an empty GetRow for an empty row.
  EXPECT_FALSE(catalogue.GetRow(CCorvexaFilters::kEvr3dPresenterRow));
  catalogue.ReleaseEvr3dPresenter();
  // presenter and again still hold references here, so the test shows that the catalogue gave up
  // its own member, not that the object is gone.
  EXPECT_EQ(catalogue.IsEvr3dPresenterNull(), 1);
}

// Every filter the catalogue made is gone once it is released, however often that is asked.
TEST_F(MakerCatalogue, ReleaseAllTwiceAndTheDestructorReleaseNothingTwice) {
  // Counts are compared with this starting value and not with zero, so objects already alive do
  // not matter.
  LONG before = CUnknown::ObjectCount();
  {
    // The inner block ends the catalogue's life before the last count is taken.
    CCorvexaFilters catalogue;
    for (const MakerFilterRow& row : kMakerFilterRows) {
      if (row.creation == MakerCreation::WithPath)
        ASSERT_EQ(catalogue.CreateFileWriteW(ScratchFile(u"all.mpg").c_str()), S_OK);
      else
        ASSERT_EQ(catalogue.CreateRow(row.row), S_OK) << row.x;
    }
    // Makes sure the counter really moves; without this, the equal counts that follow would prove
    // nothing.
    EXPECT_GT(CUnknown::ObjectCount(), before);
    catalogue.ReleaseAll();
    EXPECT_EQ(CUnknown::ObjectCount(), before);
    catalogue.ReleaseAll();
    // Shows that the catalogue can be used after ReleaseAll, and leaves one filter for the
    // destructor to release.
    ASSERT_EQ(catalogue.CreateSnapshot(), S_OK);
  }
  EXPECT_EQ(CUnknown::ObjectCount(), before);
}

// A few identifiers and positions of the shared table against values written out by hand, so a slip
// in the table shows here and not only where caller and filter agree on it.
TEST(MakerInterfaceTable, IdentifiersAndPositionsMatchTheWrittenOutValues) {
  // Each case is looked up by identifier and position, and both the name and the kinds string must
  // agree. The position is the slot in the interface's method table, where IUnknown takes 0 to 2,
  // so an interface's own methods start at 3. The kinds string has a letter for each argument:
  // SetExceptionCallback, with its callback and context, has two.
  struct Case {
    const IID& iid;
    const char* printed;
    UINT position;
    const char* method;
    const char* kinds;
  } cases[] = {
      {IID_ISnapshotFilter, "{C513BD80-5AD8-4388-8E43-2EF4E643DAE0}", 7, "SetCaptureTarget", "i"},
      {IID_ISnapshotFilterW, "{24019515-963C-40CA-9A14-FB1E3C3E901F}", 9, "SetFileNameW", "p"},
      {IID_ISnapshotFilterW, "{24019515-963C-40CA-9A14-FB1E3C3E901F}", 4, "Capture", "pi"},
      {IID_IVideoEncoderRateControl, "{147A3F7A-3FDC-4CEB-A1A8-44EE51E0C99A}", 15, "SetRateSwitch", "i"},
      {IID_IVideoEncoderStream, "{B047CC0D-10BC-4B7A-9B75-149A46CBBCD0}", 4, "SetStreamValues", "pppppppp"},
      {IID_IMp3EncoderParams, "{2F6B3410-A411-4356-A399-810CFA9C2F8D}", 7, "SetMp3Settings", "r"},
      {IID_ITimeShiftFile, "{E4CE9874-A619-4A76-B228-EF3CC16334AA}", 20, "SetFile", "piiiii"},
      {IID_ITimeShiftRetune, "{37A513E8-0F59-4F44-BF47-537C89FCD760}", 24, "BeforeRetune", ""},
      {IID_IFileWriteControl, "{329F2EA7-3932-49F3-AE02-C380258925BC}", 7, "SetSplitSize", "iip"},
      {IID_IFileWriteName, "{89BD076C-41E9-473B-A01A-6EB574144A13}", 19, "GetFileName", "pi"},
      {IID_IFileWriteCallback, "{CF4BF9AD-5FA9-486E-ADEF-7D2AC70864F6}", 17, "SetCallback", "pp"},
      {IID_IStreamCount, "{7BC0D62F-3878-48C9-B3AF-ED84C404EA9C}", 3, "GetByteCount", "p"},
      {IID_IStreamCountEvents, "{7BC0D62F-3878-48C9-B3AF-ED84C404EA9D}", 4, "SetExceptionCallback", "pp"},
      {IID_IDownScaleSize, "{537001A7-3995-4328-AF34-84BFEB451B63}", 6, "GetSize", "pp"},
      {IID_IPauseVideo, "{B428BC20-FE9F-11D3-AD02-0050BA043618}", 7, "SetPassThrough", "i"},
      {IID_ICCDumpW, "{84732B3F-DDD5-42E2-A083-C750573C8EFB}", 9, "GetFileNameW", "ppp"},
      {IID_IAudioMixer, "{05AA182C-EF4A-4105-8248-7CD8926C60C8}", 8, "SetMute", "h"},
      {IID_IH264DecoderStatistics, "{F9E6F809-047F-4E60-AE31-31F8D3EE5F4F}", 3, "GetStatistics", "p"},
      {IID_IVideoRendererControl, "{369F39D9-9513-4901-ABB6-B1D4A51ED916}", 14, "Method14", "p"},
      {IID_IGpuScaling, "{02B5A4FB-08FE-40B2-BA08-F24BFD1779AB}", 5, "SetAlgorithm", "r"},
      {IID_IConverter3D, "{21AE9512-5A64-4955-BFC1-1D60F584C277}", 3, "SetDepthPosition", "f"},
      {IID_IAmsRtspControl, "{D7D204EA-5F48-451D-810E-3AE67A1DE225}", 18, "SetValues18", "zi"},
      {IID_IWaveEffect, "{C478DB13-8A47-42A2-9A11-91A796CECC7E}", 12, "GetVolume", "p"},
      {IID_IPlugInFilter, "{8AD8B81A-556B-4A29-878E-E16175369BC3}", 17, "NotifySettingsChange", "ip"},
      {IID_IDTVCCDecoder, "{48DD8D62-4EA2-4A69-AFB3-A11F52200613}", 5, "SetPropertyCallback", "ipp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(GuidToStringA(c.iid), c.printed);
    const MakerMethodInfo* method = FindMakerMethod(c.iid, c.position);
    // FindMakerMethod gives null for a position without a name, so the test stops here before
    // method is dereferenced.
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method->name, c.method);
    EXPECT_STREQ(method->kinds, c.kinds);
  }
  // Positions nobody calls keep the later ones in place but name nothing.
  EXPECT_EQ(FindMakerMethod(IID_IAudioMixer, 5), nullptr);
  // Both gaps lie below a named position, 8 for SetMute and 19 for GetFileName; closing them up
  // would shift those methods to the wrong slots.
  EXPECT_EQ(FindMakerMethod(IID_IFileWriteName, 12), nullptr);
}

// Rows 20 and 21 carry the same class identifier on purpose, so equal values there are not a
// copying slip. Each identifier is compared in its printed form, with braces and capital letters.
TEST(MakerInterfaceTable, ClassIdentifiersOfTheRowsMatchTheDocuments) {
  struct Case {
    int row;
    const char* printed;
  } cases[] = {
      {2, "{11F12400-42F5-4BA2-8C2E-E6D0D95875A6}"},  {10, "{836335D0-EDB4-4577-92BB-35A93AECF575}"},
      {12, "{2F07B361-FF40-11D3-AD03-0050BA043618}"}, {16, "{CE8C56A7-D261-4491-83B1-341102BD1664}"},
      {20, "{BF120EB3-C853-4867-B133-C3421D647157}"}, {21, "{BF120EB3-C853-4867-B133-C3421D647157}"},
      {37, "{54C8B303-1A35-444B-ABF5-934392A13B21}"}, {38, "{9C645841-EB4D-41D5-8485-DCB2B7643C62}"},
      {42, "{E4235CF8-4E8E-497B-91D6-06847901502B}"},
  };
  // Row numbers start at 1 and the array at 0, hence the minus one: row 42 is element 41.
  for (const Case& c : cases) EXPECT_EQ(GuidToStringA(*kMakerFilterRows[c.row - 1].clsid), c.printed) << c.row;
  // These two indexes are written directly, so 13 and 39 mean rows 14 and 40. Both rows must have
  // a fallback class, because the pointer is dereferenced unchecked.
  EXPECT_EQ(GuidToStringA(*kMakerFilterRows[13].fallback), "{AE3C4B86-893B-4E21-B0A8-757064BB6677}");
  EXPECT_EQ(GuidToStringA(*kMakerFilterRows[39].fallback), "{C2ECC9B0-A722-4E1E-902B-B7B724DAA8A8}");
}

}  // namespace
