/*
 * Buffers bytes between a CFile and its callers, and turns object graphs, counts, strings and
 * times into a tagged byte stream and back. An archive either loads or stores, and the same buffer
 * serves as read-ahead or as pending output. Classes and objects draw their numbers from one
 * shared sequence, so a repeated one is written as its index. Both directions must therefore
 * number things in the same order: a class after its description, an object before its body.
 * Loading archives also form a per-thread list through which a deleted object is removed from
 * their maps.
 */
#include "platform/mfc/archive.h"

#include <algorithm>
#include <memory>

#include "platform/win32/utf.h"

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr WORD kBigObjectTag = 0x7FFF;
// Keeps every index clear of the top bit, which marks a class in a 32-bit tag.
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
constexpr DWORD kTime64Marker = 0x8000000A;
// Objects nest as deep as the stored classes do (a few levels); past this a damaged or hostile
// file would otherwise recurse until the stack runs out.
constexpr int kMaxObjectDepth = 64;

// Archives loading on this thread (a list through their own links, so nothing here needs
// destroying at thread exit), so a deleted object can be dropped from their maps.
thread_local CArchive* tLoadingArchives = nullptr;

}  // namespace

// A mode without the load bit means storing. The buffer holds at least 512 bytes, whatever size is
// asked for, and only loading archives join the thread's list.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : file_(file), loading_((mode & load) != 0), buffer_(static_cast<size_t>(std::max(bufferSize, 512))) {
  if (loading_) {
    loadMap_.resize(1);  // entry 0: the null object
    loadingListHead_ = &tLoadingArchives;
    nextLoading_ = *loadingListHead_;
    if (nextLoading_) nextLoading_->previousLoading_ = this;
    *loadingListHead_ = this;
  }
}

CArchive::~CArchive() {
  if (loading_) {
    if (previousLoading_) {
      previousLoading_->nextLoading_ = nextLoading_;
    } else {
      *loadingListHead_ = nextLoading_;  // the list of the thread that made this archive
    }
    if (nextLoading_) nextLoading_->previousLoading_ = previousLoading_;
  }
  if (closed_) return;
  try {
    Close();
  } catch (const CException&) {
    // Destructors must not throw; callers that care about write errors call Close.
  }
}

// Does not return, so callers carry on as if the condition they tested holds.
void CArchive::Fail(int cause) const {
  throw CArchiveException(cause, file_ ? file_->GetFilePath() : CString());
}

// The flag is set before flushing, so if the flush throws, the destructor does not try it again.
void CArchive::Close() {
  if (closed_) return;
  closed_ = true;
  Flush();
}

// Pending output is dropped, and a loading archive leaves the file where its read-ahead ended,
// because the destructor then skips Close.
void CArchive::Abort() { closed_ = true; }

void CArchive::Flush() {
  if (!loading_) {
    FlushBuffer();
  } else if (bufferPos_ < bufferEnd_) {
    // Give back what was read ahead, so the file stands right after the last byte loaded.
    LONGLONG unread = static_cast<LONGLONG>(bufferEnd_ - bufferPos_);
    // Emptying the buffer makes the next Read refill from the new file position. With 4096 bytes
    // buffered and 100 consumed, the seek goes back 3996.
    bufferPos_ = bufferEnd_ = 0;
    file_->Seek(-unread, CFile::current);
  }
}

void CArchive::FlushBuffer() {
  if (bufferEnd_ == 0) return;
  size_t count = bufferEnd_;
  // Cleared before the write, so a write that throws does not leave the same bytes queued for a
  // second attempt.
  bufferEnd_ = 0;
  file_->Write(buffer_.data(), static_cast<UINT>(count));
}

void CArchive::Write(const void* data, UINT count) {
  if (loading_) Fail(CArchiveException::readOnly);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (count >= buffer_.size()) {
    // Earlier small writes must reach the file first, or the stream would be out of order.
    FlushBuffer();
    file_->Write(bytes, count);
    return;
  }
  // The count is below the buffer size here, so it fits once the buffer has been emptied.
  if (bufferEnd_ + count > buffer_.size()) FlushBuffer();
  memcpy(buffer_.data() + bufferEnd_, bytes, count);
  bufferEnd_ += count;
}

