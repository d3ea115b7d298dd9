#include "platform/win32/registry.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/text.h"
#include "platform/win32/utf.h"

struct HKEY__ {
  int hive;
  int64_t id;
  uint64_t generation;
  REGSAM access;
};

namespace {

constexpr int64_t kRootId = 1;
constexpr size_t kMaxDepth = 512;
constexpr int kBusyTimeoutMs = 10000;
constexpr uint64_t kAnyGeneration = UINT64_MAX;
constexpr int kApplicationId = 0x43525847;  // marks a file as one of our hive stores
constexpr int kHiveCount = 3;

// ---------------------------------------------------------------------------------------------
// Names: stored as UTF-16LE bytes exactly as given, compared through a folded copy.

// Simple upper-casing per UTF-16 unit, as Windows compares registry names. The
// folded names are stored, so the mapping must not depend on the process locale.
char16_t Upcase(char16_t c) { return towupper16(c); }

// Upper-cased UTF-16BE: big-endian so that byte order (ORDER BY on a BLOB) is code-unit order.
std::string FoldName(std::u16string_view name) {
  std::string out;
  out.reserve(name.size() * 2);
  for (char16_t c : name) {
    const char16_t u = Upcase(c);
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

std::string NameBytes(std::u16string_view name) {
  std::string out;
  out.reserve(name.size() * 2);
  for (char16_t c : name) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::u16string NameFromBytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

std::u16string_view ValueName(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// Splits a subkey path at backslashes. A null path means the key itself (no parts).
LONG SplitPath(LPCWSTR path, std::vector<std::u16string_view>& parts) {
  parts.clear();
  if (!path) return ERROR_SUCCESS;
  const std::u16string_view text(path);
  if (text.empty()) return ERROR_INVALID_PARAMETER;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\\', start);
    const std::u16string_view part = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (part.empty() || part.size() > kRegMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    parts.push_back(part);
    if (parts.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

int64_t FileTimeNow() {
  // 100-ns intervals since 1601-01-01, Windows' FILETIME.
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since1970.count() / 100 + 116444736000000000LL;
}

void Log(const std::string& line) { std::fprintf(stderr, "registry: %s\n", line.c_str()); }

// ---------------------------------------------------------------------------------------------
// SQLite access.

struct DbFailure {
  int rc;
};

bool IsDamage(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

// A failure that means the file or its folder may not be written here.
bool IsWriteRefused(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
         primary == SQLITE_AUTH;
}

class Query {
 public:
  explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int64_t value) {
    Check(sqlite3_bind_int64(statement_, ++bound_, value));
    return *this;
  }
  Query& Bind(const void* data, size_t size) {
    static const char empty = 0;  // a null pointer would bind NULL, not an empty blob
    Check(sqlite3_bind_blob64(statement_, ++bound_, size ? data : &empty, size, SQLITE_TRANSIENT));
    return *this;
  }
  Query& Bind(const std::string& bytes) { return Bind(bytes.data(), bytes.size()); }

  bool Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbFailure{rc};
  }
  int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
  }

 private:
  static void Check(int rc) {
    if (rc != SQLITE_OK) throw DbFailure{rc};
  }
  sqlite3_stmt* statement_;
  int bound_ = 0;
};

struct EnumCursor {
  int64_t key = 0;
  uint64_t generation = 0;
  std::pair<uint64_t, int64_t> stamp;
  DWORD index = 0;
  int64_t seq = 0;   // values: the sequence number at `index`
  std::string fold;  // subkeys: the folded name at `index`
};

struct Hive {
  const char* file;
  std::mutex mutex;
  sqlite3* db = nullptr;
  std::string path;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t generation = 0;  // changes whenever the file behind the hive is another one
  // Opened for reading only: the file may be read but not written (another user's, a read-only
  // mount) or the process only shows the store. Writes then fail with ERROR_ACCESS_DENIED.
  bool readOnly = false;
  bool standIn = false;  // no file yet: an empty store in memory stands in for it
  uint64_t localWrites = 0;  // write transactions committed through this connection
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  // Where each handle's last enumeration stood, so the next index continues from there.
  std::unordered_map<const HKEY__*, EnumCursor> valueCursors;
  std::unordered_map<const HKEY__*, EnumCursor> keyCursors;

  sqlite3_stmt* Prepare(const char* sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) throw DbFailure{rc};
    statements.emplace(sql, statement);
    return statement;
  }

  // One-statement commands kept prepared: parsing BEGIN and COMMIT on every call costs more
  // than the lookup itself.
  void Command(const char* sql) {
    Query q(Prepare(sql));
    q.Step();
  }

  void Exec(const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DbFailure{rc};
  }

  void Close() {
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
    statements.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    readOnly = false;
    standIn = false;
    valueCursors.clear();
    keyCursors.clear();
  }

  // After fork the child must not touch the parent's connection: drop it without closing (closing
  // could disturb the parent's locks). Kept reachable so leak checkers do not flag it.
  void Abandon() {
    statements.clear();
    valueCursors.clear();
    keyCursors.clear();
    if (db) abandoned = db;
    db = nullptr;
  }
  sqlite3* abandoned = nullptr;

  int64_t Pragma(const char* sql) {
    Query q(Prepare(sql));
    return q.Step() ? q.Int(0) : 0;
  }
  bool Empty() { return Pragma("PRAGMA application_id") == 0 && Pragma("SELECT count(*) FROM sqlite_master") == 0; }
  bool Ours() { return Empty() || Pragma("PRAGMA application_id") == kApplicationId; }

  LONG Ensure(bool checkFile);
  LONG Open(const std::string& wanted);
  int Connect(const std::string& wanted, std::string& why);
  int ConnectReadOnly(const std::string& wanted, std::string& why);
  void CreateTables(const char* schema);
  // What a cursor must match to be used: the file, and no commit here or elsewhere since.
  std::pair<uint64_t, int64_t> ChangeStamp() { return {localWrites, Pragma("PRAGMA data_version")}; }
  bool SetAside(const std::string& why);
  // `opening`: found while opening the file now at `path`; otherwise found in the open connection.
  LONG Damaged(const std::string& why, bool opening);
  void Identify();
};

std::string HivePath(const Hive& hive) { return RegistryStoreFolder() + "/" + hive.file; }

bool MakeFolders(const std::string& folder) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The configuration folder and the stores in it hold what is the user's alone (the parental
// password among it): whatever let the group or others in (a folder the user made before the
// first start, a file made under a loose umask) loses it. Only what is ours and no link; the
// owner's own bits stay, so a store made read-only stays so.
void KeepToOwner(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) return;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
  if (::chmod(path.c_str(), st.st_mode & 07700) != 0)
    Log("cannot close " + path + " to other users: " + std::strerror(errno));
}

void KeepStoreToOwner(const std::string& store) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) KeepToOwner(store + suffix);
}

void Hive::Identify() {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if (!identified || st.st_dev != device || st.st_ino != inode) ++generation;
  identified = true;
  device = st.st_dev;
  inode = st.st_ino;
}

// The tables of a store; `table` is "TABLE", or "TEMP TABLE" to stand in for the tables of an
// empty file that may not be written.
void Hive::CreateTables(const char* table) {
  const std::string t = table;
  const std::string schema =
      "CREATE " + t + " keys("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
      "  parent INTEGER NOT NULL,"
      "  name BLOB NOT NULL,"   // UTF-16LE as created
      "  fold BLOB NOT NULL,"   // upper-cased UTF-16BE
      "  written INTEGER NOT NULL,"  // FILETIME of the last change
      "  UNIQUE(parent, fold));"
      "CREATE " + t + " vals("
      "  seq INTEGER PRIMARY KEY,"  // first-set order is the enumeration order
      "  key INTEGER NOT NULL,"
      "  name BLOB NOT NULL,"
      "  fold BLOB NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL,"
      "  UNIQUE(key, fold));"
      "CREATE INDEX " + std::string(t == "TABLE" ? "" : "temp.") + "vals_order ON vals(key, seq);"
      "INSERT INTO keys(id, parent, name, fold, written) VALUES(1, 0, x'', x'', 0);";
  Exec(schema.c_str());
}

// Opens the connection, checks the file and makes the tables. Returns an SQLite code; a damaged
// or foreign file gives SQLITE_CORRUPT or SQLITE_NOTADB with the reason in `why`, a file that
// may not be written SQLITE_READONLY.
int Hive::Connect(const std::string& wanted, std::string& why) {
  path = wanted;
  int rc = sqlite3_open_v2(wanted.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return rc;
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(db, "main") == 1) {  // SQLite fell back to reading: the file is protected
    why = "the file may not be written";
    return SQLITE_READONLY;
  }
  try {
    // Look before changing anything, so a file that is not ours is set aside exactly as found.
    if (!Ours()) {
      why = "not a registry store";
      return SQLITE_NOTADB;
    }
    // Switching to WAL needs a moment alone with the file; another process may be doing the same.
    for (int attempt = 0;; ++attempt) {
      rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (rc != SQLITE_OK) throw DbFailure{rc};
    Exec("PRAGMA synchronous=NORMAL");
    Exec("BEGIN IMMEDIATE");
    try {
      if (Empty()) {  // checked again inside the write lock: another process may have made it
        CreateTables("TABLE");
        Exec("PRAGMA user_version=1; PRAGMA application_id=1129470023;");
        static_assert(kApplicationId == 1129470023);
      }
      Exec("COMMIT");
    } catch (const DbFailure&) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    Query check(Prepare("PRAGMA quick_check(1)"));
    if (check.Step()) {
      const std::string verdict = check.Bytes(0);
      if (verdict != "ok") {
        why = "integrity check: " + verdict;
        return SQLITE_CORRUPT;
      }
    }
  } catch (const DbFailure& failure) {
    why = sqlite3_errmsg(db);
    return failure.rc;
  }
  return SQLITE_OK;
}

// A file URI for SQLite: the characters that would end or change the path escaped.
std::string FileUri(const std::string& path, bool immutable) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + (immutable ? "?immutable=1" : "");
}

// Opens the store for reading only and changes nothing on disk: no folder, no file, no journal
// mode. A missing file reads as an empty store.
int Hive::ConnectReadOnly(const std::string& wanted, std::string& why) {
  path = wanted;
  readOnly = true;
  struct stat st {};
  standIn = ::stat(wanted.c_str(), &st) != 0 && errno == ENOENT;
  // Without write access to the folder SQLite cannot make the shared-memory file that WAL reading
  // needs; nobody writes the file then (a writer would have made it), so it is read as it stands.
  for (const bool immutable : {false, true}) {
    const std::string name = standIn ? std::string(":memory:") : FileUri(wanted, immutable);
    const int flags = (standIn ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      return rc;
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
      if (!Ours()) {
        why = "not a registry store";
        return SQLITE_NOTADB;
      }
      if (Empty()) {
        CreateTables(standIn ? "TABLE" : "TEMP TABLE");
        return SQLITE_OK;
      }
      Query check(Prepare("PRAGMA quick_check(1)"));
      if (check.Step() && check.Bytes(0) != "ok") {
        why = "integrity check: " + check.Bytes(0);
        return SQLITE_CORRUPT;
      }
      return SQLITE_OK;
    } catch (const DbFailure& failure) {
      why = sqlite3_errmsg(db);
      if (!IsWriteRefused(failure.rc) || immutable || standIn) return failure.rc;
      for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
      statements.clear();
      sqlite3_close_v2(db);
      db = nullptr;
    }
  }
  return SQLITE_CANTOPEN;
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves the damaged file (and its WAL companions, which belong to it) aside; never deletes.
bool Hive::SetAside(const std::string& why) {
  std::string target = path + ".damaged-" + TimeStamp();
  struct stat st {};
  for (int n = 2; ::stat(target.c_str(), &st) == 0; ++n) target = path + ".damaged-" + TimeStamp() + "-" + std::to_string(n);
  if (::rename(path.c_str(), target.c_str()) != 0 && errno != ENOENT) {
    Log(std::string("the store ") + path + " is damaged (" + why + ") and could not be moved aside: " +
        std::strerror(errno));
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) ::rename((path + suffix).c_str(), (target + suffix).c_str());
  Log(std::string("the store ") + path + " is damaged (" + why + "); moved it to " + target +
      " and started a fresh store");
  return true;
}

LONG Hive::Damaged(const std::string& why, bool opening) {
  const std::string wanted = path;
  if (readOnly) {  // only shown here: reported, left where it is for its owner
    Log("the store " + wanted + " is damaged (" + why + "); left as it is (opened for reading only)");
    Close();
    return ERROR_BADDB;
  }
  struct stat st {};
  const bool replaced = !opening && identified && ::stat(wanted.c_str(), &st) == 0 && (st.st_dev != device || st.st_ino != inode);
  Close();
  // Another process has already set our file aside: the file there now is a fresh one.
  if (!replaced && !SetAside(why)) return ERROR_BADDB;
  std::string why2;
  if (Connect(wanted, why2) != SQLITE_OK) {
    Log("cannot start a fresh store " + wanted + ": " + why2);
    Close();
    return ERROR_BADDB;
  }
  Identify();
  return ERROR_BADDB;
}

std::atomic<bool> g_processReadsOnly{false};

LONG Hive::Open(const std::string& wanted) {
  std::string why;
  int rc = SQLITE_READONLY;
  if (!g_processReadsOnly) {
    const size_t slash = wanted.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(wanted.substr(0, slash))) {
      why = "cannot create the configuration folder " + wanted.substr(0, slash) + ": " + std::strerror(errno);
    } else {
      if (slash != std::string::npos && slash > 0) KeepToOwner(wanted.substr(0, slash));
      // Before the connection too: the files it opens or makes (the log beside the store) take
      // the store's mode.
      KeepStoreToOwner(wanted);
      rc = Connect(wanted, why);
      if (rc == SQLITE_OK) {
        KeepStoreToOwner(wanted);
        Identify();
        return ERROR_SUCCESS;
      }
      if (IsDamage(rc)) return Damaged(why, true);
      Close();
    }
  }
  if (g_processReadsOnly || IsWriteRefused(rc)) {
    std::string readWhy;
    const int readRc = ConnectReadOnly(wanted, readWhy);
    if (readRc == SQLITE_OK) {
      if (!g_processReadsOnly) Log("the store " + wanted + " may not be written (" + why + "); opened for reading only");
      Identify();
      return ERROR_SUCCESS;
    }
    if (IsDamage(readRc)) return Damaged(readWhy, true);
    why = readWhy;
  }
  Log("cannot open the store " + wanted + ": " + why);
  Close();
  return ERROR_CANTOPEN;
}

// Called before every operation: follows a changed configuration folder and, when `checkFile`, a
// file that another process has moved aside or replaced. Writes and key opens always check, so
// nothing is written into a file that was set aside; plain reads skip the (costly) stat.
LONG Hive::Ensure(bool checkFile) {
  const std::string wanted = HivePath(*this);
  if (db && wanted == path && !checkFile) return ERROR_SUCCESS;
  struct stat st {};
  const bool exists = ::stat(wanted.c_str(), &st) == 0;
  if (db && wanted == path && (standIn ? !exists : exists && st.st_dev == device && st.st_ino == inode))
    return ERROR_SUCCESS;
  Close();
  return Open(wanted);
}

std::mutex g_handlesMutex;

Hive* Hives() {
  static Hive* hives = [] {
    static Hive storage[kHiveCount];
    storage[0].file = "HKCR.db";
    storage[1].file = "HKCU.db";
    storage[2].file = "HKLM.db";
    pthread_atfork(
        [] {
          for (int i = 0; i < kHiveCount; ++i) storage[i].mutex.lock();
          g_handlesMutex.lock();
        },
        [] {
          g_handlesMutex.unlock();
          for (int i = kHiveCount - 1; i >= 0; --i) storage[i].mutex.unlock();
        },
        [] {
          g_handlesMutex.unlock();
          for (int i = kHiveCount - 1; i >= 0; --i) {
            storage[i].Abandon();
            storage[i].mutex.unlock();
          }
        });
    return storage;
  }();
  return hives;
}

std::unordered_set<HKEY__*>& Handles() {
  static auto* handles = new std::unordered_set<HKEY__*>();
  return *handles;
}

int PredefinedHive(HKEY key) {
  const intptr_t value = reinterpret_cast<intptr_t>(key);
  if (value == reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT)) return 0;
  if (value == reinterpret_cast<intptr_t>(HKEY_CURRENT_USER)) return 1;
  if (value == reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE)) return 2;
  return -1;
}

