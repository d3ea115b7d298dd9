// Settings store core and application settings: first start, seeding from the machine key, the
// value-kind rules, wrong-typed values, the language choice and the values with their own rules.
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "player/base/tests/test_configure_fixture.h"

namespace {

// The user hive after a first start on an empty user store, German (Austria) system language.
// Values appear in the order the start-up pass writes them; flags show their one byte.
constexpr const char* kFirstStartLayout = R"(HKEY_CURRENT_USER\Software
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Common
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Common\IEPG
  "NoticeAP Path" = REG_SZ "$MODULE"
  "Class Name" = REG_SZ "Zelk Lanthorn"
  "MessageID Record" = REG_DWORD 0x00000626 (1574)
  "MessageID Watch" = REG_DWORD 0x00000625 (1573)
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn
  "ZelkLogoEnable" = REG_BINARY (1 bytes)
    00
  "IsSleepSupported" = REG_BINARY (1 bytes)
    01
  "SleepMode" = REG_DWORD 0x00000000 (0)
  "TmpNumber" = REG_DWORD 0x00000002 (2)
  "UserPath" = REG_SZ "$HOME/.local/share/Corvexa TV Player"
  "VideoPlaybackSupport" = REG_SZ "*.mpg#*.mpeg#*.wmv#*.avi#*.asf#*.mp4#*.divx"
  "AudioPlaybackSupport" = REG_SZ "*.mp3#*.wma#*.wav#*.mpa#*.m4a"
  "AspectRatioMode" = REG_DWORD 0x00000003 (3)
  "SysDefUILanguage" = REG_DWORD 0x00000C07 (3079)
  "CurrentLanguage" = REG_DWORD 0x00000407 (1031)
  "ZoomSize" = REG_SZ "10,30,50,70,100,150,200,300,600"
  "AlwaysOnTop" = REG_BINARY (1 bytes)
    00
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\DtvCC
  "ServiceType" = REG_DWORD 0x00000000 (0)
  "FontSize" = REG_DWORD 0x00000000 (0)
  "FontStyle" = REG_DWORD 0x00000000 (0)
  "ForegroundColor" = REG_DWORD 0x00000000 (0)
  "BackgroundColor" = REG_DWORD 0x00000000 (0)
  "ForegroundOpacity" = REG_DWORD 0x00000000 (0)
  "BackgroundOpacity" = REG_DWORD 0x00000000 (0)
  "EdgeColor" = REG_DWORD 0x00000000 (0)
  "EdgeType" = REG_DWORD 0x00000000 (0)
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Record
  "SavedPath" = REG_SZ "$HOME/Videos"
  "RecordTime" = REG_DWORD 0x00000000 (0)
  "SplitFileSize" = REG_DWORD 0x00000000 (0)
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Record\Format
  "AVI" = REG_BINARY (1080 bytes)
  "DVD" = REG_BINARY (1080 bytes)
  "MPEG1" = REG_BINARY (1080 bytes)
  "MPEG2" = REG_BINARY (1080 bytes)
  "SVCD" = REG_BINARY (1080 bytes)
  "VCD" = REG_BINARY (1080 bytes)
  "WAV" = REG_BINARY (1080 bytes)
  "AUDIOONLY" = REG_BINARY (1080 bytes)
  "H.264" = REG_BINARY (1080 bytes)
  "iPod" = REG_BINARY (1080 bytes)
  "iPhone" = REG_BINARY (1080 bytes)
  "iPad" = REG_BINARY (1080 bytes)
  "AppleTV" = REG_BINARY (1080 bytes)
  "WMV" = REG_BINARY (1080 bytes)
  "WMA" = REG_BINARY (1080 bytes)
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Timeshift
  "SaveTimeshiftFile" = REG_BINARY (1 bytes)
    00
  "TimeshiftQuality" = REG_DWORD $QUALITY
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Ui
  "VideoPath" = REG_SZ "$HOME/Videos"
  "ClosedCaptionPath" = REG_SZ "$HOME/Videos"
  "VideoSortType" = REG_DWORD 0x00000000 (0)
  "TvRecSortType" = REG_DWORD 0x00000000 (0)
  "RadioRecSortType" = REG_DWORD 0x00000000 (0)
  "PicSortType" = REG_DWORD 0x00000000 (0)
  "MusicPlaybackMode" = REG_DWORD 0x00000000 (0)
  "MusicSortType" = REG_DWORD 0x00000000 (0)
  "ScheduleSortType" = REG_DWORD 0x00000000 (0)
  "SnapshotFormat" = REG_DWORD 0x00000002 (2)
  "SnapshotIntervals" = REG_DWORD 0x000003E8 (1000)
  "SnapshotTimes" = REG_DWORD 0x00000001 (1)
  "PicDisplayMode" = REG_DWORD 0x00000000 (0)
  "PicDisplayTime" = REG_DWORD 0x00000BB8 (3000)
  "EpgSearchSortTpte" = REG_DWORD 0x00000000 (0)
  "PicEffect" = REG_SZ "None"
  "PicSubFolder" = REG_BINARY (1 bytes)
    00
  "PicHideVideo" = REG_BINARY (1 bytes)
    00
  "SnapshotPath" = REG_SZ "$HOME/Pictures"
  "PicPath" = REG_SZ "$HOME/Pictures"
  "MusicLoop" = REG_BINARY (1 bytes)
    01
  "ShowStatusOsd" = REG_BINARY (1 bytes)
    01
HKEY_CURRENT_USER\Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\VChip
  "UiChanged" = REG_BINARY (1 bytes)
    00
)";

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: an empty string is found at every
// position and the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The dump without the hex rows of the record-format blocks (their bytes have fixtures of their own).
std::string WithoutBlockBytes(const std::string& dump) {
  // A value line that says "(1080 bytes)" switches skipping on, and rows indented by four spaces
  // are then dropped. Value names are indented by two and key lines by none, so the next one of
  // either is kept and sets the switch anew. The one-byte flags keep their row, because their line
  // says "(1 bytes)".
  std::istringstream in(dump);
  std::string line, out;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (inBlock && line.rfind("    ", 0) == 0) continue;
    inBlock = line.find("(1080 bytes)") != std::string::npos;
    out += line + "\n";
  }
  return out;
}

}  // namespace