// Returns fewer bytes than asked when the file runs out; ReadExact turns that into an endOfFile
// exception.
UINT CArchive::Read(void* data, UINT count) {
  if (!loading_) Fail(CArchiveException::writeOnly);
  BYTE* bytes = static_cast<BYTE*>(data);
  UINT done = 0;
  while (done < count) {
    if (bufferPos_ == bufferEnd_) {
      // Large reads go straight to the file.
      if (count - done >= buffer_.size()) return done + file_->Read(bytes + done, count - done);
      bufferPos_ = 0;
      bufferEnd_ = file_->Read(buffer_.data(), static_cast<UINT>(buffer_.size()));
      if (bufferEnd_ == 0) break;
    }
    size_t n = std::min<size_t>(count - done, bufferEnd_ - bufferPos_);
    memcpy(bytes + done, buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CArchive::ReadExact(void* data, UINT count) {
  if (Read(data, count) != count) Fail(CArchiveException::endOfFile);
}

ULONGLONG CArchive::GetBytesLeft() const {
  ULONGLONG length = file_->GetLength();
  ULONGLONG position = file_->GetPosition();
  // The comparison prevents an unsigned wrap when the position lies beyond the end.
  return (bufferEnd_ - bufferPos_) + (length > position ? length - position : 0);
}

// Lets a length taken from the file be checked before memory is allocated for it.
void CArchive::RequireBytes(ULONGLONG count) const {
  if (count <= bufferEnd_ - bufferPos_) return;  // already buffered: no need to ask the file
  if (count > GetBytesLeft()) Fail(CArchiveException::endOfFile);
}

DWORD CArchive::NextMapIndex() {
  if (mapCount_ > kMaxMapCount) Fail(CArchiveException::badIndex);
  return mapCount_++;
}

void CArchive::WriteClass(const CRuntimeClass* runtimeClass) {
  if (loading_) Fail(CArchiveException::readOnly);
  if (!runtimeClass || runtimeClass->m_wSchema == 0xFFFF) Fail(CArchiveException::badClass);
  auto known = storeMap_.find(runtimeClass);
  if (known != storeMap_.end()) {
    DWORD index = known->second;
    // Index 5 is written as 0x8005. Index 0x7FFF needs the long form, because with the class bit
    // added it would read as the new-class tag, 0xFFFF.
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(kClassTag | index);
    } else {
      *this << kBigObjectTag << (kBigClassTag | index);
    }
    return;
  }
  *this << kNewClassTag;
  runtimeClass->Store(*this);
  storeMap_[runtimeClass] = NextMapIndex();
}

void CArchive::WriteObject(const CObject* object) {
  if (loading_) Fail(CArchiveException::readOnly);
  if (!object) {
    *this << kNullTag;
    return;
  }
  auto known = storeMap_.find(object);
  if (known != storeMap_.end()) {
    DWORD index = known->second;
    // 0x7FFF is excluded because it is the escape announcing a 32-bit index.
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(index);
    } else {
      *this << kBigObjectTag << index;
    }
    return;
  }
  WriteClass(object->GetRuntimeClass());
  // Numbered before Serialize, so a cycle leading back to this object writes its index instead of
  // recursing forever.
  storeMap_[object] = NextMapIndex();
  // Serialize only changes the object when loading.
  const_cast<CObject*>(object)->Serialize(*this);
}

// Returns null when the tag is not a class, handing the object index (0 for null) to the caller
// through objectTag. A caller that passes no objectTag accepts only classes.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* objectTag) {
  if (!loading_) Fail(CArchiveException::writeOnly);
  WORD tag = 0;
  *this >> tag;
  DWORD fullTag = 0;
  if (tag == kBigObjectTag) {
    *this >> fullTag;
  } else {
    // Widens a short tag to the 32-bit layout by moving the class bit to the top: 0x8005 becomes
    // 0x80000005, while 0x0005 stays 5.
    fullTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  if (!(fullTag & kBigClassTag)) {
    if (!objectTag) Fail(CArchiveException::badIndex);
    *objectTag = fullTag;
    return nullptr;
  }

  CRuntimeClass* runtimeClass = nullptr;
  UINT foundSchema = 0;
  // Tests the short tag, since class index 0x7FFF in long form gives the same fullTag, 0x80007FFF,
  // as a new class does.
  if (tag == kNewClassTag) {
    runtimeClass = CRuntimeClass::Load(*this, &foundSchema);
    if (!runtimeClass || runtimeClass->m_wSchema == 0xFFFF) Fail(CArchiveException::badClass);
    UINT classSchema = runtimeClass->m_wSchema & ~VERSIONABLE_SCHEMA;
    // A class at schema 3 rejects data of schema 2 unless it is flagged versionable; then the 2 is
    // passed on for its Serialize to act on.
    if (classSchema != foundSchema && !(runtimeClass->m_wSchema & VERSIONABLE_SCHEMA)) {
      Fail(CArchiveException::badSchema);
    }
    DWORD index = NextMapIndex();
    loadMap_.resize(index + 1);
    loadMap_[index] = {runtimeClass, nullptr, foundSchema};
  } else {
    DWORD index = fullTag & ~kBigClassTag;
    // The index must name a class seen before, not an object.
    if (index == 0 || index >= loadMap_.size() || !loadMap_[index].runtimeClass) Fail(CArchiveException::badIndex);
    runtimeClass = loadMap_[index].runtimeClass;
    foundSchema = loadMap_[index].schema;
  }
  if (requested && !runtimeClass->IsDerivedFrom(requested)) Fail(CArchiveException::badClass);
  if (schema) *schema = foundSchema;
  return runtimeClass;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) { return ReadObject(requested, true); }

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* requested) { return ReadObject(requested, false); }