LONG Resolve(HKEY key, HKEY__& out) {
  const int hive = PredefinedHive(key);
  if (hive >= 0) {
    out = HKEY__{hive, kRootId, kAnyGeneration, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  Hives();
  std::lock_guard lock(g_handlesMutex);
  if (!key || !Handles().count(key)) return ERROR_INVALID_HANDLE;
  out = *key;
  return ERROR_SUCCESS;
}

HKEY NewHandle(int hive, int64_t id, uint64_t generation, REGSAM access) {
  HKEY key = new HKEY__{hive, id, generation, access};
  std::lock_guard lock(g_handlesMutex);
  Handles().insert(key);
  return key;
}

// ---------------------------------------------------------------------------------------------
// Operations inside one transaction.

struct Context {
  Hive& hive;
  HKEY__ key;
  HKEY handle;  // as the caller gave it: enumeration cursors belong to it
};

bool KeyExists(Hive& hive, int64_t id) {
  Query q(hive.Prepare("SELECT 1 FROM keys WHERE id=?1"));
  q.Bind(id);
  return q.Step();
}

int64_t FindChild(Hive& hive, int64_t parent, std::u16string_view name) {
  Query q(hive.Prepare("SELECT id FROM keys WHERE parent=?1 AND fold=?2"));
  q.Bind(parent).Bind(FoldName(name));
  return q.Step() ? q.Int(0) : 0;
}

int64_t FindPath(Hive& hive, int64_t id, const std::vector<std::u16string_view>& parts) {
  for (const auto& part : parts) {
    id = FindChild(hive, id, part);
    if (!id) return 0;
  }
  return id;
}

void Touch(Hive& hive, int64_t id) {
  Query q(hive.Prepare("UPDATE keys SET written=?2 WHERE id=?1"));
  q.Bind(id).Bind(FileTimeNow());
  q.Step();
}

struct StoredValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::string data;
};

bool FindValue(Hive& hive, int64_t key, std::u16string_view name, StoredValue& out) {
  Query q(hive.Prepare("SELECT type, data FROM vals WHERE key=?1 AND fold=?2"));
  q.Bind(key).Bind(FoldName(name));
  if (!q.Step()) return false;
  out.type = static_cast<DWORD>(q.Int(0));
  out.data = q.Bytes(1);
  return true;
}

// Deletes the values and subkeys below `id`; the key itself too when `self`.
void DeleteSubtree(Hive& hive, int64_t id, bool self) {
  {
    Query q(hive.Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
        "DELETE FROM vals WHERE key IN (SELECT id FROM sub)"));
    q.Bind(id);
    q.Step();
  }
  {
    Query q(hive.Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 "
        "UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
        "DELETE FROM keys WHERE id IN (SELECT id FROM sub)"));
    q.Bind(id);
    q.Step();
  }
  if (self) {
    Query q(hive.Prepare("DELETE FROM keys WHERE id=?1"));
    q.Bind(id);
    q.Step();
  }
}

