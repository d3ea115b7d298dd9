/*
 * Stores timed samples as records in a fixed set of files reused in a circle, with an index of
 * them in memory. Append gives a sample a key that never falls, moves to the next file once the
 * current one covers the span, writes the record, indexes it, then wakes waiters and calls
 * listeners. Readers address samples by a running number that stays valid as old ones drop out,
 * and learn from Read when theirs is gone. Open rebuilds the same index from existing files, as a
 * finished ring. The mutex of m_cond guards index, slots and keys; listeners have their own lock
 * and run without that mutex.
 */
#include "platform/dshow/sbe/sbe_ring.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/sbe/sbe_settings.h"
#include "platform/mpegts/section_reader.h"
#include "platform/win32/debug.h"
#include "platform/win32/errors.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

namespace {

constexpr BYTE kMagic[4] = {'C', 'V', 'S', 'F'};
constexpr WORD kVersion = 1;

// The Put functions store the high byte first, matching the big-endian reads in ScanFile.
void PutU16(BYTE* at, WORD v) {
  at[0] = static_cast<BYTE>(v >> 8);
  at[1] = static_cast<BYTE>(v);
}
void PutU32(BYTE* at, DWORD v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (24 - 8 * i));
}
void PutU64(BYTE* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<BYTE>(v >> (56 - 8 * i));
}
uint64_t ReadU64(SectionReader& r) {
  uint64_t high = r.u32be();
  return (high << 32) | r.u32be();
}

HRESULT WriteError(int error) {
  return HRESULT_FROM_WIN32(error == ENOSPC || error == EFBIG || error == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
}

// Writes all parts in one call at a given offset, leaving the descriptor's own position out of it.
// A short write sets no errno, so it is reported as ENOSPC.
bool WriteAll(int fd, iovec* parts, int count, uint64_t offset, int* error) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  ssize_t written = pwritev(fd, parts, count, static_cast<off_t>(offset));
  if (written == static_cast<ssize_t>(total)) return true;
  *error = written < 0 ? errno : ENOSPC;
  return false;
}

// Times beyond a few thousand years are damage, not a stream: refused before any arithmetic.
constexpr REFERENCE_TIME kSaneTime = REFERENCE_TIME{1} << 60;
// The limit also leaves room in 64 bits: the sum or difference of two accepted times stays within
// 2^61.
bool SaneTime(REFERENCE_TIME t) { return t >= -kSaneTime && t <= kSaneTime; }

