// The one recorder behind every slot: each argument kind read from its address as the trace
// keeps it (sign, width, text, float, record bytes), placeholders, and a script's answer.
#include <gtest/gtest.h>

#include <cstring>

#include "outside/makerfilters/maker_tearoffs.h"

namespace {

// Calls interface methods on recorder objects and compares what the trace kept with what was
// passed. The first test walks a table in which each row makes one call and checks the entry it
// leaves; the second installs a script that answers in the method's place. Trace and script are
// reached through free functions and are shared by all recorders, so the tests clear them before
// use and again at the end.
const CLSID kClass = {0x5E1F0001, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// The filter the interface objects belong to: only its count is used.
class Owner : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes, because the tests keep the owner on the stack.
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// All five share one owner and class id, so only the interface id tells their trace entries apart.
// The owner must outlive them; the tests declare it first.
struct Recorders {
  explicit Recorders(IUnknown* owner)
      : snapshot(owner, kClass), converter(owner, kClass), mp3(owner, kClass), mixer(owner, kClass),
        audio(owner, kClass) {}
  MakerRecorder<ISnapshotFilterW> snapshot;
  MakerRecorder<IConverter3D> converter;
  MakerRecorder<IMp3EncoderParams> mp3;
  MakerRecorder<IImageMixer> mixer;
  MakerRecorder<IAudioMixer> audio;
};

// One row: the call to make, the interface id and position its entry must carry, and a check of
// the arguments. The lambdas capture nothing, so they fit plain function pointers.
struct ArgCase {
  const char* what;
  HRESULT (*call)(Recorders&);
  const IID* iid;
  UINT position;
  void (*check)(const std::vector<MakerArg>& args);
};

Mp3EncoderSettings Settings() {
  Mp3EncoderSettings s{};
  // Values 1 to 21 all differ, so a shifted, swapped or cut-off copy fails the byte comparison.
  for (int i = 0; i < 21; ++i) s.values[i] = i + 1;
  return s;
}

const ArgCase kArgCases[] = {
    {"a negative LONG keeps its sign", [](Recorders& r) { return r.snapshot.SetDeinterlaceMode(-3); },
     &IID_ISnapshotFilterW, 5,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].kind, 'i');
       EXPECT_EQ(a[0].value, -3);
     }},
    {"a DWORD past 2^31 stays positive; a null out-pointer is 0",
     [](Recorders& r) { return r.snapshot.Capture(nullptr, 0xFFFFFFF0u); }, &IID_ISnapshotFilterW, 4,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 2u);
       EXPECT_EQ(a[0].kind, 'p');
       EXPECT_EQ(a[0].value, 0);
       EXPECT_FALSE(a[0].hasText);
       EXPECT_EQ(a[1].kind, 'i');
       // Sign extension of the 32-bit value would give -16 instead.
       EXPECT_EQ(a[1].value, 4294967280LL);
     }},
    {"8-bit text arrives as UTF-16", [](Recorders& r) { return r.snapshot.SetFileName("/tmp/bild-\xC3\xA4.bmp"); },
     &IID_ISnapshotFilterW, 3,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].kind, 'p');
       EXPECT_NE(a[0].value, 0);
       EXPECT_TRUE(a[0].hasText);
       // The bytes C3 A4 are one character in UTF-8, so they must become the single unit U+00E4,
       // not two.
       EXPECT_EQ(a[0].text, u"/tmp/bild-\u00e4.bmp");
     }},
    {"null text has no text", [](Recorders& r) { return r.snapshot.SetFileName(nullptr); }, &IID_ISnapshotFilterW, 3,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].value, 0);
       EXPECT_FALSE(a[0].hasText);
       EXPECT_TRUE(a[0].text.empty());
     }},
    {"wide text as it is", [](Recorders& r) { return r.snapshot.SetFileNameW(u"/tmp/w\u00fc.bmp"); },
     &IID_ISnapshotFilterW, 9,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_TRUE(a[0].hasText);
       EXPECT_EQ(a[0].text, u"/tmp/w\u00fc.bmp");
     }},
    {"a float as a real", [](Recorders& r) { return r.converter.SetDepthPosition(0.25f); }, &IID_IConverter3D, 3,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].kind, 'f');
       // 0.25 is exact in binary, so widening float to double allows a comparison without
       // tolerance.
       EXPECT_EQ(a[0].real, 0.25);
       EXPECT_EQ(a[0].value, 0);
     }},
    {"a VARIANT_BOOL keeps -1", [](Recorders& r) { return r.audio.SetMute(-1); }, &IID_IAudioMixer, 8,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].kind, 'h');
       // Widening the 16-bit value without its sign would give 65535.
       EXPECT_EQ(a[0].value, -1);
     }},
    {"pointer-sized values cross whole",
     [](Recorders& r) { return r.mixer.OsdOperation4(LONG_PTR(0x123456789ABC), LONG_PTR(-2)); }, &IID_IImageMixer, 4,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 2u);
       EXPECT_EQ(a[0].kind, 'z');
       // Needs more than 32 bits; cut to 32 it would read 0x56789ABC.
       EXPECT_EQ(a[0].value, 0x123456789ABCLL);
       EXPECT_EQ(a[1].value, -2);
     }},
    {"a record by value: its bytes", [](Recorders& r) { return r.mp3.SetMp3Settings(Settings()); },
     &IID_IMp3EncoderParams, 7,
     [](const std::vector<MakerArg>& a) {
       ASSERT_EQ(a.size(), 1u);
       EXPECT_EQ(a[0].kind, 'r');
       const Mp3EncoderSettings want = Settings();
       ASSERT_EQ(a[0].bytes.size(), sizeof want);
       EXPECT_EQ(std::memcmp(a[0].bytes.data(), &want, sizeof want), 0);
     }},
    {"a placeholder: its position, no arguments", [](Recorders& r) { return r.audio.Reserved4(); }, &IID_IAudioMixer, 4,
     [](const std::vector<MakerArg>& a) { EXPECT_TRUE(a.empty()); }},
};

