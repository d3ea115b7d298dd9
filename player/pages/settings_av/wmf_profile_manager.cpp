/*
 * Keeps the user's Windows Media profiles in memory, one file per profile in the "record" folder,
 * each file named after the profile's id. Two parallel lists hold the ids and the profile objects:
 * an index means the same profile in both, so they have to grow and shrink together. The folder
 * must be set before profiles are loaded or deleted, because paths are built from it. Adding and
 * replacing change only the lists, while deleting also removes the file and the store's entry.
 */
#include "player/pages/settings_av/wmf_profile_manager.h"

#include <cstring>

#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "player/base/path_utils.h"
#include "player/base/text_utils.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/ms_profile_lib.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Copies a text into a field of `capacity` characters, cut at a character boundary (never inside
// a surrogate pair) and always terminated.
template <size_t N>
void CopyCut(const std::u16string& text, WCHAR (&field)[N]) {
  // One place is kept for the terminator. With a field of 4 and the text "ab" plus a surrogate
  // pair, 3 units would fit, but the third is the first half of the pair, so the count drops to 2
  // and the field holds "ab".
  size_t count = text.size() < N - 1 ? text.size() : N - 1;
  if (count < text.size() && count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
  std::memcpy(field, text.data(), count * sizeof(WCHAR));
  field[count] = 0;
}

// Asks twice, first without a buffer for the length and then for the text. A failure or a length
// of 0 gives an empty text, so a profile without a description is no error.
std::u16string ProfileText(IWMProfile* profile, bool description) {
  DWORD length = 0;
  HRESULT hr = description ? profile->GetDescription(nullptr, &length) : profile->GetName(nullptr, &length);
  if (FAILED(hr) || length == 0) return {};
  std::u16string text(length, u'\0');
  hr = description ? profile->GetDescription(text.data(), &length) : profile->GetName(text.data(), &length);
  if (FAILED(hr)) return {};
  // The reported length includes the terminator, so the text is cut at the first zero to keep it
  // out of the string.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

}  // namespace

CWmfProfileManager::CWmfProfileManager(CVylConfigure* store)
    : builder_(std::make_unique<CMsProfileLib>()), store_(store) {
  if (FAILED(builder_->Initialize())) {
    // An empty `builder_` is the mark for a library that did not start; the methods that need it
    // test for that first.
    builder_.reset();
    OutputDebugStringW(u"[Debug][CWmfProfileManager::CWmfProfileManager] Initialize fail \n");
  }
}

CWmfProfileManager::~CWmfProfileManager() = default;

// Adds the separator only where the base path lacks it: "C:\Users" and "C:\Users\" both give
// "C:\Users\record\". ProfilePath relies on the closing backslash.
void CWmfProfileManager::SetProfileFolder(const CString& basePath) {
  std::u16string folder(basePath.GetString());
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  folder += u"record\\";
  folder_ = CString(folder.c_str());
}

CString CWmfProfileManager::ProfilePath(const GUID& id) const {
  CString path;
  path.Format(u"%s%s%s", folder_.GetString(), KORVAN::UTIL::GuidToText(id).GetString(), extension_.GetString());
  return path;
}

// Adds to what is already held and does not look for duplicates, so it is meant to run once, after
// the folder is set. A file that is no profile, or whose name is no id, is logged and skipped, and
// the others still load.
void CWmfProfileManager::LoadCustomProfiles() {
  if (!builder_) return;
  std::vector<CString> files;
  KORVAN::UTIL::ListFilesByExtension(folder_, extension_, files);
  const std::u16string folder(folder_.GetString());
  for (const CString& file : files) {
    ComPtr<IWMProfile> profile;
    if (FAILED(builder_->LoadProfileFromFile(file, reinterpret_cast<IWMProfile**>(&profile)))) {
      CString line;
      line.Format(u"[Error][CWmfProfileManager::LoadCustomProfiles] %s is no profile, skipped\n", file.GetString());
      OutputDebugStringW(line.GetString());
      continue;
    }
    // The base name: the path without the folder part and the extension.
    std::u16string name(file.GetString());
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) name = name.substr(slash + 1);
    const std::u16string extension(extension_.GetString());
    // The extension is removed only where the name really ends in it; what is left must be the
    // id's text in the form ProfilePath writes.
    if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      name.resize(name.size() - extension.size());
    GUID id{};
    if (!KORVAN::UTIL::TextToGuid(CString(name.c_str()), &id)) {
      CString line;
      line.Format(u"[Error][CWmfProfileManager::LoadCustomProfiles] %s names no profile id, skipped\n",
                  file.GetString());
      OutputDebugStringW(line.GetString());
      continue;
    }
    // Both lists are extended only after the file and its name have passed, so a skipped file
    // cannot shift one against the other.
    ids_.push_back(id);
    profiles_.push_back(profile);
  }
}

