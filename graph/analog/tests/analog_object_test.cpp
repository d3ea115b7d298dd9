// The analog graph object: its interface map, the record blocks it widens, initialisation on
// the card's filters and what a failing step leaves, close and uninitialise.
#include <cstring>

#include "graph/analog/tests/analog_test_rig.h"
#include "platform/testing/hex_bytes.h"
#include "platform/win32/registry.h"

namespace {

// Tests that build a card declare their own CardFilters, so each case can set the model, the known
// flag or the device's answers before the object sees them.
class AnalogObject : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    // Take hands over the logged device calls and empties the list, so a test finds just what it
    // caused itself.
    Device().Take();
  }
};

// The reference is given back before the pointer is returned, so the result is borrowed. It is
// good for comparing, and for asking again while the caller's ComPtr keeps the object alive. A
// refused identifier gives null.
IUnknown* Ask(IUnknown* object, REFIID iid) {
  IUnknown* face = nullptr;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&face)))) return nullptr;
  face->Release();
  return face;
}

// The cast settles which base sub-object the question goes through. By the COM identity rule the
// answer for IID_IUnknown must not depend on that choice.
IUnknown* Ask(CATVCtrl* object, REFIID iid) { return Ask(static_cast<ISubAnalogGraph4*>(object), iid); }

TEST_F(AnalogObject, IdentityAndEveryFamilyVersionGiveOneSubObject) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  // The reference value for the test: COM compares objects by the pointer given for IID_IUnknown,
  // so each family's pointer has to lead back to this one.
  IUnknown* identity = Ask(object.Get(), IID_IUnknown);
  ASSERT_NE(identity, nullptr);
  const struct {
    const char* family;
    std::vector<const IID*> versions;
  } families[] = {
      {"ISubAnalogGraph",
       {&IID_IUnknown, &IID_ISubAnalogGraph, &IID_ISubAnalogGraph2, &IID_ISubAnalogGraph3, &IID_ISubAnalogGraph4}},
      {"IAnalogControl", {&IID_IAnalogControl, &IID_IAnalogControl2, &IID_IAnalogControl3}},
      {"IBaseGraph", {&IID_IBaseGraph}},
      {"IBaseVideoCtrl", {&IID_IBaseVideoCtrl}},
      {"IBaseEVRControl", {&IID_IBaseEVRControl}},
      {"IAnalogSpecCtrl", {&IID_IAnalogSpecCtrl}},
  };
  // Holds one pointer per family already checked. The sixth family is compared with five earlier
  // ones, so two families sharing a sub-object would show up.
  std::vector<IUnknown*> seen;
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    // The first version listed stands for the family and the others must equal it. For
    // ISubAnalogGraph that first entry is IID_IUnknown, so this family's pointer is also the
    // object's identity.
    IUnknown* first = Ask(object.Get(), *f.versions.front());
    ASSERT_NE(first, nullptr);
    for (const IID* version : f.versions) EXPECT_EQ(Ask(object.Get(), *version), first);
    // Each family is its own sub-object, and each leads back to the one identity.
    for (IUnknown* other : seen) EXPECT_NE(other, first);
    seen.push_back(first);
    EXPECT_EQ(Ask(first, IID_IUnknown), identity);
  }
}

// The cases sit on both sides of each limit: 599 is refused and 600 answered, 799 answered and 800
// refused.
TEST_F(AnalogObject, TwoDTo3dIsAnsweredOnlyForCards600To799) {
  const struct {
    LONG card;
    bool answered;
  } cases[] = {{0, false}, {599, false}, {600, true}, {700, true}, {799, true}, {800, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    // The model is written straight into the field, so no card or device is needed. The answer
    // depends on the value at the time of the query.
    object->m_nCardModelId = c.card;
    // A start value other than null, so that a null afterwards proves the refusal wrote the out
    // pointer.
    void* face = reinterpret_cast<void*>(1);
    const HRESULT hr = object->QueryInterface(IID_I2dTo3dCtrl, &face);
    EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE);
    if (c.answered) {
      // The reference that came with face is given back through object in the next step. The
      // ComPtr's own reference is the one that remains.
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(object->Release(), 1u);  // the answer added exactly one reference
    } else {
      EXPECT_EQ(face, nullptr);
    }
  }
}

TEST_F(AnalogObject, UnknownIdentifiersAddNoReference) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_ISubDigitalGraph, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  // A count of 2 here means it stood at 1 before, so the refused query left nothing behind. The
  // Release then undoes this AddRef.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
}

// ---- the 8-bit record block ----