TEST(MakerRecorder, ReadsEachArgumentAsTheTraceKeepsIt) {
  Owner owner;
  Recorders recorders(&owner);
  // A script left behind could answer in place of the default S_OK that each row expects.
  ResetMakerScript();
  for (const ArgCase& c : kArgCases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so the size check below proves that one call leaves exactly one entry.
    ClearMakerTrace();
    EXPECT_EQ(c.call(recorders), S_OK);
    const std::vector<MakerCall> trace = MakerTrace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].filter, kClass);
    EXPECT_EQ(trace[0].iid, *c.iid);
    EXPECT_EQ(trace[0].position, c.position);
    c.check(trace[0].args);
  }
  ClearMakerTrace();
}

TEST(MakerRecorder, AScriptAnswersAndWritesThroughTheCallsPointer) {
  Owner owner;
  Recorders recorders(&owner);
  ClearMakerTrace();
  // Answers position 6 of this interface only, here GetDepthPosition. The argument holds the
  // caller's pointer, so the script writes 1.5 straight into the caller's variable.
  ScriptMakerMethod(kClass, IID_IConverter3D, 6, [](const MakerCall& call) {
    *call.args[0].As<double>() = 1.5;
    return S_FALSE;
  });
  double depth = 0;
  EXPECT_EQ(recorders.converter.GetDepthPosition(&depth), S_FALSE);
  EXPECT_EQ(depth, 1.5);
  EXPECT_EQ(recorders.converter.GetDepthField(&depth), S_OK) << "another position is not scripted";
  // Both calls are traced, the scripted one and the one that fell back to S_OK.
  ASSERT_EQ(MakerTrace(IID_IConverter3D).size(), 2u);
  // The trace keeps the address that was passed, not the 1.5 stored behind it.
  EXPECT_EQ(MakerTrace(IID_IConverter3D)[0].args[0].value, static_cast<int64_t>(reinterpret_cast<intptr_t>(&depth)));
  // The interface object's count is its filter's.
  const ULONG before = owner.refs;
  recorders.converter.AddRef();
  EXPECT_EQ(owner.refs, before + 1);
  recorders.converter.Release();
  // The script would otherwise outlast this test and answer later calls for the same class,
  // interface and position.
  ResetMakerScript();
  ClearMakerTrace();
}

}  // namespace
