// Every row of the settings tables: its default after a first start, then a new value set through
// its named setter, read back through its named getter by a second process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "player/base/tests/test_configure_fixture.h"

namespace {

// Which member counts depends on the row: text for Text rows, fields for blocks larger than four
// bytes, number for flags, bytes, numbers and four-byte blocks. Encode, NewValue, Show and Same
// all follow this split, so they must change together.
struct Value {
  DWORD number = 0;
  std::u16string text;
  std::vector<DWORD> fields;
};

// Plain functions (the rows' lambdas capture nothing): a table of hundreds of rows stays cheap.
using Getter = LONG (*)(CVylConfigure&, CVylRegKey*, Value&);
using Setter = LONG (*)(CVylConfigure&, CVylRegKey*, const Value&);

// One entry per setting, at the same index as its VylSetting in VylSettings(). Place, type and
// default are not repeated here; the tests look them up there by index.
struct Row {
  const char* accessor;
  VylSettingId id;
  Getter get;  // null: the row has no getter (checked in the store itself)
  Setter set;  // null: no setter (written into the store directly)
};

// The getter works on a BOOL, so the number is copied in and back out whatever the status. A
// preset such as 0xDEAD therefore survives a getter that fails without touching its argument,
// which the defaults pass checks. The cast of k to void covers expansions where K is empty and k
// would be unused.
#define T_FLAG_GET(N, K) [](CVylConfigure& s, CVylRegKey* k, Value& v) { (void)k; BOOL b = static_cast<BOOL>(v.number); LONG r = s.Get##N(K b); v.number = static_cast<DWORD>(b); return r; }
#define T_FLAG_SET(N, K) [](CVylConfigure& s, CVylRegKey* k, const Value& v) { (void)k; return s.Set##N(K static_cast<BOOL>(v.number)); }
#define T_NUM_GET(N, K) [](CVylConfigure& s, CVylRegKey* k, Value& v) { (void)k; return s.Get##N(K v.number); }
#define T_NUM_SET(N, K) [](CVylConfigure& s, CVylRegKey* k, const Value& v) { (void)k; return s.Set##N(K v.number); }
// Text is copied out only on success, so a failed read leaves the caller's preset string in place.
#define T_TEXT_GET(N, K) [](CVylConfigure& s, CVylRegKey* k, Value& v) { (void)k; CString t; LONG r = s.Get##N(K t); if (r == 0) v.text = t.str(); return r; }
#define T_TEXT_SET(N, K) [](CVylConfigure& s, CVylRegKey* k, const Value& v) { (void)k; return s.Set##N(K CString(v.text)); }
#define T_NOKEY
// The comma belongs to the macro, so one accessor body yields both Get(value) and Get(k, value).
// It appears only after the macro arguments have been split, so it does not count as a separator
// there.
#define T_KEY k,

// Name, enumerator and accessor calls all come from the one token N, so they cannot drift apart
// within a row. The trailing comma lets rows follow one another inside the initializer list.
#define T_ROW_FLAG1(N) {#N, VylSettingId::N, T_FLAG_GET(N, T_NOKEY), T_FLAG_SET(N, T_NOKEY)},
#define T_ROW_FLAGNZ(N) T_ROW_FLAG1(N)
#define T_ROW_FLAGNZ_FIXED(N) T_ROW_FLAG1(N)
#define T_ROW_FLAG_RO(N) {#N, VylSettingId::N, T_FLAG_GET(N, T_NOKEY), nullptr},
#define T_ROW_NUMBER(N) {#N, VylSettingId::N, T_NUM_GET(N, T_NOKEY), T_NUM_SET(N, T_NOKEY)},
#define T_ROW_NUMBER_RO(N) {#N, VylSettingId::N, T_NUM_GET(N, T_NOKEY), nullptr},
#define T_ROW_NUMBER_GET(N) T_ROW_NUMBER_RO(N)
// With both pointers null, the tests read and write this row only as raw bytes in the store.
#define T_ROW_NUMBER_NOACC(N) {#N, VylSettingId::N, nullptr, nullptr},
#define T_ROW_TEXT(N) {#N, VylSettingId::N, T_TEXT_GET(N, T_NOKEY), T_TEXT_SET(N, T_NOKEY)},
#define T_ROW_TEXT_DEL(N) T_ROW_TEXT(N)
#define T_ROW_TEXT_RO(N) {#N, VylSettingId::N, T_TEXT_GET(N, T_NOKEY), nullptr},
#define T_ROW_TEXT_GET(N) T_ROW_TEXT_RO(N)
#define T_ROW_TEXT_SET(N) {#N, VylSettingId::N, nullptr, T_TEXT_SET(N, T_NOKEY)},
#define T_ROW_TEXT_NOACC(N) {#N, VylSettingId::N, nullptr, nullptr},
// Uses number rather than fields, matching what NewValue fills and Same compares for a block of
// four bytes.
#define T_ROW_DWBLOCK(N) {#N, VylSettingId::N, T_NUM_GET(N, T_NOKEY), T_NUM_SET(N, T_NOKEY)},
// The setter indexes fields without a check, so the row's size must give at least three entries:
// NewValue makes size / 4 of them, 3 for a block of 12 bytes.
#define T_ROW_DW3(N)                                                                                \
  {#N, VylSettingId::N,                                                                             \
   [](CVylConfigure& s, CVylRegKey*, Value& v) {                                                    \
     DWORD a = 0, b = 0, c = 0;                                                                     \
     LONG r = s.Get##N(a, b, c);                                                                    \
     if (r == 0) v.fields = {a, b, c};                                                              \
     return r;                                                                                      \
   },                                                                                               \
   [](CVylConfigure& s, CVylRegKey*, const Value& v) { return s.Set##N(v.fields[0], v.fields[1], v.fields[2]); }},
// Same pattern as the three-field row, with seven fields, so the block has to be at least 28 bytes
// long.
#define T_ROW_DW7(N)                                                                                          \
  {#N, VylSettingId::N,                                                                                       \
   [](CVylConfigure& s, CVylRegKey*, Value& v) {                                                              \
     DWORD a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;                                                   \
     LONG r = s.Get##N(a, b, c, d, e, f, g);                                                                  \
     if (r == 0) v.fields = {a, b, c, d, e, f, g};                                                            \
     return r;                                                                                                \
   },                                                                                                         \
   [](CVylConfigure& s, CVylRegKey*, const Value& v) {                                                        \
     return s.Set##N(v.fields[0], v.fields[1], v.fields[2], v.fields[3], v.fields[4], v.fields[5], v.fields[6]); \
   }},

#define T_DEVROW_FLAG1(N) {#N, VylSettingId::N, T_FLAG_GET(N, T_KEY), T_FLAG_SET(N, T_KEY)},
#define T_DEVROW_FLAG1_FIXED(N) T_DEVROW_FLAG1(N)
#define T_DEVROW_NUMBER(N) {#N, VylSettingId::N, T_NUM_GET(N, T_KEY), T_NUM_SET(N, T_KEY)},
#define T_DEVROW_TEXT(N) {#N, VylSettingId::N, T_TEXT_GET(N, T_KEY), T_TEXT_SET(N, T_KEY)},
#define T_DEVROW_TEXT_DEL(N) T_DEVROW_TEXT(N)
// The getter fills a BYTE, so number cannot be handed over directly. It is assigned only on
// success, which keeps the caller's preset after a failure.
#define T_DEVROW_BYTE(N)                                                                                \
  {#N, VylSettingId::N,                                                                                 \
   [](CVylConfigure& s, CVylRegKey* k, Value& v) {                                                      \
     BYTE b = 0;                                                                                        \
     LONG r = s.Get##N(k, b);                                                                           \
     if (r == 0) v.number = b;                                                                          \
     return r;                                                                                          \
   },                                                                                                   \
   [](CVylConfigure& s, CVylRegKey* k, const Value& v) { return s.Set##N(k, v.number); }},
// Device-key form of the multi-field row; five fields need a block of at least 20 bytes.
#define T_DEVROW_DW5(N)                                                                                  \
  {#N, VylSettingId::N,                                                                                  \
   [](CVylConfigure& s, CVylRegKey* k, Value& v) {                                                       \
     DWORD a = 0, b = 0, c = 0, d = 0, e = 0;                                                            \
     LONG r = s.Get##N(k, a, b, c, d, e);                                                                \
     if (r == 0) v.fields = {a, b, c, d, e};                                                             \
     return r;                                                                                           \
   },                                                                                                    \
   [](CVylConfigure& s, CVylRegKey* k, const Value& v) {                                                 \
     return s.Set##N(k, v.fields[0], v.fields[1], v.fields[2], v.fields[3], v.fields[4]);                \
   }},

// Only the name and the kind are used. The kind is pasted onto the prefix, so a row of kind
// FLAG_RO expands through T_ROW_FLAG_RO. A new kind in the settings tables needs a matching macro
// here or the file does not compile.
#define T_ROW(name, value, place, kind, def) T_ROW_##kind(name)
// Device rows take this separate prefix because their accessors expect the open device key as
// first argument.
#define T_DEVROW(name, value, place, kind, def) T_DEVROW_##kind(name)

// The order of the five lists fixes each row's index, which has to equal both its position in
// VylSettings() and its VylSettingId value. The first test checks this; the second relies on it.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      VYL_MACHINE_SETTINGS(T_ROW) VYL_APP_SETTINGS(T_ROW) VYL_DEVICE_SETTINGS(T_DEVROW) VYL_RECORD_SETTINGS(T_ROW)
          VYL_VCHIP_SETTINGS(T_ROW)};
  return rows;
}

// The backslashes separate registry path levels, so below Device this id names three nested keys,
// not one.
constexpr const char16_t* kDeviceId = u"PCI\\VEN_1131&DEV_7160\\0001";

// Where each place is, written out here as the layout says, independent of the store.
std::pair<HKEY, std::u16string> Where(VylPlace place) {
  const std::u16string product = kTestProductKey;
  switch (place) {
    case VylPlace::MachineRoot: return {HKEY_LOCAL_MACHINE, product};
    case VylPlace::MachineRes: return {HKEY_LOCAL_MACHINE, product + u"\\res"};
    case VylPlace::MachineMaker: return {HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc."};
    case VylPlace::MachineIepg: return {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG"};
    case VylPlace::MachineIExplore:
      return {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE"};
    case VylPlace::UserRoot: return {HKEY_CURRENT_USER, product};
    case VylPlace::UserUi: return {HKEY_CURRENT_USER, product + u"\\Ui"};
    case VylPlace::UserRecord: return {HKEY_CURRENT_USER, product + u"\\Record"};
    case VylPlace::UserTimeshift: return {HKEY_CURRENT_USER, product + u"\\Timeshift"};
    case VylPlace::UserVChip: return {HKEY_CURRENT_USER, product + u"\\VChip"};
    case VylPlace::UserDtvCC: return {HKEY_CURRENT_USER, product + u"\\DtvCC"};
    case VylPlace::UserRemote: return {HKEY_CURRENT_USER, product + u"\\Remote"};
    case VylPlace::UserIepg: return {HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG"};
    case VylPlace::UserSwiftel: return {HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Swiftel"};
    case VylPlace::Device: return {HKEY_CURRENT_USER, product + u"\\Device\\" + kDeviceId};
  }
  // Reached only for a value outside the listed places; the result is then a null hive with an
  // empty path.
  return {};
}

// The bytes a value has in the store.
std::pair<DWORD, std::vector<BYTE>> Encode(const VylSetting& row, const Value& value) {
  std::vector<BYTE> bytes;
  // Appends four bytes, lowest first: 0x1005 becomes 05 10 00 00.
  auto put = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  switch (row.type) {
    // A flag takes a single byte, and any non-zero number is stored as 1.
    case VylValueType::Flag: return {REG_BINARY, {static_cast<BYTE>(value.number != 0)}};
    case VylValueType::Byte: return {REG_BINARY, {static_cast<BYTE>(value.number)}};
    case VylValueType::Number: put(value.number); return {REG_DWORD, bytes};
    case VylValueType::Block:
      // Empty fields mark a four-byte block whose value sits in number; otherwise the fields are
      // written one after another, so three fields give 12 bytes.
      if (value.fields.empty()) put(value.number);
      for (DWORD field : value.fields) put(field);
      return {REG_BINARY, bytes};
    case VylValueType::Text:
      for (char16_t unit : value.text) {
        bytes.push_back(static_cast<BYTE>(unit));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
      }
      // The two-byte terminator is part of the stored data, so even an empty text occupies two
      // bytes.
      bytes.insert(bytes.end(), {0, 0});
      return {REG_SZ, bytes};
  }
  return {};
}

// The value each row gets in this test. Chosen so that the next start keeps it: the system
// language stays the same and the aspect-ratio mode stays within 0 to 3.
Value NewValue(const VylSetting& row, size_t index) {
  Value value;
  const std::string accessor = row.accessor;
  switch (row.type) {
    // Picks the opposite of the default: a default of 1 gives 0, while a default of 0 or no
    // default gives 1. Writing the default again would not show that the setter had any effect.
    case VylValueType::Flag: value.number = row.defaultKind != VylDefault::None && row.defaultNumber == 1 ? 0 : 1; break;
    // Stays within 0xA0 to 0xAF so that it fits one byte: index 18 gives 0xA2.
    case VylValueType::Byte: value.number = 0xA0 + static_cast<DWORD>(index % 16); break;
    // Adding the index gives each number row its own value, so a setter that writes to another
    // row's place shows up.
    case VylValueType::Number: value.number = 0x1000 + static_cast<DWORD>(index); break;
    // The accessor name makes each text distinct, and the accented letter takes the value beyond
    // ASCII on its way through the store.
    case VylValueType::Text: value.text = u"Wert \u00e9 " + Utf8ToUtf16(accessor); break;
    case VylValueType::Block:
      if (row.size == 4) value.number = 0xC0DE0000u + static_cast<DWORD>(index);
      // Fields differ from each other as well as from other rows, so swapped fields are noticed.
      // With index 5 the first two are 0x01020305 and 0x02040605.
      for (DWORD i = 0; row.size > 4 && i < row.size / 4; ++i) value.fields.push_back(0x01020300u * (i + 1) + static_cast<DWORD>(index));
      break;
  }
  // These overrides come after the switch so that they replace the generic number chosen there.
  if (accessor == "AspectRatioMode") value.number = 1;
  if (accessor == "SysDefUILanguage") value.number = 0x0C07;  // LANG=de_AT
  if (accessor == "CurrentLanguage") value.number = 0x0410;
  return value;
}

// Rows the start-up pass rewrites at every start: their new value cannot survive a restart.
bool RewrittenAtStart(VylSettingId id) {
  return id == VylSettingId::IepgNoticeApPath || id == VylSettingId::IepgClassName ||
         id == VylSettingId::IepgMessageIdRecord || id == VylSettingId::IepgMessageIdWatch;
}

std::string Show(const VylSetting& row, const Value& v) {
  switch (row.type) {
    case VylValueType::Text: return "\"" + Utf16ToUtf8(v.text) + "\"";
    case VylValueType::Block:
      // Larger blocks print their fields in decimal; a four-byte block has none and falls through
      // to print its number.
      if (!v.fields.empty()) {
        std::string out;
        for (DWORD f : v.fields) out += std::to_string(f) + " ";
        return out;
      }
      [[fallthrough]];
    default: return std::to_string(v.number);
  }
}

bool Same(const VylSetting& row, const Value& a, const Value& b) {
  if (row.type == VylValueType::Text) return a.text == b.text;
  // Larger blocks keep their value in fields and leave number at 0, so comparing number would call
  // any two of them equal.
  if (row.type == VylValueType::Block && row.size > 4) return a.fields == b.fields;
  return a.number == b.number;
}

class ConfigureSettingsTest : public ConfigureTest {
 protected:
  // What a row holds after a first start in this fixture; nullopt when nothing is written.
  std::optional<Value> DefaultOf(const VylSetting& row, const CVylConfigure& store) {
    Value value;
    switch (row.defaultKind) {
      case VylDefault::None: return std::nullopt;
      case VylDefault::Number:
      // A row seeded from the machine is expected to hold the same table number as a plain numeric
      // default.
      case VylDefault::SeedFromMachine: value.number = row.defaultNumber; return value;
      case VylDefault::Text: value.text = row.defaultText; return value;
      case VylDefault::UserFolder: value.text = Utf8ToUtf16(home_ + "/.local/share/Corvexa TV Player"); return value;
      case VylDefault::VideosFolder: value.text = Utf8ToUtf16(home_ + "/Videos"); return value;
      case VylDefault::PicturesFolder: value.text = Utf8ToUtf16(home_ + "/Pictures"); return value;
      // The two language settings differ on purpose: SysDefUILanguage expects 0x0C07 and any other
      // row of this kind 0x0407, so mixing them up fails.
      case VylDefault::Language: value.number = std::string(row.accessor) == "SysDefUILanguage" ? 0x0C07 : 0x0407; return value;
      case VylDefault::ModulePath: value.text = store.GetModulePath().str(); return value;
      case VylDefault::ProcessorProbe: value.number = ExpectedTimeshiftQuality(); return value;
    }
    return std::nullopt;
  }
};

}  // namespace

TEST_F(ConfigureSettingsTest, EveryRowHasItsNamedAccessors) {
  // A fatal check, because the loop below indexes VylSettings() by the length of Rows().
  ASSERT_EQ(Rows().size(), VylSettings().size());
  for (size_t i = 0; i < Rows().size(); ++i) {
    EXPECT_EQ(std::string(Rows()[i].accessor), VylSettings()[i].accessor);
    EXPECT_EQ(static_cast<size_t>(Rows()[i].id), i);
  }
}

// Runs three passes over the same index: defaults in the first store, new values through setters
// or raw writes, then a read-back in a forked child. The expected vector carries the values from
// the second pass to the third, and the child gets its copy through fork.
TEST_F(ConfigureSettingsTest, EveryRowKeepsItsDefaultAndThenItsNewValueInANewProcess) {
  auto store = Started();
  CVylRegKey* device = store->CreateDeviceKey(kDeviceId);
  ASSERT_NE(device, nullptr);
  // Only the handle is closed; the key itself stays, ready for the setters of the rows placed
  // there.
  RegCloseKey(Create(HKEY_CURRENT_USER, UserPath(u"Remote")));  // setters never create it

  // Defaults after the first start.
  std::vector<Value> expected(Rows().size());
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& test = Rows()[i];
    const VylSetting& row = VylSettings()[i];
    SCOPED_TRACE(row.accessor);
    // The overscan default is what its getter reports, never written.
    const std::optional<Value> def =
        test.id == VylSettingId::DefOverscan ? std::nullopt : DefaultOf(row, *store);
    const auto [hive, path] = Where(row.place);
    if (test.get) {
      Value got;
      // Recognisable presets, so that a getter which fails can be shown to have left its output
      // argument alone.
      got.number = 0xDEAD;
      got.text = u"preset";
      const LONG status = test.get(*store, device, got);
      // Tested before the default, because such a getter must report the table's number whatever
      // is or is not stored.
      if (row.fixedGetter) {
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(got.number, row.defaultNumber);
      } else if (def) {
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_TRUE(Same(row, got, *def)) << Show(row, got) << " != " << Show(row, *def);
      } else {
        // A row without a default must report an error rather than success with an invented value.
        EXPECT_NE(status, ERROR_SUCCESS);
        EXPECT_EQ(got.number, 0xDEADu);
        EXPECT_EQ(got.text, u"preset");
      }
    } else {
      // Without a getter the default can be seen only as raw bytes, so the expected value is
      // encoded and compared in that form.
      const Raw raw = ReadRaw(hive, path, row.valueName);
      if (def) {
        EXPECT_EQ(raw.bytes, Encode(row, *def).second);
      } else {
        EXPECT_NE(raw.status, ERROR_SUCCESS);
      }
    }
  }

  // New values, through the setter where there is one, else written as the installer would.
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& test = Rows()[i];
    const VylSetting& row = VylSettings()[i];
    SCOPED_TRACE(row.accessor);
    expected[i] = NewValue(row, i);
    if (RewrittenAtStart(test.id)) {
      // DefaultOf is dereferenced unchecked, so each row named in RewrittenAtStart must have a
      // default. The row still takes part in the child's pass, which expects this value.
      expected[i] = *DefaultOf(row, *store);
      continue;
    }
    const auto [hive, path] = Where(row.place);
    if (test.set) {
      EXPECT_EQ(test.set(*store, device, expected[i]), ERROR_SUCCESS);
    } else {
      // The raw write uses the row's own registry type, so that the next start finds the value in
      // the form a setter would leave.
      const auto [type, bytes] = Encode(row, expected[i]);
      PutRaw(hive, path, row.valueName, type, bytes);
    }
    // The stored bytes are the value's kind, whatever the getter reports.
    const Raw raw = ReadRaw(hive, path, row.valueName);
    EXPECT_EQ(raw.type, Encode(row, expected[i]).first);
    EXPECT_EQ(raw.bytes, Encode(row, expected[i]).second);
  }
  // The order matters: the device key is closed while its store still exists, then the store goes,
  // then the registry's own stores. All of it happens before fork, so the child has to open
  // everything anew instead of inheriting open objects.
  store->CloseDeviceKey(device);
  store.reset();
  RegistryCloseStores();

  // Text still buffered at fork would be copied into the child and printed a second time when the
  // child flushes.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child counts failures and prints them to stderr instead of using test assertions, since
  // results recorded in its copy of the framework would not reach the parent. Only the exit status
  // does.
  if (child == 0) {
    int failures = 0;
    CVylConfigure again;
    // Codes 100 and 101 lie above the cap of 99 used for the failure count, so a failed start or a
    // missing device key can be told apart from failed rows.
    if (!again.Init()) _exit(100);
    CVylRegKey* key = again.OpenDeviceKey(kDeviceId);
    if (!key) _exit(101);
    for (size_t i = 0; i < Rows().size(); ++i) {
      const Row& test = Rows()[i];
      const VylSetting& row = VylSettings()[i];
      const auto [hive, path] = Where(row.place);
      // A fixed getter says nothing about what is stored, so these rows, like those without a
      // getter, are compared as raw bytes.
      if (!test.get || row.fixedGetter) {
        const Raw raw = ReadRaw(hive, path, row.valueName);
        if (raw.bytes != Encode(row, expected[i]).second) {
          std::fprintf(stderr, "%s: stored bytes differ\n", row.accessor);
          ++failures;
        }
        // The stored value has changed by now, yet the getter must still report the table's
        // number.
        if (row.fixedGetter) {
          Value got;
          if (test.get(again, key, got) != ERROR_SUCCESS || got.number != row.defaultNumber) {
            std::fprintf(stderr, "%s: fixed report changed\n", row.accessor);
            ++failures;
          }
        }
        continue;
      }
      Value got;
      const LONG status = test.get(again, key, got);
      if (status != ERROR_SUCCESS || !Same(row, got, expected[i])) {
        std::fprintf(stderr, "%s: status %d, got %s, want %s\n", row.accessor, static_cast<int>(status),
                     Show(row, got).c_str(), Show(row, expected[i]).c_str());
        ++failures;
      }
    }
    again.CloseDeviceKey(key);
    // _exit does not flush stdio buffers, so this has to be done by hand.
    std::fflush(nullptr);
    // An exit status keeps only eight bits, so 256 failures would read as 0, a pass. The cap
    // prevents that: 120 failures are reported as 99.
    _exit(failures > 99 ? 99 : failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit; a child killed by a signal fails here
  // instead.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "rows that failed in the second process are listed above";
}