RecordFormatParamsA NarrowBlock(LONG code) {
  // Value initialisation zeroes the block, so what is not filled below stays 0.
  RecordFormatParamsA narrow{};
  narrow.kind = code;
  std::strcpy(narrow.outputPath, "/rec/caf\xC3\xA9.mpg");  // UTF-8 "café"
  // The pattern runs from 0x80 to 0xBF and starts over at i = 64. It never holds a 0, so a byte
  // copied by mistake can be told from the zero fill of the wide block.
  for (int i = 0; i < 300; ++i) narrow.part.bytes[i] = static_cast<BYTE>(0x80 + (i % 64));
  return narrow;
}

// The code decides how many leading bytes of the part are carried over, and the rest must be zero.
// Code 9 carries 84 bytes, which is 21 int32 fields. Code 10 carries 4 when lastCode is 10 but
// none when it is 9. Codes outside the range, such as -1 and 11, still pass on the kind and the
// path.
TEST_F(AnalogObject, RecordBlockWidensItsPerFormatPartByCode) {
  const struct {
    LONG code;
    LONG lastCode;
    size_t intBytes;  // int32 fields copied from offset 0
  } cases[] = {{0, 10, 52}, {4, 10, 52}, {6, 10, 12}, {8, 10, 16}, {9, 10, 84}, {9, 9, 84},
               {10, 10, 4}, {10, 9, 0},  {11, 10, 0}, {-1, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " up to " << c.lastCode);
    const RecordFormatParamsA narrow = NarrowBlock(c.code);
    const RecordFormatParams wide = WidenRecordFormatParams(narrow, c.lastCode);
    EXPECT_EQ(wide.kind, c.code);
    EXPECT_EQ(std::u16string(wide.outputPath), u"/rec/caf\u00e9.mpg");
    EXPECT_EQ(std::memcmp(wide.part.bytes, narrow.part.bytes, c.intBytes), 0);
    // ASSERT ends the test at the first stray byte, where EXPECT would report every one of them.
    for (size_t i = c.intBytes; i < sizeof wide.part.bytes; ++i) ASSERT_EQ(wide.part.bytes[i], 0) << "byte " << i;
  }
}

// The offsets differ because the names double in size. Eleven int32 fields take 44 bytes in both
// blocks. A name of 128 characters then ends at 44 + 128 = 172 in the narrow block, but at 44 +
// 256 = 300 in the wide one, and that is where the second name starts.
TEST_F(AnalogObject, RecordBlockWidensTheCodecNamesOfFormats5And7) {
  RecordFormatParamsA narrow{};
  narrow.kind = 5;
  // Writes 0 to 10 into the eleven fields, at offsets 0 to 40, so a field copied to the wrong
  // place would be noticed.
  for (int i = 0; i < 11; ++i) std::memcpy(narrow.part.bytes + 4 * i, &i, 4);
  std::strcpy(reinterpret_cast<char*>(narrow.part.bytes + 44), "MPEG Layer-3");
  std::strcpy(reinterpret_cast<char*>(narrow.part.bytes + 172), "LAME Audio Encoder");
  RecordFormatParams wide = WidenRecordFormatParams(narrow, 10);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.part.bytes + 44)), u"MPEG Layer-3");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.part.bytes + 300)), u"LAME Audio Encoder");
  EXPECT_EQ(std::memcmp(wide.part.bytes, narrow.part.bytes, 44), 0);

  // A fresh block, so nothing of format 5 is left behind the fields of format 7. Here the single
  // name follows seven int32 fields, at offset 28 in both blocks.
  narrow = RecordFormatParamsA{};
  narrow.kind = 7;
  std::strcpy(reinterpret_cast<char*>(narrow.part.bytes + 28), "WMV");
  wide = WidenRecordFormatParams(narrow, 10);
  // 'W' 'M' 'V' as UTF-16LE, then the terminator.
  EXPECT_EQ(std::memcmp(wide.part.bytes + 28, HexBytes("5700 4d00 5600 0000").data(), 8), 0);
}

TEST_F(AnalogObject, RecordModeAHandsTheWidenedBlockOn) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  // The part is filled with non-zero bytes although code 11 copies none of them. The zero check on
  // m_RecordParams below depends on that.
  RecordFormatParamsA narrow = NarrowBlock(11);  // code 11: only code and name
  // The block is stored before the chain is chosen, so the members checked next hold the new
  // values although the call fails.
  EXPECT_EQ(object->RecordModeA(1, 2, 3, 4, 5, narrow, 6), E_FAIL);  // no chain for code 11
  EXPECT_EQ(object->m_RecordParams.kind, 11);
  EXPECT_EQ(std::u16string(object->m_RecordParams.outputPath), u"/rec/caf\u00e9.mpg");
  for (BYTE b : object->m_RecordParams.part.bytes) ASSERT_EQ(b, 0);
  EXPECT_EQ(object->ReservedMode(0, 0, 0, 0, 0), E_NOTIMPL);
}