// Makes the folder (0700 for what is made) and opens it. Refused unless it is ours and nobody
// else may write in it; the default folder, which only we use, must be closed to all others.
int OpenBackingFolder(const std::string& folder, bool privateOnly) {
  // Makes each level in turn: for "/a/b" first "/a", then "/a/b". The search starts at 1 to pass
  // over the leading slash, and a level that exists already is fine.
  for (size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    const std::string partial = folder.substr(0, pos);
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    if (pos == std::string::npos) break;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // The mask holds the mode bits that must be clear: 0755 passes with 022 but fails with 077,
  // while 0700 passes both.
  const mode_t closed = privateOnly ? 077 : 022;
  // Checks the opened descriptor and not the path, so the folder examined is the very one Create
  // later makes files in.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & closed) != 0) {
    OutputDebugStringA(("stream buffer: the folder " + folder + " is not this user's own private folder\n").c_str());
    close(fd);
    // Set again after the calls above, which may change errno; Create turns EACCES into
    // ERROR_ACCESS_DENIED.
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Signal 0 is not delivered and only tests for the process. ESRCH alone counts as gone, since
// EPERM means that it runs under another user.
bool ProcessIsGone(long pid) { return pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// `text` less a run of digits at its end, the run in `digits`; false when there is none.
bool TakeTrailingDigits(std::string_view& text, std::string_view& digits) {
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == text.size()) return false;
  digits = text.substr(start);
  text = text.substr(0, start);
  return true;
}

bool TakeSuffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// The process id in the name of a file a ring leaves: "<stem>.<pid>-<n>.<nnn>.sbf" (a backing
// file), "sink-<pid>-<n>.sbs" (a stub), "<stem>.sbs-tmp.<pid>" (a stub half written); empty for
// any other name.
std::string_view OwnerOfRingFile(std::string_view name) {
  // Parsed from the right, so the stem may itself hold dots and digits. "rec.1234-7.002.sbf" loses
  // ".sbf", "002", ".", "7" and "-", then gives "1234". The result is a view into `name` and lives
  // no longer than it.
  std::string_view rest = name, pid, digits;
  if (TakeSuffix(rest, ".sbf")) {
    if (!TakeTrailingDigits(rest, digits) || digits.size() != 3 || !TakeSuffix(rest, ".") ||
        !TakeTrailingDigits(rest, digits) || !TakeSuffix(rest, "-") || !TakeTrailingDigits(rest, pid) ||
        !TakeSuffix(rest, ".") || HasLineBreak(rest))
      return {};
    return pid;
  }
  if (rest.starts_with("sink-") && TakeSuffix(rest, ".sbs")) {
    rest.remove_prefix(5);
    // Nothing may stand between "sink-" and the process id, hence the test for an empty rest:
    // "sink-12-3.sbs" gives "12".
    if (!TakeTrailingDigits(rest, digits) || !TakeSuffix(rest, "-") || !TakeTrailingDigits(rest, pid) || !rest.empty())
      return {};
    return pid;
  }
  if (TakeTrailingDigits(rest, pid) && TakeSuffix(rest, ".sbs-tmp.") && !HasLineBreak(rest)) return pid;
  return {};
}

// Backing files, self-made stubs and half-written stubs of processes that died without cleaning
// up; once per folder and process, before the first ring there starts.
void RemoveFilesOfDeadProcesses(int folder, const std::string& path) {
  static std::mutex lock;
  static std::set<std::string> swept;
  std::lock_guard<std::mutex> hold(lock);
  // The path is noted before the sweep and the lock is held throughout, so a second ring for the
  // same folder waits for the sweep to end and then skips it.
  if (!swept.insert(path).second) return;
  // fdopendir takes over the descriptor and closedir closes it, so it gets a duplicate; Create
  // still needs the original.
  const int listFd = dup(folder);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  // Names are collected first and removed after the listing, because deleting during readdir
  // leaves it open which entries are still returned.
  std::vector<std::string> dead;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    const std::string_view owner = OwnerOfRingFile(name);
    // At most nine digits are accepted, so std::stol cannot throw for range and the value fits a
    // process id.
    if (!owner.empty() && owner.size() < 10 && ProcessIsGone(std::stol(std::string(owner)))) dead.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : dead) unlinkat(folder, name.c_str(), 0);
}

// Reads a backing file's headers in pieces, so indexing costs a window, not the file.
class PieceReader {
 public:
  // The descriptor stays the caller's. m_window holds the file's bytes from m_start on, and is
  // empty until the first read.
  PieceReader(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
  uint64_t Size() const { return m_size; }
  // False when [offset, offset + n) passes the end or cannot be read.
  bool Read(uint64_t offset, size_t n, BYTE* out) {
    // Compared by subtraction, so a huge offset cannot wrap the sum. n must not exceed kPiece, the
    // largest the window gets; the callers read only headers.
    if (offset > m_size || n > m_size - offset) return false;
    // A range that is not wholly inside the window reloads it from the asked offset: with a window
    // over the first 1,048,576 bytes, 24 bytes at 1,048,570 load a new one starting there.
    if (offset < m_start || offset + n > m_start + m_window.size()) {
      m_window.resize(static_cast<size_t>(std::min<uint64_t>(kPiece, m_size - offset)));
      size_t done = 0;
      while (done < m_window.size()) {
        const ssize_t got = pread(m_fd, m_window.data() + done, m_window.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          // An emptied window keeps a partly filled one from serving later reads.
          m_window.clear();
          return false;
        }
        done += static_cast<size_t>(got);
      }
      m_start = offset;
    }
    std::copy_n(m_window.data() + (offset - m_start), n, out);
    return true;
  }

 private:
  static constexpr size_t kPiece = 1u << 20;
  int m_fd;
  uint64_t m_size;
  uint64_t m_start = 0;
  std::vector<BYTE> m_window;
};

std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}
// Weak pointers, so being listed here does not keep a ring and its files alive. Access needs
// LiveLock.
std::map<std::string, std::weak_ptr<SbeRing>>& LiveRings() {
  static std::map<std::string, std::weak_ptr<SbeRing>> rings;
  return rings;
}

}  // namespace