CObject* CArchive::ReadObject(const CRuntimeClass* requested, bool allowReference) {
  UINT schema = 0;
  DWORD objectTag = 0;
  CRuntimeClass* runtimeClass = ReadClass(requested, &schema, &objectTag);
  if (!runtimeClass) {
    if (objectTag == 0) return nullptr;
    // Refusing back references means each non-null result is a newly created object, so two
    // callers never receive the same one to own.
    if (!allowReference) Fail(CArchiveException::badIndex);
    // The index must name an object seen before, not a class.
    if (objectTag >= loadMap_.size() || !loadMap_[objectTag].object) Fail(CArchiveException::badIndex);
    CObject* object = loadMap_[objectTag].object;
    if (requested && !object->IsKindOf(requested)) Fail(CArchiveException::badClass);
    return object;
  }

  std::unique_ptr<CObject> object(runtimeClass->CreateObject());
  if (!object) Fail(CArchiveException::badClass);
  // Registered before its body is read, so the body may refer back to it.
  DWORD index = NextMapIndex();
  loadMap_.resize(index + 1);
  loadMap_[index].object = object.get();
  loadedObjects_[object.get()] = index;
  if (objectDepth_ >= kMaxObjectDepth) Fail(CArchiveException::badIndex);
  // A nested object overwrites the schema, so the outer object's value is put back once the nested
  // one is loaded.
  UINT savedSchema = objectSchema_;
  objectSchema_ = schema;
  ++objectDepth_;
  try {
    object->Serialize(*this);  // on a fault the object is deleted and forgets itself
  } catch (...) {
    --objectDepth_;
    throw;
  }
  --objectDepth_;
  objectSchema_ = savedSchema;
  return object.release();
}

void CArchive::ForgetObject(const CObject* object) {
  for (CArchive* archive = tLoadingArchives; archive; archive = archive->nextLoading_) {
    auto it = archive->loadedObjects_.find(object);
    if (it == archive->loadedObjects_.end()) continue;
    // A later reference to this index now fails with badIndex instead of returning a dangling
    // pointer.
    archive->loadMap_[it->second].object = nullptr;
    archive->loadedObjects_.erase(it);
  }
}

UINT CArchive::GetObjectSchema() {
  // Valid once per object, as in the framework.
  UINT schema = objectSchema_;
  objectSchema_ = static_cast<UINT>(-1);
  return schema;
}

// 65534 fits the short form; 65535 is the escape value itself, so it is written as 0xFFFF followed
// by a DWORD.
void CArchive::WriteCount(DWORD_PTR count) {
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
  } else {
    *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
  }
}