// ---- initialisation ----

TEST_F(AnalogObject, InitializeExWithOnlyACaptureFilterHandsNullsOnAndTunesChannel4) {
  CardFilters card;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  EXPECT_EQ(object->InitializeEx(card.filters.capture.Get(), nullptr, nullptr, nullptr, "Card", "virtual:0:Card"), S_OK);
  // Taken once into a variable, because a second Take would come back without these calls.
  const auto calls = Device().Take();
  ASSERT_FALSE(calls.empty());
  // Each dash stands for a filter passed as null: crossbar, TV audio and tuner, in that order.
  EXPECT_EQ(calls.front(), "HWInitEx virtual:0:Card - - -");
  EXPECT_EQ(std::string(object->m_szDeviceName), "Card");
  EXPECT_EQ(object->m_spCaptureFilter.Get() != nullptr, true);
  EXPECT_EQ(object->m_spCrossbar.Get(), nullptr);
}

// Whether channel 4 is tuned depends on the card model: 0 and 124 get it, while 118, 148 and 602
// stop after the tuner mode. Card 118 is the one case here that also leaves a power saving step
// pending for its first Run.
TEST_F(AnalogObject, InitializeExTunesByCardModel) {
  const struct {
    LONG card;
    std::vector<std::string> calls;
    BOOL powerSavingPending;
  } cases[] = {
      {0, {"HWInitEx p crossbar audio tuner", "SetTunerMode 1", "SetTunerChannel 4"}, 0},
      {118, {"HWInitEx p crossbar audio tuner", "SetTunerMode 1"}, 1},
      {148, {"HWInitEx p crossbar audio tuner", "SetTunerMode 1"}, 0},
      {602, {"HWInitEx p crossbar audio tuner", "SetTunerMode 1"}, 0},
      {124, {"HWInitEx p crossbar audio tuner", "SetTunerMode 1", "SetTunerChannel 4"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    CardFilters card;
    // Must be set before InitializeEx, which takes the model over into m_nCardModelId, as checked
    // below.
    Card().cardModelId = c.card;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    const auto& f = card.filters;
    ASSERT_EQ(object->InitializeEx(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    EXPECT_EQ(Device().Take(), c.calls);
    EXPECT_EQ(object->m_nCardModelId, c.card);
    EXPECT_EQ(object->m_bPowerSavingRunPending, c.powerSavingPending);
    // The object goes before the list is emptied, so device calls made on its release cannot slip
    // into the next case.
    object.Reset();
    Device().Take();
  }
}

// Each failing row breaks one step and leaves the others well. An unknown card fails before the
// device API object is made. The later failures leave m_spDeviceAPI set, so a failed call does not
// mean an empty object.
TEST_F(AnalogObject, InitializeEx2StopsAtTheFirstFailure) {
  const struct {
    const char* name;
    int known;
    HRESULT hwInit;
    bool control, scan;
    HRESULT result;
    bool deviceMade;
  } cases[] = {
      {"all well", 1, S_OK, true, true, S_OK, true},
      {"unknown card", 0, S_OK, true, true, E_FAIL, false},
      {"hardware refuses", 1, E_ACCESSDENIED, true, true, E_ACCESSDENIED, true},
      {"no control interface", 1, S_OK, false, true, E_NOINTERFACE, true},
      {"no scan interface", 1, S_OK, true, false, E_NOINTERFACE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardFilters card;
    Card().known = c.known;
    Device().hwInitResult = c.hwInit;
    Device().answerControl = c.control;
    Device().answerScan = c.scan;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    EXPECT_EQ(object->InitializeEx2(card.filters.capture.Get(), nullptr, nullptr, nullptr, "Card", "p"), c.result);
    EXPECT_EQ(object->m_spDeviceAPI.Get() != nullptr, c.deviceMade);
    // The strict form never tunes.
    for (const auto& call : Device().Take()) EXPECT_EQ(call.rfind("SetTuner", 0), std::string::npos) << call;
    object.Reset();
    Device().Take();
  }
}

TEST_F(AnalogObject, InitializeExLeavesTheCaptureFilterToTheDeviceAndHwInitFailureIsEFail) {
  // No capture filter: the base part's E_POINTER is not looked at; the device refuses it.
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  EXPECT_EQ(object->InitializeEx(nullptr, nullptr, nullptr, nullptr, "Card", "p"), E_FAIL);
  EXPECT_EQ(Device().Take().front(), "HWInitEx p - - -");
  // A fresh object is used for the refusal. InitializeEx turns the device's E_ACCESSDENIED into
  // E_FAIL, while InitializeEx2 returns it unchanged.
  Device().hwInitResult = E_ACCESSDENIED;
  CardFilters card;
  ComPtr<CATVCtrl> second = MakeAnalogObject();
  EXPECT_EQ(second->InitializeEx(card.filters.capture.Get(), nullptr, nullptr, nullptr, "Card", "p"), E_FAIL);
  // The filters stay held until UnInitialize.
  EXPECT_NE(second->m_spCaptureFilter.Get(), nullptr);
  // UnInitialize works after a failed InitializeEx too, and is what lets go of the capture filter
  // and the device API.
  EXPECT_EQ(second->UnInitialize(), S_OK);
  EXPECT_EQ(second->m_spCaptureFilter.Get(), nullptr);
  EXPECT_EQ(second->m_spDeviceAPI.Get(), nullptr);
}

// Of the 200 characters 127 are kept, which with the terminator makes 128. Initialize takes no
// path argument.
TEST_F(AnalogObject, LongDeviceNamesAreCutWithATerminatorAndInitializeStoresAnEmptyPath) {
  CardFilters card;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  const std::string name(200, 'n');
  ASSERT_EQ(object->Initialize(card.filters.capture.Get(), nullptr, nullptr, nullptr, name.c_str()), S_OK);
  EXPECT_EQ(std::string(object->m_szDeviceName), std::string(127, 'n'));
  EXPECT_EQ(std::string(object->m_szDevicePath), "");
  // The two spaces after HWInitEx enclose the empty path.
  EXPECT_EQ(Device().Take().front(), "HWInitEx  - - -");
}

// No initialisation runs here, so the device pointers are still null. The two groups report that
// with different codes, and a caller can meet either.
TEST_F(AnalogObject, WithoutDeviceApiTheTunerSlotsAnswerEPointerAndTheExtensionsEFail) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  LONG value = 0;
  EXPECT_EQ(object->SetTunerChannel(3), E_POINTER);
  EXPECT_EQ(object->GetFrequency(&value), E_POINTER);
  EXPECT_EQ(object->SetTunerFrequency(61250), E_POINTER);
  EXPECT_EQ(object->GetTVAudioMode(&value), E_POINTER);
  EXPECT_EQ(object->AllFreqScan(0, 0, 0), E_POINTER);
  EXPECT_EQ(object->SetFMScanRange(1, 2), E_FAIL);
  EXPECT_EQ(object->DeviceExtCallB(1, 2, 3, 4, 5, 6, 7), E_FAIL);
}

TEST_F(AnalogObject, FrequencyScanGoesToTheDevicesScanInterface) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  CardFilters card;
  const auto& f = card.filters;
  ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
            S_OK);
  Device().Take();
  // S_FALSE is a success code, so a check with SUCCEEDED would hide whether it was passed through
  // unchanged.
  EXPECT_EQ(object->AllFreqScan(1, 2, 3), S_FALSE);  // the device's own answer
  EXPECT_EQ(Device().Take(), std::vector<std::string>{"AllFreqScan 1 2 3"});
  object->UnInitialize();
  // UnInitialize drops the scan interface as well, so the object answers as it does before
  // initialisation.
  EXPECT_EQ(object->AllFreqScan(1, 2, 3), E_POINTER);
}

// ---- close ----

TEST_F(AnalogObject, CloseVideoDeletesTheTimeshiftFlagOnlyAfterTimeshift) {
  // Timeshift comes last, so a passing test also takes away the key it created. For the earlier
  // modes the key stays, and the next round's create call simply opens it.
  for (LONG mode : {kAnalogModePreview, kAnalogModeRecord, kAnalogModeTimeshift}) {
    SCOPED_TRACE(mode);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa\\VE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    // The mode is set by hand and no graph is built, so CloseVideo must manage without one and
    // decide by the mode alone.
    object->m_nGraphMode = mode;
    EXPECT_EQ(object->CloseVideo(), S_OK);
    // Opening the key is the test for its existence. There is a handle to close only when that
    // succeeds.
    const bool left = RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa\\VE", 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (left) RegCloseKey(key);
    EXPECT_EQ(left, mode != kAnalogModeTimeshift);
  }
}

}  // namespace