void SbeRing::Publish(const std::string& stubPath, const std::shared_ptr<SbeRing>& ring) {
  std::lock_guard<std::mutex> lock(LiveLock());
  LiveRings()[stubPath] = ring;
}

void SbeRing::Withdraw(const std::string& stubPath, const SbeRing* ring) {
  std::lock_guard<std::mutex> lock(LiveLock());
  auto it = LiveRings().find(stubPath);
  if (it == LiveRings().end()) return;
  std::shared_ptr<SbeRing> live = it->second.lock();
  // The name may by now belong to a newer ring, which stays listed; only this ring's entry or an
  // expired one is taken out.
  if (!live || live.get() == ring) LiveRings().erase(it);
}

std::shared_ptr<SbeRing> SbeRing::FindLive(const std::string& stubPath) {
  std::lock_guard<std::mutex> lock(LiveLock());
  auto it = LiveRings().find(stubPath);
  // Null stands both for a path never published and for a ring that has since been destroyed.
  return it == LiveRings().end() ? nullptr : it->second.lock();
}

SbeRing::SbeRing(SbeProfile profile) : m_profile(std::move(profile)) { m_slots.resize(m_profile.ringSize); }

// Runs when the last holder lets go of the ring, so a reader or recorder that still shares it
// keeps the files in place.
SbeRing::~SbeRing() {
  for (Slot& slot : m_slots)
    if (slot.fd >= 0) close(slot.fd);
  if (!m_deleteAtClose) return;
  for (DWORD i = 0; i < m_slots.size(); ++i) unlink(BackingFilePath(m_profile, i).c_str());
  // A later sink may have written its own stub under the same name: that one stays.
  if (!m_stubPath.empty() && StubNamesThisRing(m_stubPath)) unlink(m_stubPath.c_str());
}

bool SbeRing::StubNamesThisRing(const std::string& stubPath) const {
  SbeProfile profile;
  std::string error;
  // A stub that cannot be read counts as not this ring's, so the destructor leaves it alone.
  return ReadSbeStub(stubPath, &profile, &error) == S_OK && profile.folder == m_profile.folder &&
         profile.baseName == m_profile.baseName;
}

std::string SbeRing::BackingFilePath(const SbeProfile& profile, DWORD slot) {
  // Slot 7 gives ".007.sbf". Sixteen bytes hold even a ten-digit slot: one dot, ten digits, ".sbf"
  // and the terminator.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03u.sbf", static_cast<unsigned>(slot));
  return profile.folder + "/" + profile.baseName + suffix;
}

HRESULT SbeRing::Create(const SbeProfile& profile, REFERENCE_TIME span, std::shared_ptr<SbeRing>* ring) {
  if (profile.ringSize == 0 || span <= 0) return E_INVALIDARG;
  const int folder = OpenBackingFolder(profile.folder, profile.folder == Utf16ToUtf8(SbeDefaultDirectory()));
  if (folder < 0) return HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  RemoveFilesOfDeadProcesses(folder, profile.folder);
  std::shared_ptr<SbeRing> made(new SbeRing(profile));
  made->m_writer = true;
  made->m_span = span;
  HRESULT hr = S_OK;
  for (DWORD i = 0; i < profile.ringSize && SUCCEEDED(hr); ++i) {
    // Only the file name is used, since openat resolves it inside the folder already checked.
    const std::string name = std::filesystem::path(BackingFilePath(profile, i)).filename().string();
    // Made new and never through a link; a file left under our own name in our own folder
    // (a process before an exec with the same id) goes first.
    int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && unlinkat(folder, name.c_str(), 0) == 0)
      fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      OutputDebugStringA(("stream buffer: cannot create " + BackingFilePath(profile, i) + "\n").c_str());
      hr = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
      break;
    }
    // From here the slot owns the descriptor, and the ring's destructor closes it.
    made->m_slots[i].fd = fd;
  }
  close(folder);
  if (FAILED(hr)) {
    // Lets the destructor remove the files already made when `made` goes out of scope.
    made->m_deleteAtClose = true;
    return hr;
  }
  *ring = std::move(made);
  return S_OK;
}