// Compares the whole dump as one text, so a default that is added, dropped, renamed, retyped or
// written in another order fails here. A deliberate change to the start-up pass needs the same
// change in the layout at the top.
TEST_F(ConfigureTest, FirstStartCreatesTheUserLayout) {
  auto store = Started();
  std::string dump;
  ASSERT_EQ(RegistryDumpTree(HKEY_CURRENT_USER, u"Software", dump), ERROR_SUCCESS);
  std::string expected = kFirstStartLayout;
  ReplaceAll(expected, "$MODULE", Utf16ToUtf8(store->GetModulePath().str()));
  ReplaceAll(expected, "$HOME", home_);
  // The default quality differs between machines, so the fixture works it out and the layout holds
  // only a placeholder. It comes out as 1 or 0.
  ReplaceAll(expected, "$QUALITY", ExpectedTimeshiftQuality() ? "0x00000001 (1)" : "0x00000000 (0)");
  EXPECT_EQ(WithoutBlockBytes(dump), expected);
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "/.local/share/Corvexa TV Player"));
  // The application folder carries no trailing slash and must be a leading part of the module
  // path. With a folder "/opt/app" of 8 units, the first 9 units of "/opt/app/player" are
  // "/opt/app/", which equals the folder plus "/".
  EXPECT_EQ(store->GetAppFolder() + u"/" , store->GetModulePath().Left(store->GetAppFolder().GetLength() + 1));
  CString res;
  EXPECT_EQ(store->GetResFolder(res), store->GetAppFolder() + u"/Res");
}

TEST_F(ConfigureTest, InitFailsWithoutTheInstallationKey) {
  // No machine key is installed here, so Init has nothing to start from. It must give up before it
  // creates the user key, and a getter called afterwards must fail and leave the caller's preset
  // alone.
  CVylConfigure store;
  EXPECT_FALSE(store.Init());
  EXPECT_TRUE(Logged("Creates / Open system register keys fail!"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestProductKey));
  CString path = u"preset";
  EXPECT_NE(store.GetUserPath(path), ERROR_SUCCESS);
  EXPECT_EQ(path, u"preset");
}