int CWmfProfileManager::IndexOf(const GUID& id) const {
  for (size_t i = 0; i < ids_.size(); ++i)
    if (SameGuid(ids_[i], id)) return static_cast<int>(i);
  return -1;
}

// Sets the fields of the streams it finds and leaves the others alone, so the caller has to pass a
// zeroed record; otherwise an audio profile could keep the video flag of an earlier one.
BOOL CWmfProfileManager::GetCustomProfileInfo(int index, WmfProfileInfo* info) {
  if (index < 0 || index >= GetCustomProfileCount() || info == nullptr) return FALSE;
  if (!builder_) return TRUE;
  IWMProfile* profile = profiles_[static_cast<size_t>(index)].Get();
  std::vector<WmfStreamInfo> streams;
  if (FAILED(builder_->GetProfileStreamInfo(profile, &streams))) return FALSE;
  CopyCut(ProfileText(profile, false), info->name);
  CopyCut(ProfileText(profile, true), info->description);
  info->profileId = ids_[static_cast<size_t>(index)];
  for (const WmfStreamInfo& stream : streams) {
    // Kind 1 is video, with width, height and bit rate in the first three values. Kind 2 is audio,
    // with sample rate, bits, channels and bit rate. If a profile has several streams of one kind,
    // the last one counts.
    if (stream.kind == 1) {
      info->hasVideo = 1;
      info->videoWidth = static_cast<DWORD>(stream.values[0]);
      info->videoHeight = static_cast<DWORD>(stream.values[1]);
      info->videoBitrate = static_cast<DWORD>(stream.values[2]);
    } else if (stream.kind == 2) {
      info->hasAudio = 1;
      info->audioSamplesPerSec = static_cast<DWORD>(stream.values[0]);
      info->audioBitsPerSample = static_cast<WORD>(stream.values[1]);
      info->audioChannels = static_cast<WORD>(stream.values[2]);
      info->audioBitrate = static_cast<DWORD>(stream.values[3]);
    }
  }
  return TRUE;
}

BOOL CWmfProfileManager::HasCustomProfile(const GUID& id) const { return IndexOf(id) >= 0 ? TRUE : FALSE; }

// The pointer is lent without an added reference, so it holds only until the profile is replaced
// or deleted. An unknown id gives null.
IWMProfile* CWmfProfileManager::GetCustomProfile(const GUID& id) const {
  const int index = IndexOf(id);
  return index >= 0 ? profiles_[static_cast<size_t>(index)].Get() : nullptr;
}

// Takes over the caller's reference: Attach does not add one, so the caller must not release the
// profile afterwards. The id is not checked against the list; for an id already held,
// ReplaceCustomProfile is the call to use.
void CWmfProfileManager::AddCustomProfile(const GUID& id, IWMProfile* profile) {
  ComPtr<IWMProfile> taken;
  taken.Attach(profile);
  ids_.push_back(id);
  profiles_.push_back(std::move(taken));
}

// The caller gives up its reference here too, whether or not the id is known. On a match the old
// profile object is released and the entry keeps its position.
void CWmfProfileManager::ReplaceCustomProfile(const GUID& id, IWMProfile* profile) {
  ComPtr<IWMProfile> taken;
  taken.Attach(profile);
  const int index = IndexOf(id);
  if (index < 0) return;  // not kept: the reference goes with `taken`
  profiles_[static_cast<size_t>(index)] = std::move(taken);
}

// An unknown id returns FALSE before anything is touched. Otherwise both lists drop the same
// index, which keeps the later entries paired.
BOOL CWmfProfileManager::DeleteCustomProfile(const GUID& id) {
  const int index = IndexOf(id);
  if (index < 0) return FALSE;
  profiles_.erase(profiles_.begin() + index);
  ids_.erase(ids_.begin() + index);
  DeleteFileW(ProfilePath(id).GetString());  // a missing or locked file stays; the profile is gone
  if (store_ != nullptr) store_->DeleteCustomProfile(KORVAN::UTIL::GuidToText(id));
  return TRUE;
}