// Empties a slot's file and makes it the current one; the caller holds the mutex of m_cond.
HRESULT SbeRing::StartSlot(DWORD slot, REFERENCE_TIME key) {
  Slot& s = m_slots[slot];
  // The reused file's records leave the index first: they are the oldest ones.
  while (!m_entries.empty() && m_entries.front().slot == slot) {
    // m_oldest rises with each removal, so the remaining samples keep their numbers: after 40 of
    // the samples 0 to 99 go, number 40 sits at index 0, and reading number 12 gives S_FALSE.
    m_entries.pop_front();
    ++m_oldest;
  }
  // Emptied before the new header is written, so no old record can follow it.
  if (ftruncate(s.fd, 0) != 0) return WriteError(errno);
  BYTE header[kSbeBackingHeaderSize] = {};
  std::copy(kMagic, kMagic + 4, header);
  PutU16(header + 4, kVersion);
  PutU16(header + 6, static_cast<WORD>(slot));
  PutU32(header + 8, m_nextSequence);
  iovec part{header, sizeof header};
  int error = 0;
  if (!WriteAll(s.fd, &part, 1, 0, &error)) return WriteError(error);
  s.used = true;
  // The sequence grows with every file started, which is how Open finds the files' age whatever
  // their slots.
  s.sequence = m_nextSequence++;
  s.size = sizeof header;
  s.firstKey = key;
  m_current = slot;
  return S_OK;
}

// Places a sample on one continuous time line. `line` receives its own time there, which may lie a
// little behind; the returned key is raised to the last key so the index stays sorted. The caller
// updates m_lastKey once the sample is accepted. Keys are not stored in the files, so Open derives
// them again through this method.
REFERENCE_TIME SbeRing::NextKey(BYTE flags, REFERENCE_TIME start, REFERENCE_TIME* line) {
  // Reordered pictures and streams a little apart stay within these; more is a new time line.
  constexpr REFERENCE_TIME kBackJump = 3 * 10000000LL;
  constexpr REFERENCE_TIME kForwardJump = 30 * 10000000LL;
  // A sample without a usable time shares the key of the one before it.
  if (!(flags & kSbeStartValid) || !SaneTime(start)) return *line = m_lastKey;
  if (!m_anyKey) {
    m_keyOffset = 0;
    return *line = start;
  }
  // The line only rises by sane steps, but a long life of jumps must still not wrap it.
  REFERENCE_TIME key = 0;
  if (__builtin_add_overflow(start, m_keyOffset, &key) || key < m_lastKey - kBackJump ||
      key > m_lastKey + kForwardJump) {
    if (__builtin_sub_overflow(m_lastKey, start, &m_keyOffset)) m_keyOffset = 0;
    key = m_lastKey;
  }
  *line = key;
  return std::max(key, m_lastKey);
}