DWORD_PTR CArchive::ReadCount() {
  WORD shortCount = 0;
  *this >> shortCount;
  DWORD_PTR count = shortCount;
  if (shortCount == 0xFFFF) {
    DWORD longCount = 0;
    *this >> longCount;
    count = longCount;
  }
  // Every element takes at least one byte.
  RequireBytes(count);
  return count;
}

// Each width escalates to the next when all its bits are set: byte, word, dword, then 64 bits. The
// word 0xFFFE after the first 0xFF byte marks UTF-16 text, and the length then starts over from a
// byte.
ULONGLONG CArchive::ReadStringLength(bool* unicode) {
  *unicode = false;
  BYTE byteLength = 0;
  *this >> byteLength;
  if (byteLength < 0xFF) return byteLength;
  WORD wordLength = 0;
  *this >> wordLength;
  if (wordLength == 0xFFFE) {
    *unicode = true;
    *this >> byteLength;
    if (byteLength < 0xFF) return byteLength;
    *this >> wordLength;
  }
  if (wordLength < 0xFFFF) return wordLength;
  DWORD dwordLength = 0;
  *this >> dwordLength;
  if (dwordLength < 0xFFFFFFFF) return dwordLength;
  ULONGLONG longLength = 0;
  *this >> longLength;
  return longLength;
}

// Lengths count characters, not bytes. A narrow length of 0xFFFE goes out as a DWORD, because as a
// word it would be taken for the UTF-16 marker.
void CArchive::WriteStringLength(ULONGLONG length, bool unicode) {
  if (unicode) *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
  if (length < 0xFF) {
    *this << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else if (length < 0xFFFFFFFF) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(0xFFFFFFFF) << length;
  }
}

CArchive& operator<<(CArchive& ar, const CString& text) {
  ar.WriteStringLength(static_cast<ULONGLONG>(text.GetLength()), true);
  // "abc" becomes 0xFF, 0xFFFE, 3 and then six bytes of text.
  ar.Write(text.GetString(), static_cast<UINT>(text.GetLength() * sizeof(WCHAR)));
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& text) {
  bool unicode = false;
  ULONGLONG length = ar.ReadStringLength(&unicode);
  ULONGLONG bytes = unicode ? length * sizeof(WCHAR) : length;
  // Keeps the byte count within a UINT: 0x7FFFFFFF UTF-16 units take 0xFFFFFFFE bytes.
  if (length > 0x7FFFFFFF) throw CArchiveException(CArchiveException::endOfFile);
  ar.RequireBytes(bytes);
  if (unicode) {
    std::u16string units(static_cast<size_t>(length), u'\0');
    ar.Read(units.data(), static_cast<UINT>(bytes));
    text = CString(std::move(units));
  } else {
    std::string narrow(static_cast<size_t>(length), '\0');
    ar.Read(narrow.data(), static_cast<UINT>(bytes));
    // Text without the UTF-16 marker is decoded as UTF-8.
    text = CString(Utf8ToUtf16(narrow));
  }
  return ar;
}

CArchive& operator<<(CArchive& ar, const CStringA& text) {
  ar.WriteStringLength(static_cast<ULONGLONG>(text.GetLength()), false);
  ar.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
  return ar;
}

// Going through CString lets this accept either stored form.
CArchive& operator>>(CArchive& ar, CStringA& text) {
  CString wide;
  ar >> wide;
  text = CStringA(wide);
  return ar;
}

CArchive& operator<<(CArchive& ar, CTime time) { return ar << kTime64Marker << time.GetTime(); }

// The first DWORD decides the form: the marker announces 64-bit seconds, and anything else is the
// time itself, so 0xFFFFFFFF loads as -1.
CArchive& operator>>(CArchive& ar, CTime& time) {
  DWORD first = 0;
  ar >> first;
  if (first == kTime64Marker) {
    LONGLONG seconds = 0;
    ar >> seconds;
    time = CTime(seconds);
  } else {
    // Legacy form: the value itself, a signed 32-bit time.
    time = CTime(static_cast<LONGLONG>(static_cast<int32_t>(first)));
  }
  return ar;
}

CArchive& operator<<(CArchive& ar, const CObject* object) {
  ar.WriteObject(object);
  return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& object) {
  // Passing null skips the class check, so the caller must verify the type of what it gets.
  object = ar.ReadObject(nullptr);
  return ar;
}