TEST_F(ConfigureTest, AccessorsBeforeInitFailAndLog) {
  // With the machine key in place, the failures below can only come from the skipped Init. The odd
  // presets 77, "keep" and 5 show that a failing getter does not touch its output, not even to
  // clear it.
  InstallMachineKey();
  CVylConfigure store;
  DWORD number = 77;
  CString text = u"keep";
  BOOL flag = 5;
  EXPECT_EQ(store.GetAspectRatioMode(number), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.SetAspectRatioMode(1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.GetPlexorVersion(text), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.GetMusicLoop(flag), ERROR_INVALID_HANDLE);
  EXPECT_EQ(store.GetDefOverscan(number), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(store.InitUserDefaults());
  EXPECT_FALSE(store.InitUiDefaults());
  EXPECT_FALSE(store.InitRecordDefaults());
  // This call returns a key pointer and no status, so nullptr is its only sign of failure.
  EXPECT_EQ(store.OpenDeviceKey(u"PCI\\X"), nullptr);
  // The block handed in is a valid default one, so the status comes from the store's state and not
  // from the argument.
  EXPECT_EQ(store.SetRecordFormatParams(u"AVI", &VylDefaultRecordFormats()[0].block), ERROR_INVALID_HANDLE);
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(text, u"keep");
  EXPECT_EQ(flag, 5);
  EXPECT_TRUE(Logged("called before Init"));
}

// The start-up pass fills a missing user value from the machine key, or from a built-in default
// when the machine has none. A number is copied as it is. A flag becomes 1 only from exactly 1, so
// a machine IsSleepSupported of 7 gives 0 although the default without any machine value is 1.
TEST_F(ConfigureTest, SeedsUserValuesFromTheMachineKey) {
  struct Case {
    const char* what;
    std::optional<DWORD> machineTmp, machineLogo, machineSleepSupported;
    DWORD tmp;
    BOOL logo, sleepSupported;
  } cases[] = {
      {"machine values", 5, 1, 0, 5, 1, 0},
      {"no machine values", std::nullopt, std::nullopt, std::nullopt, 2, 0, 1},
      {"flag seeds only from exactly 1", 9, 2, 7, 9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both hives are emptied for each case because the start keeps user values it finds, and the
    // seeds of the case before would hide the new ones. This also removes the machine key, so it
    // has to be installed again before Init.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software");
    InstallMachineKey();
    // An empty optional means that the value is not written at all, which is a different case from
    // a stored 0.
    if (c.machineTmp) PutDword(HKEY_LOCAL_MACHINE, kTestProductKey, u"TmpNumber", *c.machineTmp);
    if (c.machineLogo) PutDword(HKEY_LOCAL_MACHINE, kTestProductKey, u"ZelkLogoEnable", *c.machineLogo);
    if (c.machineSleepSupported) PutDword(HKEY_LOCAL_MACHINE, kTestProductKey, u"IsSleepSupported", *c.machineSleepSupported);
    CVylConfigure store;
    ASSERT_TRUE(store.Init());
    DWORD tmp = 0;
    // Starting at -1, which no case expects, shows that the getter really wrote the flag.
    BOOL logo = -1, supported = -1;
    EXPECT_EQ(store.GetTmpNumber(tmp), ERROR_SUCCESS);
    EXPECT_EQ(store.GetZelkLogoEnable(logo), ERROR_SUCCESS);
    EXPECT_EQ(store.GetIsSleepSupported(supported), ERROR_SUCCESS);
    EXPECT_EQ(tmp, c.tmp);
    EXPECT_EQ(logo, c.logo);
    EXPECT_EQ(supported, c.sleepSupported);
  }
}

// A flag stored as a number does not count as present, so the start replaces it from the machine
// key. The user holds 0 and the machine 1, which makes the source of the final value visible.
// TmpNumber has the right kind and keeps its 8, where a fresh seed would have given 2.
TEST_F(ConfigureTest, UserValueOfTheWrongKindIsReseededAtStart) {
  InstallMachineKey();
  PutDword(HKEY_LOCAL_MACHINE, kTestProductKey, u"ZelkLogoEnable", 1);
  PutDword(HKEY_CURRENT_USER, kTestProductKey, u"ZelkLogoEnable", 0);  // a number, not a 1-byte block
  PutDword(HKEY_CURRENT_USER, kTestProductKey, u"TmpNumber", 8);       // present: kept
  CVylConfigure store;
  ASSERT_TRUE(store.Init());
  // Reading the raw value proves that the stored type changed too, and not just what a getter
  // would report.
  const Raw logo = ReadRaw(HKEY_CURRENT_USER, kTestProductKey, u"ZelkLogoEnable");
  EXPECT_EQ(logo.type, REG_BINARY);
  EXPECT_EQ(logo.bytes, std::vector<BYTE>{1});
  DWORD tmp = 0;
  EXPECT_EQ(store.GetTmpNumber(tmp), ERROR_SUCCESS);
  EXPECT_EQ(tmp, 8u);
}

// Callers can put their default in the variable before the call: a missing value reports
// ERROR_FILE_NOT_FOUND and leaves the variable as it was. The flag starts at 7, so that writing
// either 0 or 1 would show.
TEST_F(ConfigureTest, MissingValueLeavesThePresetInPlace) {
  auto store = Started();
  DWORD volume = 42;
  CString location = u"preset";
  BOOL dxva = 7;
  EXPECT_EQ(store->GetVolume(volume), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(store->GetSystemLocation(location), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(store->GetDxVASupport(dxva), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(volume, 42u);
  EXPECT_EQ(location, u"preset");
  EXPECT_EQ(dxva, 7);
}

// There is no common status for a missing key: Ui and the machine's "res" key answer 1, while
// Timeshift and the maker key answer ERROR_FILE_NOT_FOUND, which is 2. Code that only wants to
// know whether a call worked has to compare with ERROR_SUCCESS.
TEST_F(ConfigureTest, MissingSubkeysGiveTheirTableStatus) {
  auto store = Started();
  // Both keys were made by the start and are deleted behind the store's back, so the accessors
  // have to notice the loss at the time of the call.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, UserPath(u"Ui").c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, UserPath(u"Timeshift").c_str()), ERROR_SUCCESS);
  DWORD number = 9;
  CString text = u"keep";
  EXPECT_EQ(store->SetVideoSortType(3), 1);  // Ui setters never create their key
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath(u"Ui")));
  EXPECT_EQ(store->GetVideoSortType(number), 1);
  EXPECT_EQ(store->GetTimeshiftQuality(number), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(store->GetResType(text), 1);                        // machine "res" missing
  EXPECT_EQ(store->GetNativePath(text), ERROR_FILE_NOT_FOUND);  // maker key missing
  EXPECT_EQ(store->GetIepgDataPath(text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(number, 9u);
  EXPECT_EQ(text, u"keep");
}

// Two rules exist for turning an argument into the stored byte, and the argument 2 tells them
// apart. SetAlwaysOnTop, SetShowStatusOsd and SetSaveTimeshiftFile store 1 only for exactly 1, so
// 2 becomes 0. SetMusicLoop, SetVChipTVBlocking and SetUiChanged store 1 for a non-zero argument,
// so 2 and 5 become 1. Swapping the rule of a setter would flip the result for such arguments.
TEST_F(ConfigureTest, FlagSettersFollowTheirRule) {
  auto store = Started();
  struct Case {
    const char* what;
    // The wrapper gives the setters one common signature, so that they fit into a single table.
    std::function<LONG(DWORD)> set;
    std::u16string key, name;
    DWORD argument;
    BYTE stored;
  } cases[] = {
      {"equals-one 2", [&](DWORD v) { return store->SetAlwaysOnTop(v); }, UserPath(u""), u"AlwaysOnTop", 2, 0},
      {"equals-one 1", [&](DWORD v) { return store->SetAlwaysOnTop(v); }, UserPath(u""), u"AlwaysOnTop", 1, 1},
      {"equals-one osd 2", [&](DWORD v) { return store->SetShowStatusOsd(v); }, UserPath(u"Ui"), u"ShowStatusOsd", 2, 0},
      {"non-zero 2", [&](DWORD v) { return store->SetMusicLoop(v); }, UserPath(u"Ui"), u"MusicLoop", 2, 1},
      {"non-zero 0", [&](DWORD v) { return store->SetMusicLoop(v); }, UserPath(u"Ui"), u"MusicLoop", 0, 0},
      {"V-Chip blocking 2", [&](DWORD v) { return store->SetVChipTVBlocking(v); }, UserPath(u"Ui"), u"VChipTVBlocking", 2, 1},
      {"UiChanged 5", [&](DWORD v) { return store->SetUiChanged(v); }, UserPath(u"VChip"), u"UiChanged", 5, 1},
      {"save time-shift 2", [&](DWORD v) { return store->SetSaveTimeshiftFile(v); }, UserPath(u"Timeshift"),
       u"SaveTimeshiftFile", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set(c.argument), ERROR_SUCCESS);
    // The byte is read past the store's own getter, since a getter that turns the byte into 0 or 1
    // could hide a wrongly stored one.
    const Raw raw = ReadRaw(HKEY_CURRENT_USER, c.key, c.name);
    EXPECT_EQ(raw.type, REG_BINARY);
    EXPECT_EQ(raw.bytes, std::vector<BYTE>{c.stored});
  }
}

// Opening must not create anything, not even the "Device" parent; only CreateDeviceKey does.
// Closing returns nullptr, also for nullptr, so a caller can assign the result back to its key
// variable and keep no stale pointer.
TEST_F(ConfigureTest, DeviceKeysAreMadeOnlyByCreate) {
  auto store = Started();
  const CString id = u"PCI\\VEN_1131&DEV_7160&SUBSYS_05021461\\4&1F7DBC9F&0&00E1";
  EXPECT_EQ(store->OpenDeviceKey(id), nullptr);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserPath(u"Device")));
  CVylRegKey* key = store->CreateDeviceKey(id);
  ASSERT_NE(key, nullptr);
  // 886 is 0x0376, and a DWORD is stored with its low byte first, so the raw bytes checked below
  // are 76 03 00 00.
  EXPECT_EQ(store->SetCountryCode(key, 886), ERROR_SUCCESS);
  EXPECT_EQ(store->CloseDeviceKey(key), nullptr);
  // The id's backslashes make nested keys below "Device".
  EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, UserPath(u"Device\\PCI\\VEN_1131&DEV_7160&SUBSYS_05021461\\4&1F7DBC9F&0&00E1"),
                    u"CountryCode")
                .bytes,
            (std::vector<BYTE>{0x76, 0x03, 0, 0}));
  // The key was closed before, so this open has to find what was written in the registry itself.
  key = store->OpenDeviceKey(id);
  ASSERT_NE(key, nullptr);
  DWORD country = 0;
  EXPECT_EQ(store->GetCountryCode(key, country), ERROR_SUCCESS);
  EXPECT_EQ(country, 886u);
  EXPECT_EQ(store->CloseDeviceKey(key), nullptr);
  EXPECT_EQ(store->CloseDeviceKey(nullptr), nullptr);
}

// A stored value of another type or size reads as missing, is logged and stays as it is.
TEST_F(ConfigureTest, WrongTypedValuesCountAsMissing) {
  // Each row plants a value its getter must reject, reads it and checks that it is still there
  // unchanged. The status is ERROR_INVALID_DATA, not the ERROR_FILE_NOT_FOUND of a value that is
  // really absent, so a caller can tell the two apart although the preset survives in both.
  auto store = Started();
  CVylRegKey* device = store->CreateDeviceKey(u"USB\\VID_1234");
  ASSERT_NE(device, nullptr);
  const std::u16string devicePath = UserPath(u"Device\\USB\\VID_1234");
  struct Case {
    const char* what;
    std::u16string key, name;
    DWORD type;
    std::vector<BYTE> bytes;
    std::function<LONG()> get;  // returns the status; checks the preset itself
  };
  // None of the planted bytes is 0x5A, so even a partly copied value would show in these
  // variables.
  DWORD number = 0x5A5A5A5A;
  BOOL flag = 0x5A;
  BYTE byte = 0x5A;
  CString text = u"preset";
  // Seven different numbers, so that a write to any one of them, or a swap between two, is seen.
  DWORD c1 = 11, c2 = 12, c3 = 13, c4 = 14, c5 = 15, c6 = 16, c7 = 17;
  // The sizes lie close to the right ones. A colour getter fills five DWORDs, 5 x 4 = 20 bytes,
  // and meets blocks of 24 and 16. GetMPAA fills seven, 28 bytes, and meets 32. The text of 3
  // bytes cannot be split into whole 16-bit units.
  const Case cases[] = {
      {"number stored as text", UserPath(u""), u"Volume", REG_SZ, {'1', 0, 0, 0}, [&] { return store->GetVolume(number); }},
      {"number stored as binary", UserPath(u"Ui"), u"SnapshotFormat", REG_BINARY, {1, 2, 3, 4},
       [&] { return store->GetSnapshotFormat(number); }},
      {"number of 2 bytes", UserPath(u"Ui"), u"PicSortType", REG_DWORD, {1, 2},
       [&] { return store->GetPicSortType(number); }},
      {"number of 8 bytes", UserPath(u"Ui"), u"PicDisplayMode", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8},
       [&] { return store->GetPicDisplayMode(number); }},
      {"flag stored as number", UserPath(u""), u"AlwaysOnTop", REG_DWORD, {1, 0, 0, 0},
       [&] { return store->GetAlwaysOnTop(flag); }},
      {"flag of 2 bytes", UserPath(u"Ui"), u"MusicLoop", REG_BINARY, {1, 1}, [&] { return store->GetMusicLoop(flag); }},
      {"text stored as number", UserPath(u"Ui"), u"PicEffect", REG_DWORD, {1, 0, 0, 0},
       [&] { return store->GetPicEffect(text); }},
      {"text of odd size", UserPath(u""), u"SystemLocation", REG_SZ, {'A', 0, 0}, [&] { return store->GetSystemLocation(text); }},
      {"byte stored as number", devicePath, u"SwitchType", REG_DWORD, {2, 0, 0, 0},
       [&] { return store->GetSwitchType(device, byte); }},
      {"byte of no bytes", devicePath, u"SwitchType", REG_BINARY, {}, [&] { return store->GetSwitchType(device, byte); }},
      {"flag of no bytes", UserPath(u"Ui"), u"MusicLoop", REG_BINARY, {}, [&] { return store->GetMusicLoop(flag); }},
      {"colour block of 24 bytes", devicePath, u"AnalogColor", REG_BINARY, std::vector<BYTE>(24, 0xEE),
       [&] { return store->GetAnalogColor(device, c1, c2, c3, c4, c5); }},
      {"colour block of 16 bytes", devicePath, u"DigitalColor", REG_BINARY, std::vector<BYTE>(16, 0xEE),
       [&] { return store->GetDigitalColor(device, c1, c2, c3, c4, c5); }},
      {"MPAA of 32 bytes", UserPath(u"VChip"), u"MPAA", REG_BINARY, std::vector<BYTE>(32, 0xEE),
       [&] { return store->GetMPAA(c1, c2, c3, c4, c5, c6, c7); }},
      {"caption mode stored as number", UserPath(u"DtvCC"), u"CCMode", REG_DWORD, {9, 0, 0, 0},
       [&] { return store->GetCCMode(number); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MusicLoop and SwitchType occur in two rows each, so without clearing the log a line from the
    // earlier row would satisfy the check for the later one.
    logLines_->clear();
    // This overwrites the good value the start may have stored under the same name, so the getter
    // sees only the planted one.
    PutRaw(HKEY_CURRENT_USER, c.key, c.name, c.type, c.bytes);
    EXPECT_EQ(c.get(), ERROR_INVALID_DATA);
    EXPECT_TRUE(Logged(Utf16ToUtf8(c.name)));
    // A getter reports a bad value but does not repair it. Repairs belong to Init, as the
    // reseeding test above shows.
    const Raw raw = ReadRaw(HKEY_CURRENT_USER, c.key, c.name);
    EXPECT_EQ(raw.type, c.type);
    EXPECT_EQ(raw.bytes, c.bytes);
  }
  // The rows share these variables and their lambdas hand back only the status, so one check after
  // the loop covers them all: had a single getter written, the value would still differ here.
  EXPECT_EQ(number, 0x5A5A5A5Au);
  EXPECT_EQ(flag, 0x5A);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(text, u"preset");
  EXPECT_EQ(std::vector<DWORD>({c1, c2, c3, c4, c5, c6, c7}), std::vector<DWORD>({11, 12, 13, 14, 15, 16, 17}));
  // The device key stays open during the whole loop because several lambdas read through it.
  store->CloseDeviceKey(device);
}

// REG_EXPAND_SZ is accepted as text beside REG_SZ, but the %...% part is handed out literally. A
// caller that wants it expanded has to do that itself.
TEST_F(ConfigureTest, ExpandableTextReadsAsItStands) {
  auto store = Started();
  std::vector<BYTE> bytes;
  // Builds UTF-16 with the low byte first by adding a zero byte to each unit, which is right only
  // for units below 0x100. The 8 units give 16 bytes, and the terminator added after the loop
  // makes 18.
  for (char16_t unit : std::u16string(u"%HOME%/x")) {
    bytes.push_back(BYTE(unit));
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), {0, 0});
  PutRaw(HKEY_CURRENT_USER, kTestProductKey, u"SystemLocation", REG_EXPAND_SZ, bytes);
  CString text;
  EXPECT_EQ(store->GetSystemLocation(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"%HOME%/x");
}

// The table is not a plain cut down to the primary language in the low ten bits. 0x180C and 0x1C0C
// share those bits, yet the first gives 0x040C and the second the fallback 0x0409. Chinese splits
// into 0x0404 and 0x0804, 0x0416 and 0x0816 both stand for themselves, and 0x0809 stays while
// 0x0C09 becomes 0x0409. Unsupported input, 0 included, also ends at 0x0409.
TEST_F(ConfigureTest, SupportedUiLanguageTable) {
  const std::pair<WORD, WORD> cases[] = {
      {0x0401, 0x0401}, {0x2001, 0x0401}, {0x4001, 0x0401}, {0x0404, 0x0404}, {0x0C04, 0x0404}, {0x1404, 0x0404},
      {0x0804, 0x0804}, {0x1004, 0x0804}, {0x0405, 0x0405}, {0x0407, 0x0407}, {0x1407, 0x0407}, {0x0408, 0x0408},
      {0x040A, 0x040A}, {0x0C0A, 0x040A}, {0x500A, 0x040A}, {0x040C, 0x040C}, {0x180C, 0x040C}, {0x0410, 0x0410},
      {0x0810, 0x0410}, {0x0412, 0x0412}, {0x0413, 0x0413}, {0x0813, 0x0413}, {0x0415, 0x0415}, {0x0416, 0x0416},
      {0x0418, 0x0418}, {0x0419, 0x0419}, {0x041F, 0x041F}, {0x0809, 0x0809}, {0x0816, 0x0816}, {0x0409, 0x0409},
      {0x0C09, 0x0409}, {0x0411, 0x0409}, {0x1C0C, 0x0409}, {0x0000, 0x0409},
  };
  for (const auto& [input, result] : cases) {
    // Prints a failing input in hex, the way the table writes it.
    EXPECT_EQ(CVylConfigure::SupportedUiLanguage(input), result) << std::hex << input;
  }
}

// The player language is chosen anew when the stored system language differs from the present one
// or when no player language is stored. In the third case 0x0407 against 0x040C discards the
// user's 0x0410. In the fourth both are 0x040C and 0x0410 stays. In the last the system language
// matches, but the choice is gone, so 0x0807 maps to 0x0407.
TEST_F(ConfigureTest, LanguageFollowsTheSystemLanguage) {
  struct Case {
    const char* what;
    const char* lang;
    std::optional<DWORD> storedSystem, storedCurrent;
    DWORD system, current;
  } cases[] = {
      {"English (Australia)", "en_AU.UTF-8", std::nullopt, std::nullopt, 0x0C09, 0x0409},
      {"Chinese (Singapore)", "zh_SG.UTF-8", std::nullopt, std::nullopt, 0x1004, 0x0804},
      {"system language changed", "fr_FR.UTF-8", 0x0407, 0x0410, 0x040C, 0x040C},
      {"same system language keeps the user's choice", "fr_FR.UTF-8", 0x040C, 0x0410, 0x040C, 0x0410},
      {"lost player language is chosen again", "de_CH.UTF-8", 0x0807, std::nullopt, 0x0807, 0x0407},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything the decision depends on, meaning an emptied user hive, LANG and the two stored
    // values, has to be in place before Started(), since the language is settled during the start.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software");
    Save("LANG", c.lang);
    if (c.storedSystem) PutDword(HKEY_CURRENT_USER, kTestProductKey, u"SysDefUILanguage", *c.storedSystem);
    if (c.storedCurrent) PutDword(HKEY_CURRENT_USER, kTestProductKey, u"CurrentLanguage", *c.storedCurrent);
    auto store = Started();
    DWORD system = 0, current = 0;
    EXPECT_EQ(store->GetSysDefUILanguage(system), ERROR_SUCCESS);
    EXPECT_EQ(store->GetCurrentLanguage(current), ERROR_SUCCESS);
    EXPECT_EQ(system, c.system);
    EXPECT_EQ(current, c.current);
  }
}

// The start treats existing values in three ways. It corrects an AspectRatioMode of 7 to 3 and
// fills an empty UserPath. It overwrites the IEPG class name and message number whatever they
// hold. It leaves the user's own choices alone: the playback list, the IEPG data path and even an
// empty ZoomSize.
TEST_F(ConfigureTest, StartRepairsOnlyWhatThePassOwns) {
  InstallMachineKey();
  PutDword(HKEY_CURRENT_USER, kTestProductKey, u"AspectRatioMode", 7);
  PutText(HKEY_CURRENT_USER, kTestProductKey, u"UserPath", u"");
  PutText(HKEY_CURRENT_USER, kTestProductKey, u"ZoomSize", u"");
  PutText(HKEY_CURRENT_USER, kTestProductKey, u"VideoPlaybackSupport", u"*.ts");
  const std::u16string iepg = u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG";
  PutText(HKEY_CURRENT_USER, iepg, u"Class Name", u"Old");
  PutDword(HKEY_CURRENT_USER, iepg, u"MessageID Watch", 1);
  PutText(HKEY_CURRENT_USER, iepg, u"Data Path", u"/srv/iepg");
  CVylConfigure store;
  ASSERT_TRUE(store.Init());

  DWORD aspect = 0;
  EXPECT_EQ(store.GetAspectRatioMode(aspect), ERROR_SUCCESS);
  EXPECT_EQ(aspect, 3u);
  CString text;
  EXPECT_EQ(store.GetUserPath(text), ERROR_SUCCESS);
  EXPECT_EQ(text.ToUtf8(), home_ + "/.local/share/Corvexa TV Player");
  EXPECT_EQ(store.GetVideoPlaybackSupport(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"*.ts");
  // The list goes in with one entry and comes back with it: an empty text counts as success and
  // does not clear the vector. A caller must therefore pass an empty vector to recognise "no
  // sizes".
  std::vector<INT> zoom = {1};
  EXPECT_EQ(store.GetZoomSizes(zoom), ERROR_SUCCESS);  // an empty list stays empty
  EXPECT_EQ(zoom, std::vector<INT>{1});
  // "Zelk Lanthorn" has 13 units, which with the terminator makes 28 bytes, low byte first. The
  // outer parentheses keep the commas of the list from being taken as separate macro arguments.
  EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, iepg, u"Class Name").bytes,
            (std::vector<BYTE>{'Z', 0, 'e', 0, 'l', 0, 'k', 0, ' ', 0, 'L', 0, 'a', 0, 'n', 0, 't', 0, 'h', 0, 'o', 0,
                               'r', 0, 'n', 0, 0, 0}));
  // 25 06 00 00 is 0x0625, or 1573, the number the first-start layout shows; the planted 1 is
  // gone.
  EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, iepg, u"MessageID Watch").bytes, (std::vector<BYTE>{0x25, 0x06, 0, 0}));
  EXPECT_EQ(store.GetUserIepgDataPath(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"/srv/iepg");
}

// Uses 2 and not 3, because 3 is also what a repair writes and could not show that the stored
// value was kept.
TEST_F(ConfigureTest, AspectRatioModeUpToThreeStays) {
  InstallMachineKey();
  PutDword(HKEY_CURRENT_USER, kTestProductKey, u"AspectRatioMode", 2);
  CVylConfigure store;
  ASSERT_TRUE(store.Init());
  DWORD aspect = 0;
  EXPECT_EQ(store.GetAspectRatioMode(aspect), ERROR_SUCCESS);
  EXPECT_EQ(aspect, 2u);
}

// Marks in a row or at the front add no entries: ",,25" gives one size and not three. A piece
// counts up to its first non-digit, and one without leading digits still counts as 0, so
// "12x,abc,7" gives 12, 0 and 7.
TEST_F(ConfigureTest, ZoomSizesSplitAtEverySeparator) {
  auto store = Started();
  struct Case {
    std::u16string text;
    std::vector<INT> sizes;
  } cases[] = {
      {u"10,30,50,70,100,150,200,300,600", {10, 30, 50, 70, 100, 150, 200, 300, 600}},
      {u"25%, 50 ##75%", {25, 50, 75}},
      {u",,25", {25}},
      {u"12x,abc,7", {12, 0, 7}},
  };
  for (const Case& c : cases) {
    PutText(HKEY_CURRENT_USER, kTestProductKey, u"ZoomSize", c.text);
    // Needs a fresh vector per case, as the getter does not promise to empty the one it is given.
    std::vector<INT> sizes;
    EXPECT_EQ(store->GetZoomSizes(sizes), ERROR_SUCCESS);
    EXPECT_EQ(sizes, c.sizes) << Utf16ToUtf8(c.text);
  }
}

// Unlike the other getters, this one fills its output even when the read fails: the first call
// reports an error and still delivers the default 10. That 10 is then cached, so the next call
// succeeds without looking at the registry, and the 4 written in between goes unnoticed.
TEST_F(ConfigureTest, DefOverscanIsReadOnceAndCached) {
  auto store = Started();
  DWORD overscan = 0;
  EXPECT_NE(store->GetDefOverscan(overscan), ERROR_SUCCESS);
  EXPECT_EQ(overscan, 10u);
  PutDword(HKEY_LOCAL_MACHINE, kTestProductKey, u"DefOverscan", 4);  // never read again
  // Reset so that the 10 expected next can only come from the second call.
  overscan = 0;
  EXPECT_EQ(store->GetDefOverscan(overscan), ERROR_SUCCESS);
  EXPECT_EQ(overscan, 10u);

  // The cache belongs to one store object; a new one reads the machine value again and finds the
  // 4.
  CVylConfigure second;
  ASSERT_TRUE(second.Init());
  EXPECT_EQ(second.GetDefOverscan(overscan), ERROR_SUCCESS);
  EXPECT_EQ(overscan, 4u);
}

// The mere existence of the user's Remote key decides where the path is looked up, not whether the
// value is in it. Once the empty user key exists, the machine's "/machine/sat" is no longer
// reached and the getter reports a missing value.
TEST_F(ConfigureTest, RemoteSatellitePathFallsBackToTheMachineOnlyWithoutAUserKey) {
  auto store = Started();
  CString path = u"preset";
  EXPECT_EQ(store->GetRemoteSatelliteNativePath(path), ERROR_FILE_NOT_FOUND);
  PutText(HKEY_LOCAL_MACHINE, UserPath(u"Remote"), u"SatelliteNativePath", u"/machine/sat");
  EXPECT_EQ(store->GetRemoteSatelliteNativePath(path), ERROR_SUCCESS);
  EXPECT_EQ(path, u"/machine/sat");
  EXPECT_EQ(store->SetRemoteDefpath(u"/d"), ERROR_FILE_NOT_FOUND);  // setters never create Remote
  // Creates the key and closes its handle at once; only an empty key is wanted.
  RegCloseKey(Create(HKEY_CURRENT_USER, UserPath(u"Remote")));
  // The variable still holds "/machine/sat" from the successful read, so it is set back to make an
  // unwanted write visible.
  path = u"preset";
  EXPECT_EQ(store->GetRemoteSatelliteNativePath(path), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(path, u"preset");
  EXPECT_EQ(store->SetRemoteDefpath(u"/d"), ERROR_SUCCESS);
}

// The values are written after the start, so these getters must read the machine hive at the time
// of the call and not from a copy made in Init.
TEST_F(ConfigureTest, MachineValuesAreReadFromTheirKeys) {
  auto store = Started();
  PutText(HKEY_LOCAL_MACHINE, UserPath(u"res"), u"ResType", u"Blue");
  PutText(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.", u"NativePath", u"/opt/native");
  PutText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", u"",
          u"/usr/bin/browser");
  PutText(HKEY_LOCAL_MACHINE, kTestProductKey, u"Titan Web", u"http://guide.example");
  // One byte of 3 reads back as 1: the flag getter reduces a non-zero byte to 1.
  PutRaw(HKEY_LOCAL_MACHINE, kTestProductKey, u"ExeSleepAfetrClose", REG_BINARY, {3});
  CString text;
  EXPECT_EQ(store->GetResType(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"Blue");
  EXPECT_EQ(store->GetNativePath(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"/opt/native");
  EXPECT_EQ(store->GetIExplorePath(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"/usr/bin/browser");
  EXPECT_EQ(store->GetEpgWebServiceLink(text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"http://guide.example");
  BOOL flag = 0;
  EXPECT_EQ(store->GetMachineExeSleepAfetrClose(flag), ERROR_SUCCESS);
  EXPECT_EQ(flag, 1);
}

// The key lies beside the product key, not below it, and the first start does not create it. This
// setter therefore has to make it, unlike the setters for Ui and Remote.
TEST_F(ConfigureTest, ScheduleFileCreatesTheSiblingKey) {
  auto store = Started();
  EXPECT_EQ(store->SetScheduleFile(u"/home/u/schedule.xml"), ERROR_SUCCESS);
  const Raw raw = ReadRaw(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Swiftel", u"ScheduleFile");
  EXPECT_EQ(raw.status, ERROR_SUCCESS);
  EXPECT_EQ(raw.type, REG_SZ);
  // The stored size includes the terminator: 20 units plus one, times 2 bytes, makes 42.
  EXPECT_EQ(raw.bytes.size(), (std::u16string(u"/home/u/schedule.xml").size() + 1) * 2);
}

TEST_F(ConfigureTest, StartFailsWhenNoFolderCanBeHadForRecordings) {
  // The shell folders answer only paths that fit MAX_PATH.
  const std::string longHome = home_ + "/" + std::string(200, 'h') + "/" + std::string(100, 'i');
  // The two new parts alone add 302 characters, above the 260 of MAX_PATH. They are split into 200
  // and 100 because common file systems allow at most 255 bytes in one name. The folder really
  // exists, so its length is the only thing wrong with it.
  std::filesystem::create_directories(longHome);
  Save("HOME", longHome);
  InstallMachineKey();
  CVylConfigure store;
  EXPECT_FALSE(store.Init());
  EXPECT_TRUE(Logged("User parameters error!"));
  DWORD number = 4;
  // A failed Init leaves the store as if it had never been called, although the machine key is
  // present: getters refuse with ERROR_INVALID_HANDLE and keep the preset.
  EXPECT_EQ(store.GetAspectRatioMode(number), ERROR_INVALID_HANDLE);
  EXPECT_EQ(number, 4u);
}