HRESULT SbeRing::Append(DWORD stream, BYTE flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data,
                        DWORD length) {
  // The stream and length limits are the ones ScanFile enforces, so an accepted sample can be read
  // back.
  if (!m_writer || stream >= m_profile.streams.size() || length > kSbeMaxRecordBytes) return E_INVALIDARG;
  // A time no stream can have is kept as no time, so the file never holds what a reader refuses.
  if (!SaneTime(start) || !SaneTime(stop)) flags &= static_cast<BYTE>(~(kSbeStartValid | kSbeStopValid));
  {
    std::lock_guard<std::mutex> lock(m_cond.Mutex());
    if (m_finished) return VFW_E_WRONG_STATE;
    REFERENCE_TIME line = 0;
    const REFERENCE_TIME key = NextKey(flags, start, &line);
    HRESULT hr = S_OK;
    // The first sample starts the current slot. Later ones move on when the span is reached: with
    // a span of 60 s and a first key of 120 s, key 180 s opens the next file, and after the last
    // slot comes slot 0 again.
    if (!m_slots[m_current].used) {
      hr = StartSlot(m_current, key);
    } else if (key - m_slots[m_current].firstKey >= m_span) {
      hr = StartSlot((m_current + 1) % m_profile.ringSize, key);
    }
    if (FAILED(hr)) return hr;
    Slot& s = m_slots[m_current];
    BYTE header[kSbeRecordHeaderSize] = {};
    header[0] = static_cast<BYTE>(stream);
    header[1] = flags;
    PutU64(header + 4, static_cast<uint64_t>(start));
    PutU64(header + 12, static_cast<uint64_t>(stop));
    PutU32(header + 20, length);
    // Header and data go out in one call. An empty sample writes its header alone, and the cast is
    // needed only because iovec has no const form.
    iovec parts[2] = {{header, sizeof header}, {const_cast<BYTE*>(data), length}};
    int error = 0;
    if (!WriteAll(s.fd, parts, length ? 2 : 1, s.size, &error)) {
      // Whatever was half written is cut off, so the file stays readable.
      if (ftruncate(s.fd, static_cast<off_t>(s.size)) != 0) {
      }
      return WriteError(error);
    }
    // Indexed only after the write succeeded, so a reader never meets an entry without its bytes.
    // The offset points past the record header, straight at the data.
    m_entries.push_back(Entry{m_current, s.size + sizeof header, length, stream, flags, start, stop, key, line});
    m_lastKey = key;
    m_anyKey = true;
    s.size += sizeof header + length;
  }
  m_cond.NotifyAll();
  std::lock_guard<std::mutex> lock(m_listenerLock);
  // Called after the index mutex is released, because listeners such as SbeRecorder::Pump call
  // Read, which takes it. A listener must not add or remove listeners, as m_listenerLock is held
  // here.
  for (auto& [id, listener] : m_listeners) listener();
  return S_OK;
}

// Ends the stream: Append refuses samples from now on, waiting readers wake, and listeners get a
// call to take what remains.
void SbeRing::Finish() {
  {
    std::lock_guard<std::mutex> lock(m_cond.Mutex());
    m_finished = true;
  }
  m_cond.NotifyAll();
  std::lock_guard<std::mutex> lock(m_listenerLock);
  for (auto& [id, listener] : m_listeners) listener();
}

bool SbeRing::Finished() const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  return m_finished;
}

bool SbeRing::Window(REFERENCE_TIME* earliest, REFERENCE_TIME* latest) const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  // An empty ring leaves both outputs untouched, so callers must set their own defaults. Either
  // pointer may be null.
  if (m_entries.empty()) return false;
  if (earliest) *earliest = m_entries.front().key;
  if (latest) *latest = m_entries.back().key;
  return true;
}

uint64_t SbeRing::Oldest() const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  return m_oldest;
}

uint64_t SbeRing::End() const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  // The number the next appended sample will get: with 60 entries from number 40 on, that is 100.
  return m_oldest + m_entries.size();
}

uint64_t SbeRing::Find(REFERENCE_TIME key, int syncStream) const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  // The binary search relies on keys that never fall. A key before the oldest gives the oldest
  // sample, one past the newest gives End().
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                             [](const Entry& e, REFERENCE_TIME k) { return e.key < k; });
  if (syncStream >= 0) {
    // Back to the sync point before the time, so the picture starts whole; else forward.
    auto isSync = [syncStream](const Entry& e) {
      return e.stream == static_cast<DWORD>(syncStream) && (e.flags & kSbeSyncPoint);
    };
    if (at != m_entries.end() && isSync(*at)) return m_oldest + (at - m_entries.begin());
    auto back = at;
    // Takes the nearest earlier sync point: with sync points at 10 s and 12 s, a search for 11.5 s
    // starts at 10 s. If the stream has none at all, the plain position is returned.
    while (back != m_entries.begin()) {
      --back;
      if (back->stream == static_cast<DWORD>(syncStream) && (back->flags & kSbeSyncPoint)) return m_oldest + (back - m_entries.begin());
    }
    for (auto it = at; it != m_entries.end(); ++it)
      if (it->stream == static_cast<DWORD>(syncStream) && (it->flags & kSbeSyncPoint)) return m_oldest + (it - m_entries.begin());
  }
  return m_oldest + (at - m_entries.begin());
}

