/*
 * Scrambles files or memory with a key-built 256-byte state and a chain that mixes each cipher
 * byte into the next. The key is expanded, the expansion shuffles the state, and the data then
 * passes through ScrambleBlock chunk by chunk. The state carries on from chunk to chunk while the
 * chain restarts at each, so chunks must run in order and be cut at the same places in both
 * directions. File results are built under a temporary name and renamed at the end. The public
 * file and memory calls log their failures and return the result code.
 */
#include "player/base/scrambler.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "platform/win32/file.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"
#include "player/base/log_tracker.h"

namespace {

constexpr int kStateSize = 256;

// Swaps two of the first n state entries and XORs the value with a third pick. The state change
// depends on the state and n, never on the value, so the same sequence of steps undoes itself.
// With state[i] = i and n = 4, a and b are both 1, the index is 2, and 5 becomes 5 ^ 2 = 7.
inline BYTE stepAny(BYTE* state, BYTE value, unsigned n) {
  // This is 1 except for n = 1, where index 0 is the only one allowed.
  const unsigned a = 1 % n;
  const unsigned b = state[a] % n;
  std::swap(state[a], state[b]);
  return value ^ state[(static_cast<unsigned>(state[a]) + state[b]) % n];
}

// Calls step exactly once per byte and in order, because each call moves the state. With plain
// byte p, chain c and state byte s, the cipher is p ^ c ^ s; deciphering removes s in the step and
// then c. Both directions chain on the cipher byte, which is the output when enciphering and the
// input when deciphering.
template <typename Step>
void scrambleChunk(const BYTE* input, BYTE* output, BYTE initialChain, int length, int mode, Step step) {
  BYTE chain = initialChain;
  if (mode == kScrambleEncipher) {
    for (int i = 0; i < length; ++i) {
      output[i] = step(static_cast<BYTE>(input[i] ^ chain));
      chain = output[i];
    }
  } else {
    for (int i = 0; i < length; ++i) {
      const BYTE cipher = input[i];  // read first: input and output may be the same buffer
      output[i] = static_cast<BYTE>(step(cipher) ^ chain);
      chain = cipher;
    }
  }
}

// Expanded key and state for one run.
int makeState(const std::string& key, BYTE (&state)[kStateSize]) {
  BYTE expanded[kStateSize];
  // The buffer and its length are fixed here, so an empty key is the only way this can fail.
  if (!ExpandScrambleKey(expanded, kStateSize, reinterpret_cast<const BYTE*>(key.data()),
                         static_cast<int>(key.size())))
    return kScrambleEmptyKey;
  if (!ScrambleKeySchedule(expanded, state, kStateSize)) return kScrambleStateFailed;
  return kScrambleDone;
}

const char16_t* describe(int result) {
  switch (result) {
    case kScrambleMissingArgument: return u"a path or the key is missing";
    case kScrambleCannotOpen: return u"the input cannot be opened or the output cannot be created";
    case kScrambleCannotClose: return u"a file cannot be closed";
    case kScrambleReadFailed: return u"reading the input failed";
    case kScrambleWriteFailed: return u"writing the output failed";
    case kScrambleBlockFailed: return u"a chunk cannot be scrambled";
    case kScrambleEmptyKey: return u"the key is empty";
    case kScrambleStateFailed: return u"the state cannot be made";
    default: return u"unknown failure";
  }
}

// Hands the result back unchanged so callers can return it directly; success logs nothing. The
// logger is null when no sink is installed, which LogError and ReleaseLogger both accept.
int logged(int result, const char16_t* what, const std::string& from, const std::string& to) {
  if (result == kScrambleDone) return result;
  KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(u"Scrambler");
  // %s takes the UTF-16 texts and %S the byte-string paths.
  KORVAN::LOG::LogError(log, u"%s %S -> %S failed (%d): %s", what, from.c_str(), to.c_str(), result,
                        describe(result));
  KORVAN::LOG::ReleaseLogger(log);
  return result;
}

// A file handle closed when it goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // Swapping passes the old handle to the other object, whose destructor closes it.
  FileHandle& operator=(FileHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Marks the handle as gone, so a later close or the destructor does not close it twice. With
  // nothing open it reports success.
  bool close() {
    if (!opened()) return true;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

// A path handed in as bytes, for the platform's file calls; nothing for a name they would read
// as another file.
std::u16string wideName(const std::string& path) { return PathFromNative(path).value_or(std::u16string()); }

// Reads until `size` bytes or the end of the file, so chunk boundaries never depend on how the
// kernel splits reads. -1 on a read error.
long readFull(HANDLE file, BYTE* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  return static_cast<long>(got);
}

// A short write counts as a failure.
bool writeFull(HANDLE file, const BYTE* buffer, size_t size) {
  DWORD written = 0;
  return WriteFile(file, buffer, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// An output file written under a private name beside its final path and renamed over it on
// commit; removed unless committed.
class ReplacingOutput {
 public:
  explicit ReplacingOutput(const std::string& path) : path_(wideName(path)) {
    // With no usable name the file stays unopened, which callers see through opened().
    if (path_.empty()) return;
    // The process id keeps processes apart and the counter keeps outputs within one process apart,
    // as in ".tmp812-0". CREATE_NEW refuses a name that is already taken. Staying beside the final
    // path lets the rename work within one folder.
    temporary_ = path_ + Utf8ToUtf16(".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++));
    file_ = FileHandle(
        CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  ~ReplacingOutput() {
    // Read before close(), which clears the handle. After a failed commit the handle is already
    // closed and this is false, which is why commit deletes the temporary file itself.
    const bool made = file_.opened();
    file_.close();
    if (made && !committed_) DeleteFileW(temporary_.c_str());
  }
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  bool opened() const { return file_.opened(); }
  HANDLE get() const { return file_.get(); }

  // kScrambleDone, kScrambleCannotClose or kScrambleWriteFailed (the rename).
  int commit() {
    // Flushed before the rename, so the final name is not given to data still waiting to be
    // written.
    const bool synced = FlushFileBuffers(file_.get()) != FALSE;
    // Closed even when the flush failed: the file was opened without sharing and must be released
    // before it can be deleted or renamed.
    const bool closed = file_.close();
    if (!synced || !closed) {
      DeleteFileW(temporary_.c_str());
      return kScrambleCannotClose;
    }
    // Up to this call an existing file at the final path keeps its old content.
    if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(temporary_.c_str());
      return kScrambleWriteFailed;
    }
    committed_ = true;
    return kScrambleDone;
  }

 private:
  // Shared by all outputs of the process and atomic, so two threads never draw the same number.
  static inline std::atomic<unsigned> counter_{0};
  std::u16string path_;
  std::u16string temporary_;
  FileHandle file_{INVALID_HANDLE_VALUE};
  bool committed_ = false;
};

// The input; a folder opens too and fails at the first read, as a plain open would.
HANDLE openInput(const std::string& path) {
  const std::u16string name = wideName(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all.
  return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int scrambleFileRun(const char* inputPath, const char* outputPath, const char* key, int mode) {
  if (!inputPath || !outputPath || !key) return kScrambleMissingArgument;
  // Opened before the output, so a missing input creates no temporary file.
  FileHandle input(openInput(inputPath));
  if (!input.opened()) return kScrambleCannotOpen;
  ReplacingOutput output(outputPath);
  if (!output.opened()) return kScrambleCannotOpen;

  BYTE state[kStateSize];
  // This return and the later failure returns leave the output uncommitted, so its destructor
  // removes the temporary file.
  if (const int made = makeState(key, state); made != kScrambleDone) return made;

  BYTE in[kScrambleChunkSize];
  BYTE out[kScrambleChunkSize];
  for (;;) {
    std::memset(in, 0, sizeof in);
    std::memset(out, 0, sizeof out);
    const long n = readFull(input.get(), in, sizeof in);
    if (n < 0) return kScrambleReadFailed;
    // Reached when the input is empty or its length is a whole number of chunks: two full chunks
    // take a third read that returns 0. An empty input still commits an empty output.
    if (n == 0) break;
    if (!ScrambleBlock(in, out, state, kScramblerInitialChain, static_cast<int>(n), mode))
      return kScrambleBlockFailed;
    if (!writeFull(output.get(), out, static_cast<size_t>(n))) return kScrambleWriteFailed;
    // A short chunk can only be the last one.
    if (n < kScrambleChunkSize) break;
  }
  if (const int committed = output.commit(); committed != kScrambleDone) return committed;
  // The output is already in place at this point, even when closing the input is reported as a
  // failure.
  if (!input.close()) return kScrambleCannotClose;
  return kScrambleDone;
}

// Scrambles a whole buffer in place, chunk by chunk, as a file run would.
int scrambleInPlace(BYTE* data, size_t size, const std::string& key, int mode) {
  BYTE state[kStateSize];
  if (const int made = makeState(key, state); made != kScrambleDone) return made;
  // Cuts the data where scrambleFileRun does, with the shorter rest last, so memory and file runs
  // give the same bytes. Empty data runs no chunk, but the key has been checked by then.
  for (size_t offset = 0; offset < size; offset += kScrambleChunkSize) {
    const int n = static_cast<int>(std::min<size_t>(kScrambleChunkSize, size - offset));
    if (!ScrambleBlock(data + offset, data + offset, state, kScramblerInitialChain, n, mode))
      return kScrambleBlockFailed;
  }
  return kScrambleDone;
}

// Any mode other than kScrambleEncipher counts as deciphering, as in scrambleChunk.
const char16_t* modeName(int mode) { return mode == kScrambleEncipher ? u"Encipher" : u"Decipher"; }

}  // namespace

int ExpandScrambleKey(BYTE* expanded, int length, const BYTE* key, int keyLength) {
  // Both lengths must be at least 1. The byte at key[keyLength] is never read, because keyByte
  // supplies the zero, so the key needs no terminator.
  if (!expanded || !key || length < 1 || keyLength < 1) return 0;
  // The walk runs k[0] … k[L-1], L, then k[L] (the terminating zero) back down to k[1], the
  // position itself, and again, until the buffer is full.
  auto keyByte = [&](int j) -> BYTE { return j < keyLength ? key[j] : 0; };
  int p = 0;
  int j = 0;
  bool forward = true;
  // The two-byte key "ab" fills the buffer with a, b, 2, 0, b, 5, a, b, 2, 0, b, 11: the length
  // follows the upward walk and the position follows the downward one.
  while (p < length) {
    expanded[p] = keyByte(j);
    j += forward ? 1 : -1;
    if (j == 0) {
      forward = true;
      // The extra byte takes a slot of its own, which may lie past the end of the buffer, hence
      // the test.
      if (++p < length) expanded[p] = static_cast<BYTE>(p);
    } else if (j == keyLength) {
      forward = false;
      if (++p < length) expanded[p] = static_cast<BYTE>(keyLength);
    }
    ++p;
  }
  return 1;
}

// The RC4 key schedule over `length` entries; expanded must hold that many bytes. Entries are only
// swapped after the first loop, so for lengths up to 256 each value from 0 to length - 1 stays in
// the state exactly once.
int ScrambleKeySchedule(const BYTE* expanded, BYTE* state, int length) {
  if (!expanded || !state || length <= 0) return 0;
  for (int i = 0; i < length; ++i) state[i] = static_cast<BYTE>(i);
  unsigned j = 0;
  for (int i = 0; i < length; ++i) {
    // With expanded[0] = 3 the first round gives j = 0 + 0 + 3 and swaps entries 0 and 3.
    j = (j + state[i] + expanded[i]) % static_cast<unsigned>(length);
    std::swap(state[i], state[j]);
  }
  return 1;
}

// One step on its own. The state needs at least `modulus` entries. A missing state or a modulus
// outside 1 to 256 returns the value unchanged and leaves the state alone.
BYTE ScrambleByte(BYTE* state, BYTE value, int modulus) {
  if (!state || modulus < 1 || modulus > kStateSize) return value;
  return stepAny(state, value, static_cast<unsigned>(modulus));
}

// Changes the state in place for the next call. The length also picks the modulus of the steps, so
// the same bytes cut into other chunks come out differently. A refused length returns 0 before
// anything is touched.
int ScrambleBlock(const BYTE* input, BYTE* output, BYTE* state, BYTE initialChain, int length, int mode) {
  if (!input || !output || !state || length <= 0 || length > kScrambleChunkSize) return 0;
  if (length == kScrambleChunkSize) {
    // The step of a full chunk always swaps state[1] with state[state[1]]: state[1] is carried in
    // a register from one step to the next (and kept in memory too, where the lookup may read it).
    unsigned first = state[1];
    scrambleChunk(input, output, initialChain, length, mode, [state, &first](BYTE v) {
      // With state[1] = 7 and state[7] = 20, the swap leaves 7 in state[7] and 20 in state[1], the
      // lookup uses index 27, and the next step starts from 20. y must be read before state[x] is
      // overwritten.
      const unsigned x = first;
      const unsigned y = state[x];
      state[x] = static_cast<BYTE>(x);
      state[1] = static_cast<BYTE>(y);
      first = y;
      return static_cast<BYTE>(v ^ state[(x + y) & 0xFF]);
    });
  } else {
    // A shorter chunk uses its own length as modulus, so only the first n state entries are
    // swapped or looked up.
    const unsigned n = static_cast<unsigned>(length);
    scrambleChunk(input, output, initialChain, length, mode, [state, n](BYTE v) { return stepAny(state, v, n); });
  }
  return 1;
}

int ScrambleFile(const char* inputPath, const char* outputPath, const char* key, int mode) {
  // Null paths become empty text for the log only; the run itself has its own null check.
  return logged(scrambleFileRun(inputPath, outputPath, key, mode), modeName(mode), inputPath ? inputPath : "",
                outputPath ? outputPath : "");
}

int EncipherFile(LPCWSTR plainPath, LPCWSTR cipherPath, LPCWSTR key) {
  if (!plainPath || !cipherPath || !key) return logged(kScrambleMissingArgument, u"Encipher", "", "");
  // The temporary strings live until the whole call has returned, so their c_str() pointers stay
  // valid throughout the run.
  return ScrambleFile(NativePath(plainPath).c_str(), NativePath(cipherPath).c_str(), Utf16ToUtf8(key).c_str(),
                      kScrambleEncipher);
}

int DecipherFile(LPCWSTR cipherPath, LPCWSTR plainPath, LPCWSTR key) {
  if (!plainPath || !cipherPath || !key) return logged(kScrambleMissingArgument, u"Decipher", "", "");
  return ScrambleFile(NativePath(cipherPath).c_str(), NativePath(plainPath).c_str(), Utf16ToUtf8(key).c_str(),
                      kScrambleDecipher);
}

int DecipherToMemory(LPCWSTR cipherPath, LPCWSTR key, std::string& plain) {
  if (!cipherPath || !key) return logged(kScrambleMissingArgument, u"Decipher", "", "(memory)");
  const std::string path = NativePath(cipherPath);
  auto run = [&]() -> int {
    // Bounded and non-blocking: a FIFO or a device in a list's place is refused at once.
    std::string data;
    switch (ReadWholeRegularFile(path, data)) {
      case WholeFileRead::ok: break;
      case WholeFileRead::missing:
      case WholeFileRead::notRegular: return kScrambleCannotOpen;
      case WholeFileRead::tooLarge:
      case WholeFileRead::failed: return kScrambleReadFailed;
    }
    const int result =
        scrambleInPlace(reinterpret_cast<BYTE*>(data.data()), data.size(), Utf16ToUtf8(key), kScrambleDecipher);
    // The caller's string is replaced only on success; after a failure it keeps its old content.
    if (result == kScrambleDone) plain = std::move(data);
    return result;
  };
  return logged(run(), u"Decipher", path, "(memory)");
}

int EncipherFromMemory(std::span<const BYTE> plain, LPCWSTR cipherPath, LPCWSTR key) {
  if (!cipherPath || !key) return logged(kScrambleMissingArgument, u"Encipher", "(memory)", "");
  const std::string path = NativePath(cipherPath);
  auto run = [&]() -> int {
    // Scrambling works in place and the caller's bytes are const, so it runs on a copy.
    std::string data(reinterpret_cast<const char*>(plain.data()), plain.size());
    const int result =
        scrambleInPlace(reinterpret_cast<BYTE*>(data.data()), data.size(), Utf16ToUtf8(key), kScrambleEncipher);
    if (result != kScrambleDone) return result;
    // Opened only after the scrambling has succeeded, so an empty key creates no temporary file.
    ReplacingOutput output(path);
    if (!output.opened()) return kScrambleCannotOpen;
    if (!writeFull(output.get(), reinterpret_cast<const BYTE*>(data.data()), data.size()))
      return kScrambleWriteFailed;
    return output.commit();
  };
  return logged(run(), u"Encipher", "(memory)", path);
}