// Read: a read transaction. Open: the same, after checking that the file is still the one at the
// store's path. Write: that check and a write transaction; refused on a store opened for reading
// only. CreateOrOpen: a write, or on such a store a read whose body must not write.
enum class Access { Read, Open, Write, CreateOrOpen };

// Runs `body` on the key behind `handle` in one transaction; a failed write leaves no trace.

template <class Body>
LONG Run(HKEY handle, REGSAM needed, Access access, Body&& body) {
  HKEY__ key {};
  LONG result = Resolve(handle, key);
  if (result != ERROR_SUCCESS) return result;
  if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
  Hive& hive = Hives()[key.hive];
  std::lock_guard lock(hive.mutex);
  result = hive.Ensure(access != Access::Read);
  if (result != ERROR_SUCCESS) return result;
  if (key.generation != kAnyGeneration && key.generation != hive.generation) return ERROR_KEY_DELETED;
  if (access == Access::Write && hive.readOnly) return ERROR_ACCESS_DENIED;
  const bool write = access == Access::Write || (access == Access::CreateOrOpen && !hive.readOnly);
  bool open = false;
  try {
    hive.Command(write ? "BEGIN IMMEDIATE" : "BEGIN");
    open = true;
    if (key.id != kRootId && !KeyExists(hive, key.id)) {
      result = ERROR_KEY_DELETED;
    } else {
      Context context{hive, key, handle};
      result = body(context);
    }
    if (write && result != ERROR_SUCCESS) {
      open = false;
      hive.Command("ROLLBACK");
    } else {
      hive.Command("COMMIT");
      open = false;
      if (write) ++hive.localWrites;
    }
    return result;
  } catch (const DbFailure& failure) {
    const std::string why = sqlite3_errmsg(hive.db);
    if (open) sqlite3_exec(hive.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsDamage(failure.rc)) return hive.Damaged(why, false);
    Log(std::string(write ? "write" : "read") + " failed in " + hive.path + ": " + why);
    return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// The handle's cursor when it stands at `index` or just before it and nothing has changed since
// it was left there; otherwise null and the row is found by counting from the start. Walking
// the indexes in order, as every caller does, so costs one index step per row instead of a
// count from the start each time.
EnumCursor* FindCursor(std::unordered_map<const HKEY__*, EnumCursor>& cursors, Context& c, DWORD index) {
  auto it = cursors.find(c.handle);
  if (it == cursors.end()) return nullptr;
  EnumCursor& cursor = it->second;
  if (cursor.key != c.key.id || cursor.generation != c.hive.generation || cursor.stamp != c.hive.ChangeStamp() ||
      (index != cursor.index && index != cursor.index + 1))
    return nullptr;
  return &cursor;
}

EnumCursor& KeepCursor(std::unordered_map<const HKEY__*, EnumCursor>& cursors, Context& c, DWORD index) {
  EnumCursor& cursor = cursors[c.handle];
  cursor.key = c.key.id;
  cursor.generation = c.hive.generation;
  cursor.stamp = c.hive.ChangeStamp();
  cursor.index = index;
  return cursor;
}

// Size rules shared by the query calls: a null buffer asks the size; a small one gets it back
// with ERROR_MORE_DATA.
LONG CopyData(const std::string& data, LPBYTE out, LPDWORD size) {
  if (!size) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (out) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(out, data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD chars) {
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = u'\0';
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// On Windows HKEY_LOCAL_MACHINE\Software\Classes is where HKEY_CLASSES_ROOT lives,
// so a path from the machine hive through it reaches the classes hive. `minimum` is the number of
// parts the path needs before it is redirected.
void RedirectClasses(HKEY& parent, std::vector<std::u16string_view>& parts, size_t minimum) {
  if (PredefinedHive(parent) != 2 || parts.size() < minimum || parts.size() < 2) return;
  if (FoldName(parts[0]) != FoldName(u"SOFTWARE") || FoldName(parts[1]) != FoldName(u"CLASSES")) return;
  parent = HKEY_CLASSES_ROOT;
  parts.erase(parts.begin(), parts.begin() + 2);
}

LONG OpenOrCreate(HKEY parent, LPCWSTR subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string_view> parts;
  LONG status = SplitPath(subKey, parts);
  if (status != ERROR_SUCCESS) return status;
  RedirectClasses(parent, parts, 2);
  int64_t found = 0;
  uint64_t generation = 0;
  int hive = 0;
  bool created = false;
  status = Run(parent, 0, create ? Access::CreateOrOpen : Access::Open, [&](Context& c) -> LONG {
    int64_t id = c.key.id;
    for (const auto& part : parts) {
      int64_t child = FindChild(c.hive, id, part);
      if (!child) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        if (!(c.key.access & KEY_CREATE_SUB_KEY) || c.hive.readOnly) return ERROR_ACCESS_DENIED;
        Query q(c.hive.Prepare("INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)"));
        q.Bind(id).Bind(NameBytes(part)).Bind(FoldName(part)).Bind(FileTimeNow());
        q.Step();
        child = sqlite3_last_insert_rowid(c.hive.db);
        created = true;
      } else {
        created = false;
      }
      id = child;
    }
    found = id;
    generation = c.hive.generation;
    hive = c.key.hive;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  *result = NewHandle(hive, found, generation, access);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const std::string name = Utf16ToUtf8(text.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += Utf8ToUtf16(value);
      i = close + 1;
    } else {
      out.append(text.substr(open, close - open));  // unknown: kept, the closing % may open the next
      i = close;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string RegistryStoreFolder() {
  if (const char* home = std::getenv("CORVEXA_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/corvexa";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/corvexa";
}

void RegistryReadOnly() {
  Hive* hives = Hives();
  for (int i = 0; i < kHiveCount; ++i) {
    std::lock_guard lock(hives[i].mutex);
    hives[i].Close();
  }
  g_processReadsOnly = true;
}

std::string RegistryHiveFile(HKEY hive) {
  const int index = PredefinedHive(hive);
  return index < 0 ? std::string() : HivePath(Hives()[index]);
}

void RegistryCloseStores() {
  Hive* hives = Hives();
  for (int i = 0; i < kHiveCount; ++i) {
    std::lock_guard lock(hives[i].mutex);
    hives[i].Close();
  }
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR /*lpClass*/, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  if (Reserved != 0 || dwOptions != REG_OPTION_NON_VOLATILE || !lpSubKey) {
    if (phkResult) *phkResult = nullptr;
    return ERROR_INVALID_PARAMETER;
  }
  return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey && *lpSubKey ? lpSubKey : nullptr, KEY_ALL_ACCESS, false, phkResult, nullptr);
}

LONG RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  // The old call treats a null or empty path as the key itself; we hand out a new handle to it.
  return OpenOrCreate(hKey, lpSubKey && *lpSubKey ? lpSubKey : nullptr, KEY_ALL_ACCESS, true, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  if (PredefinedHive(hKey) >= 0) return ERROR_SUCCESS;
  Hive* hives = Hives();
  int hive = 0;
  {
    std::lock_guard lock(g_handlesMutex);
    if (!hKey || !Handles().erase(hKey)) return ERROR_INVALID_HANDLE;
    hive = hKey->hive;
  }
  {
    // A later handle at the same address must not inherit this one's cursors.
    std::lock_guard lock(hives[hive].mutex);
    hives[hive].valueCursors.erase(hKey);
    hives[hive].keyCursors.erase(hKey);
  }
  delete hKey;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Run(hKey, KEY_QUERY_VALUE, Access::Read, [&](Context& c) -> LONG {
    StoredValue value;
    if (!FindValue(c.hive, c.key.id, ValueName(lpValueName), value)) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
  });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  const std::u16string_view name = ValueName(lpValueName);
  if (Reserved != 0 || (!lpData && cbData) || name.size() > kRegMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return Run(hKey, KEY_SET_VALUE, Access::Write, [&](Context& c) -> LONG {
    {
      // Overwriting keeps the value's place in the enumeration and its first spelling.
      Query q(c.hive.Prepare(
          "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data"));
      q.Bind(c.key.id).Bind(NameBytes(name)).Bind(FoldName(name)).Bind(static_cast<int64_t>(dwType));
      q.Bind(lpData, cbData);
      q.Step();
    }
    Touch(c.hive, c.key.id);
    return ERROR_SUCCESS;
  });
}

LONG RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                  LPDWORD pcbData) {
  const DWORD types = dwFlags & RRF_RT_ANY;
  if (!types || (pvData && !pcbData)) return ERROR_INVALID_PARAMETER;
  // Asking for REG_EXPAND_SZ by name needs RRF_NOEXPAND; "any type" is fine and expands.
  if ((types & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND) && types != RRF_RT_ANY)
    return ERROR_INVALID_PARAMETER;
  const DWORD capacity = pcbData ? *pcbData : 0;
  auto fail = [&](LONG error) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, capacity);
    return error;
  };

  HKEY key = hkey;
  HKEY opened = nullptr;
  if (lpSubKey && *lpSubKey) {
    const LONG status = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) return fail(status);
    key = opened;
  }
  DWORD type = REG_NONE;
  std::string data;
  LONG status = ERROR_SUCCESS;
  for (;;) {  // the value may grow between the two reads
    DWORD size = 0;
    status = RegQueryValueExW(key, lpValue, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) break;
    data.resize(size);
    status = RegQueryValueExW(key, lpValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
    if (status == ERROR_MORE_DATA) continue;
    data.resize(size);
    break;
  }
  if (opened) RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return fail(status);

  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    std::u16string text = NameFromBytes(data);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    text = ExpandEnvironment(text);
    data.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WCHAR));
    type = REG_SZ;
  }
  static constexpr DWORD kTypeBits[] = {RRF_RT_REG_NONE, RRF_RT_REG_SZ, RRF_RT_REG_EXPAND_SZ, RRF_RT_REG_BINARY,
                                        RRF_RT_REG_DWORD, 0, 0, RRF_RT_REG_MULTI_SZ, 0, 0, 0, RRF_RT_REG_QWORD};
  const DWORD bit = type < std::size(kTypeBits) ? kTypeBits[type] : 0;
  if (types != RRF_RT_ANY && !(types & bit)) return fail(ERROR_UNSUPPORTED_TYPE);
  if ((type == REG_DWORD && data.size() != 4) || (type == REG_QWORD && data.size() != 8) ||
      (type == REG_BINARY && types == RRF_RT_DWORD && data.size() != 4) ||
      (type == REG_BINARY && types == RRF_RT_QWORD && data.size() != 8))
    return fail(1629L);  // ERROR_DATATYPE_MISMATCH
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // This call promises a terminated string even when the stored bytes lack one.
    if (data.size() % 2) data.push_back('\0');
    if (data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) data.append(2, '\0');
  }
  if (pdwType) *pdwType = type;
  const LONG copied = CopyData(data, static_cast<LPBYTE>(pvData), pcbData);
  return copied == ERROR_SUCCESS ? copied : fail(copied);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Run(hKey, KEY_ENUMERATE_SUB_KEYS, Access::Read, [&](Context& c) -> LONG {
    EnumCursor* cursor = FindCursor(c.hive.keyCursors, c, dwIndex);
    Query q(c.hive.Prepare(cursor == nullptr ? "SELECT name, written, fold FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2"
                           : cursor->index == dwIndex ? "SELECT name, written, fold FROM keys WHERE parent=?1 AND fold=?2"
                           : "SELECT name, written, fold FROM keys WHERE parent=?1 AND fold>?2 ORDER BY fold LIMIT 1"));
    q.Bind(c.key.id);
    if (cursor == nullptr) q.Bind(static_cast<int64_t>(dwIndex));
    else q.Bind(cursor->fold);
    if (!q.Step()) return ERROR_NO_MORE_ITEMS;
    KeepCursor(c.hive.keyCursors, c, dwIndex).fold = q.Bytes(2);
    const LONG status = CopyName(NameFromBytes(q.Bytes(0)), lpName, lpcchName);
    if (status != ERROR_SUCCESS) return status;
    if (lpClass) {  // no key has a class
      if (*lpcchClass < 1) return ERROR_MORE_DATA;
      lpClass[0] = u'\0';
    }
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) {
      const uint64_t written = static_cast<uint64_t>(q.Int(1));
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Run(hKey, KEY_QUERY_VALUE, Access::Read, [&](Context& c) -> LONG {
    EnumCursor* cursor = FindCursor(c.hive.valueCursors, c, dwIndex);
    Query q(c.hive.Prepare(cursor == nullptr ? "SELECT name, type, data, seq FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2"
                           : cursor->index == dwIndex ? "SELECT name, type, data, seq FROM vals WHERE key=?1 AND seq=?2"
                           : "SELECT name, type, data, seq FROM vals WHERE key=?1 AND seq>?2 ORDER BY seq LIMIT 1"));
    q.Bind(c.key.id).Bind(cursor == nullptr ? static_cast<int64_t>(dwIndex) : cursor->seq);
    if (!q.Step()) return ERROR_NO_MORE_ITEMS;
    KeepCursor(c.hive.valueCursors, c, dwIndex).seq = q.Int(3);
    const LONG status = CopyName(NameFromBytes(q.Bytes(0)), lpValueName, lpcchValueName);
    if (status != ERROR_SUCCESS) return status;
    if (lpType) *lpType = static_cast<DWORD>(q.Int(1));
    return CopyData(q.Bytes(2), lpData, lpcbData);
  });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Run(hKey, KEY_QUERY_VALUE, Access::Read, [&](Context& c) -> LONG {
    if (lpClass) {
      if (*lpcchClass < 1) return ERROR_MORE_DATA;
      lpClass[0] = u'\0';
    }
    if (lpcchClass) *lpcchClass = 0;
    {
      Query q(c.hive.Prepare("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent=?1"));
      q.Bind(c.key.id);
      q.Step();
      if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(q.Int(0));
      if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(q.Int(1) / 2);
    }
    {
      Query q(c.hive.Prepare(
          "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key=?1"));
      q.Bind(c.key.id);
      q.Step();
      if (lpcValues) *lpcValues = static_cast<DWORD>(q.Int(0));
      if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(q.Int(1) / 2);
      if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(q.Int(2));
    }
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) {
      Query q(c.hive.Prepare("SELECT written FROM keys WHERE id=?1"));
      q.Bind(c.key.id);
      const uint64_t written = q.Step() ? static_cast<uint64_t>(q.Int(0)) : 0;
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Run(hKey, KEY_SET_VALUE, Access::Write, [&](Context& c) -> LONG {
    Query q(c.hive.Prepare("DELETE FROM vals WHERE key=?1 AND fold=?2"));
    q.Bind(c.key.id).Bind(FoldName(ValueName(lpValueName)));
    q.Step();
    if (sqlite3_changes(c.hive.db) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(c.hive, c.key.id);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string_view> parts;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  const LONG status = SplitPath(lpSubKey, parts);
  if (status != ERROR_SUCCESS) return status;
  RedirectClasses(hKey, parts, 3);  // never the classes root itself
  return Run(hKey, 0, Access::Write, [&](Context& c) -> LONG {
    const int64_t id = FindPath(c.hive, c.key.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    Query q(c.hive.Prepare("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1"));
    q.Bind(id);
    if (q.Step()) return ERROR_ACCESS_DENIED;
    DeleteSubtree(c.hive, id, true);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string_view> parts;
  const LONG status = SplitPath(lpSubKey, parts);
  if (status != ERROR_SUCCESS) return status;
  RedirectClasses(hKey, parts, 3);  // never the classes root itself
  const REGSAM needed = lpSubKey ? 0 : KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  return Run(hKey, needed, Access::Write, [&](Context& c) -> LONG {
    const int64_t id = FindPath(c.hive, c.key.id, parts);
    if (!id) return ERROR_FILE_NOT_FOUND;
    DeleteSubtree(c.hive, id, lpSubKey != nullptr);
    if (!lpSubKey) Touch(c.hive, id);
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY hKey) {
  const LONG status = Run(hKey, 0, Access::Open, [](Context&) -> LONG { return ERROR_SUCCESS; });
  if (status != ERROR_SUCCESS) return status;
  HKEY__ key {};
  if (Resolve(hKey, key) != ERROR_SUCCESS) return ERROR_INVALID_HANDLE;
  Hive& hive = Hives()[key.hive];
  std::lock_guard lock(hive.mutex);
  // Outside any transaction: moves the committed log into the database file and syncs it.
  if (hive.db) sqlite3_wal_checkpoint_v2(hive.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return ERROR_SUCCESS;
}