HRESULT SbeRing::Read(uint64_t number, SbeSample* sample) const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  // S_FALSE means the sample was overwritten and the reader should go on from Oldest(); E_BOUNDS
  // means it has not been appended yet.
  if (number < m_oldest) return S_FALSE;
  if (number >= m_oldest + m_entries.size()) return E_BOUNDS;
  const Entry& e = m_entries[number - m_oldest];
  sample->stream = e.stream;
  sample->flags = e.flags;
  sample->start = e.start;
  sample->stop = e.stop;
  sample->key = e.key;
  sample->line = e.line;
  sample->bytes.resize(e.length);
  if (e.length == 0) return S_OK;
  // Read while the mutex is held, so Append cannot empty and reuse this file in the middle of the
  // copy.
  ssize_t got = pread(m_slots[e.slot].fd, sample->bytes.data(), e.length, static_cast<off_t>(e.offset));
  if (got != static_cast<ssize_t>(e.length)) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  return S_OK;
}

// Finishing the ring also ends the wait, so the caller still has to Read to learn whether the
// sample exists. `cancelled` is tested with the index and must not call methods that take the same
// mutex; Wake prompts a new test.
bool SbeRing::WaitFor(uint64_t number, uint64_t deadlineMs, const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(m_cond.Mutex());
  return m_cond.WaitUntil(lock, deadlineMs, [&] {
    return m_finished || number < m_oldest + m_entries.size() || cancelled();
  }, 50);
}

void SbeRing::Wake() { m_cond.NotifyAll(); }

// Only notes the wish; the removal happens in the destructor. An empty stub path means that just
// the backing files go.
void SbeRing::DeleteFilesAtClose(const std::string& stubPath) {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  m_deleteAtClose = true;
  m_stubPath = stubPath;
}

// The id is the handle for RemoveListener. SbeRecorder uses 0 for "no listener", so 0 must not be
// given out.
uint64_t SbeRing::AddListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(m_listenerLock);
  uint64_t id = m_nextListener++;
  m_listeners[id] = std::move(listener);
  return id;
}

// Blocks while listeners are running, since they are called under this lock; afterwards the
// removed one is not called again. Do not call it from a listener or while holding a lock that a
// listener needs.
void SbeRing::RemoveListener(uint64_t id) {
  std::lock_guard<std::mutex> lock(m_listenerLock);
  m_listeners.erase(id);
}

DWORD SbeRing::SlotOf(uint64_t number) const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  if (number < m_oldest || number >= m_oldest + m_entries.size()) return DWORD(-1);
  return m_entries[number - m_oldest].slot;
}

uint64_t SbeRing::BytesBetween(uint64_t from, uint64_t to) const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  const uint64_t end = m_oldest + m_entries.size();
  uint64_t bytes = 0;
  // Counts sample data without record headers over [from, to), clipped to what the ring holds; an
  // empty or reversed range gives 0.
  for (uint64_t n = std::max(from, m_oldest); n < std::min(to, end); ++n) bytes += m_entries[n - m_oldest].length;
  return bytes;
}

size_t SbeRing::FilesUsed() const {
  std::lock_guard<std::mutex> lock(m_cond.Mutex());
  // A reused slot stays marked as used, so the count grows up to the ring size and then stays
  // there.
  return static_cast<size_t>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.used; }));
}

