// The language resource holder: texts, images and page layouts of one language and one screen
// aspect, read from the resource folder's XML files. A switch of language, aspect or file
// loads the new set aside and takes it only when it loaded whole, so a failed switch keeps
// everything the player showed before.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CUiCtrlList;
class SkinImage;
class CUiTabCtrlList;
class XmlDomNode;
namespace KORVAN::LOG {
struct NamedLogger;
}

struct ResLanguageEntry {
  CString description;
  int32_t languageId = 0;
};

class CResHolder {
 public:
  CResHolder(const CString& resFolder, const CString& resFileName, int languageId, int aspectIndex);
  virtual ~CResHolder();
  CResHolder(const CResHolder&) = delete;
  CResHolder& operator=(const CResHolder&) = delete;

  // Loads the current file, language and aspect; on failure the holder keeps what it held.
  BOOL Init();
  void Clear();

  BOOL SetResourceFile(const CString& name);
  BOOL SetLanguage(int languageId);
  BOOL SetAspectIndex(int aspectIndex);
  void GetResourceFileName(CString& name) const { name = resFileName_; }
  void GetResFolder(CString& folder) const { folder = resFolder_; }
  int GetLanguageId() const { return languageId_; }
  int GetAspectIndex() const { return aspectIndex_; }

  BOOL LoadStrById(int stringId, CString& text, const WCHAR* defaultText = nullptr);
  BOOL LoadStrWithColon(int stringId, CString& text);
  BOOL GetStringByIndex(unsigned index, int& stringId, CString& text) const;

  // New bitmaps the caller deletes; null when the id is unknown or its file does not decode.
  HBITMAP LoadBmpById(int imageId);
  HBITMAP LoadAlphaBmpById(int imageId);
  // The cached bitmap itself, or null: shared with every holder that read the same file, so
  // read-only.
  HBITMAP GetCachedBitmap(int imageId) const;

  BOOL GetLanguageList(std::vector<ResLanguageEntry>& languages);

  void SetCountryCode(int code) { countryCode_ = code; }
  BOOL LoadPageLayout(int pageId, CUiCtrlList* list, bool wizardMode);
  BOOL LoadPageTabs(const int& pageId, const bool& wizardMode, CUiTabCtrlList* tabs);
  BOOL ParseCtrlNode(const XmlDomNode& control, CUiCtrlList* list, bool wizardMode);

  // Text and image lookups that found nothing, since construction; the shipped skin keeps it 0.
  int GetMissCount() const { return missCount_; }

  struct Loaded;

 private:
  // Reads the files and texts for these settings (images at their first ask); null (and logged)
  // on failure.
  std::unique_ptr<Loaded> LoadSet(const CString& fileName, int languageId, int aspectIndex);
  std::shared_ptr<const SkinImage> LoadImageFile(const std::u16string& relativePath) const;
  // A cached image of the set, decoded at its first ask; null when none of the id decodes.
  std::shared_ptr<const SkinImage> CachedImage(int imageId) const;
  // The image of an id, cached or read on demand; null when the id is unknown or does not decode.
  std::shared_ptr<const SkinImage> FindImage(int imageId);
  CString FullPath(const std::u16string& name) const;
  std::u16string LanguageText() const;

  CString resFolder_;
  CString resFileName_;
  int languageId_ = 0;
  int aspectIndex_ = 0;
  int countryCode_ = 1;
  std::unique_ptr<Loaded> loaded_;
  mutable std::set<std::u16string> badImagesLogged_;
  int missCount_ = 0;
  KORVAN::LOG::NamedLogger* logger_ = nullptr;
};