// Checks one backing file and collects its records without keys, which depend on the order of all
// files. S_FALSE means nothing to index here, and Open carries on with the next slot.
HRESULT SbeRing::ScanFile(DWORD slot, std::vector<std::pair<DWORD, std::vector<Entry>>>* files, std::string* error) {
  const std::string path = BackingFilePath(m_profile, slot);
  int fd = -1;
  unsigned long long size = 0;
  switch (OpenRegularFile(path, &fd, &size)) {
    case WholeFileRead::ok:
      break;
    case WholeFileRead::missing:
      return S_FALSE;  // a ring not yet full has files still to come
    case WholeFileRead::notRegular:
      *error = path + ": not a regular file";
      return VFW_E_INVALID_FILE_FORMAT;
    default:
      *error = path + ": cannot be read";
      return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  }
  // Stored at once, so the destructor closes it whichever way the scan ends; Read later uses the
  // same descriptor.
  m_slots[slot].fd = fd;
  if (size == 0) return S_FALSE;
  PieceReader file(fd, size);
  BYTE header[kSbeBackingHeaderSize];
  if (!file.Read(0, sizeof header, header)) {
    *error = path + ": not a backing file of this stub";
    return VFW_E_INVALID_FILE_FORMAT;
  }
  SectionReader h(header, sizeof header);
  const BYTE* magic = h.bytes(4);
  WORD version = h.u16be();
  WORD fileSlot = h.u16be();
  DWORD sequence = h.u32be();
  if (!std::equal(kMagic, kMagic + 4, magic) || version != kVersion || fileSlot != slot) {
    *error = path + ": not a backing file of this stub";
    return VFW_E_INVALID_FILE_FORMAT;
  }
  std::vector<Entry> entries;
  for (uint64_t at = sizeof header; at < size;) {
    BYTE record[kSbeRecordHeaderSize];
    if (!file.Read(at, sizeof record, record)) {
      *error = path + ": truncated record";
      return VFW_E_INVALID_FILE_FORMAT;
    }
    SectionReader r(record, sizeof record);
    Entry e{};
    e.slot = slot;
    e.stream = r.u8();
    e.flags = r.u8();
    WORD zero = r.u16be();
    e.start = static_cast<REFERENCE_TIME>(ReadU64(r));
    e.stop = static_cast<REFERENCE_TIME>(ReadU64(r));
    e.length = r.u32be();
    at += sizeof record;
    // The header read succeeded, so `at` is not past `size` and the subtraction cannot wrap.
    if (e.length > size - at) {
      *error = path + ": truncated record";
      return VFW_E_INVALID_FILE_FORMAT;
    }
    const bool timed = e.flags & kSbeStartValid;
    // Start and stop are checked only where their flags declare them valid, as Append clears the
    // flags but still stores the values.
    if (zero != 0 || e.stream >= m_profile.streams.size() || e.length > kSbeMaxRecordBytes ||
        (timed && !SaneTime(e.start)) || ((e.flags & kSbeStopValid) && !SaneTime(e.stop))) {
      *error = path + ": damaged record";
      return VFW_E_INVALID_FILE_FORMAT;
    }
    e.offset = at;
    at += e.length;
    entries.push_back(e);
  }
  m_slots[slot].used = true;
  m_slots[slot].sequence = sequence;
  files->emplace_back(sequence, std::move(entries));
  return S_OK;
}

HRESULT SbeRing::Open(const SbeProfile& profile, std::shared_ptr<SbeRing>* ring, std::string* error) {
  std::string why;
  std::shared_ptr<SbeRing> made(new SbeRing(profile));
  std::vector<std::pair<DWORD, std::vector<Entry>>> files;
  for (DWORD i = 0; i < profile.ringSize; ++i) {
    HRESULT hr = made->ScanFile(i, &files, &why);
    if (FAILED(hr)) {
      OutputDebugStringA(("stream buffer: " + why + "\n").c_str());
      if (error) *error = why;
      return hr;
    }
  }
  // Slot order is not age once the ring has wrapped: slots 0 to 3 with sequences 4, 5, 2 and 3 are
  // indexed as 2, 3, 0, 1.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [sequence, entries] : files)
    for (Entry& e : entries) {
      e.key = made->NextKey(e.flags, e.start, &e.line);
      made->m_lastKey = e.key;
      made->m_anyKey = true;
      made->m_entries.push_back(e);
    }
  // Nothing more will arrive, so WaitFor does not hold a reader at the end and Append is refused.
  made->m_finished = true;
  *ring = std::move(made);
  return S_OK;
}
