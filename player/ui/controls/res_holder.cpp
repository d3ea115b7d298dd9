/*
 * Loads the texts, images and page layouts of a skin for one language and aspect ratio and hands
 * them out by numeric id. LoadSet reads the main document, follows it to the strings, images and
 * pages documents and prepares the lists of cached entries. Its result replaces loaded_ only when
 * every step succeeded, so a failed change of file, language or aspect leaves the earlier set in
 * use. Text and image lookups try the cached entries first and then query the document for the
 * uncached ones. LoadPageLayout and LoadPageTabs build control entries through ParseCtrlNode,
 * which fetches captions with LoadStrById. Before a successful load, and after Clear, lookups find
 * nothing.
 */
#include "player/ui/controls/res_holder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/ui/controls/skin_files.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace {

constexpr int kColonStringId = 405;
constexpr COLORREF kDefaultTextColor = 0xFFF5F5;  // RGB(245,245,255)

// Each byte is widened to one UTF-16 unit, which is right for ASCII only.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The result must match the asratio attribute of the main document. Every index other than 1, 2
// and 3 means 5_4.
std::u16string AspectText(int aspectIndex) {
  switch (aspectIndex) {
    case 1: return u"4_3";
    case 2: return u"16_9";
    case 3: return u"16_10";
    default: return u"5_4";
  }
}

// Leading blanks, a sign, then digits; no digits give 0. The text is UTF-16 or, from an element
// view, UTF-8: only ASCII counts either way.
template <class Char>
int ParseNumberOf(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  // One sign at most is taken: "-5" gives -5, while "--5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The cap keeps a long run of digits from overflowing 64 bits. Once at 2^32 the value stays
    // there, and its low 32 bits are 0, so "99999999999" gives 0.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
  }
  // Going through uint32_t keeps the low 32 bits: "4294967295" gives -1, the same as "-1".
  return static_cast<int>(static_cast<uint32_t>(negative ? -value : value));
}
int ParseNumber(std::u16string_view text) { return ParseNumberOf(text); }
int ParseNumber(std::string_view text) { return ParseNumberOf(text); }

// "%x" with an optional 0x prefix.
template <class Char>
uint32_t ParseHexOf(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The prefix is skipped only when both of its characters are there. "0x0409" and "0409" both
  // give 1033.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const Char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Unsigned arithmetic wraps, so only the last eight digits count: "0x123456789" gives
    // 0x23456789.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}
uint32_t ParseHex(std::u16string_view text) { return ParseHexOf(text); }
uint32_t ParseHex(std::string_view text) { return ParseHexOf(text); }

// A missing attribute and one without digits both give 0, so a caller cannot tell them from a
// written "0".
int AttrNumber(const XmlDomNode& node, std::u16string_view name) {
  const auto value = node.getAttribute(name);
  return value ? ParseNumber(*value) : 0;
}

// Page layouts are read through element views: a page's controls ask hundreds of lookups, and a
// view answers each without an XPath query or a conversion to UTF-16.
int AttrNumber(const XmlElementView& element, const char* name) {
  const auto value = element.attribute(name);
  return value ? ParseNumber(*value) : 0;
}

// Only the exact text "1" sets the flag: "true" or " 1" gives FALSE.
BOOL AttrFlag(const XmlElementView& element, const char* name) {
  const auto value = element.attribute(name);
  return value && *value == "1" ? TRUE : FALSE;
}

// The first child element named `name`, as the XPath step `name` selects it.
XmlElementView FirstChild(const XmlElementView& parent, std::string_view name) {
  for (XmlElementView child = parent.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.name() == name) return child;
  }
  return {};
}

// UTF-8 text against an ASCII name.
bool SameAscii(std::string_view text, std::u16string_view name) {
  // The sizes are compared first because std::equal would otherwise read past a shorter text. The
  // cast stops a byte above 127 from being sign-extended before the comparison.
  return text.size() == name.size() && std::equal(name.begin(), name.end(), text.begin(),
                                                  [](char16_t a, char b) { return a == static_cast<unsigned char>(b); });
}

}  // namespace

namespace {

using TextList = std::vector<std::pair<int, CString>>;
// The image files with their ids in document order, and where each id's files are.
struct ImageFileList {
  std::vector<std::pair<int, std::u16string>> files;
  // Holds indexes into files, in document order. Files with the ids 7, 9, 7 give 7 -> {0, 2} and 9
  // -> {1}.
  std::unordered_map<int, std::vector<size_t>> byId;
};

// What `query` selects of a shared document, read by `read` once per document and query: a
// shared document never changes. A list goes with the last holder of its document.
template <class List>
std::shared_ptr<const List> ReadOnce(const std::shared_ptr<const XmlDomDocument>& doc, const std::u16string& query,
                                     List (*read)(const XmlDomDocument&, const std::u16string&)) {
  struct Entry {
    // Weak, so that an entry does not keep its document alive. For the same reason a List must
    // hold copies and no shared pointer to the document, or the entry would never expire.
    std::weak_ptr<const XmlDomDocument> doc;
    std::u16string query;
    std::shared_ptr<const List> list;
  };
  // Static in a template: each List type has its own lock and its own store. The reader is not
  // part of the key, so within one type a query must always go with the same reader.
  static std::mutex lock;
  static auto* entries = new std::vector<Entry>;  // never destroyed, as the parsed skin files' store
  // Held during the read as well, so two threads asking for the same list do not both build it.
  std::lock_guard<std::mutex> guard(lock);
  std::erase_if(*entries, [](const Entry& e) { return e.doc.expired(); });
  for (const Entry& e : *entries) {
    if (e.doc.lock() == doc && e.query == query) return e.list;
  }
  auto list = std::make_shared<const List>(read(*doc, query));
  entries->push_back(Entry{doc, query, list});
  return list;
}

// The texts with an id, empty ones passed over.
TextList ReadTexts(const XmlDomDocument& doc, const std::u16string& query) {
  TextList texts;
  for (const XmlDomNode& node : doc.selectNodes(query)) {
    std::u16string text = node.text();
    if (text.empty()) continue;
    // A text without an id attribute is stored under id 0.
    texts.emplace_back(AttrNumber(node, u"id"), CString(std::move(text)));
  }
  texts.shrink_to_fit();
  return texts;
}

// The image files with an id, those without a path passed over.
ImageFileList ReadImageFiles(const XmlDomDocument& doc, const std::u16string& query) {
  ImageFileList list;
  for (const XmlDomNode& node : doc.selectNodes(query)) {
    std::u16string path = node.selectSingleNode(u"path").text();
    if (path.empty()) continue;
    const int id = AttrNumber(node, u"id");
    // The index is noted before the file is added: the current size is the position the file is
    // about to take.
    list.byId[id].push_back(list.files.size());
    list.files.emplace_back(id, std::move(path));
  }
  return list;
}

}  // namespace

// The documents, images and the cached texts are shared (skin_files, ReadOnce): read-only here.
// A cached image is decoded at its first ask, not with the set: a page uses few of them.
struct CResHolder::Loaded {
  std::u16string stringsFile, imagesFile, pagesFile;
  std::shared_ptr<const TextList> textCache;
  std::shared_ptr<const ImageFileList> imageFiles;
  std::shared_ptr<const XmlDomDocument> stringsDoc, imagesDoc, pagesDoc;

  // Guards imageRead and images, which CachedImage fills on demand.
  std::mutex imagesLock;
  // Tells a file not yet tried from one that failed to decode, since both have a null image. The
  // bits share storage, so even different indexes need the lock.
  std::vector<bool> imageRead;  // by the index in imageFiles
  std::vector<std::shared_ptr<const SkinImage>> images;
};

// Only stores the settings. Nothing is read until Init or one of the setters loads a set.
CResHolder::CResHolder(const CString& resFolder, const CString& resFileName, int languageId, int aspectIndex)
    : resFolder_(resFolder), resFileName_(resFileName), languageId_(languageId), aspectIndex_(aspectIndex),
      logger_(KORVAN::LOG::GetLogger(u"CResHolder")) {}

CResHolder::~CResHolder() {
  Clear();
  KORVAN::LOG::ReleaseLogger(logger_);
}

void CResHolder::Clear() { loaded_.reset(); }

CString CResHolder::FullPath(const std::u16string& name) const {
  CString path = resFolder_;
  path += u"/";
  path += CString(name);
  return path;
}

std::u16string CResHolder::LanguageText() const {
  char text[16];
  // Language 1033 becomes "0x0409". The digits are lower case and XPath compares text exactly, so
  // an id written "0x040A" in a document would not match "0x040a".
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(languageId_) & 0xFFFFu);
  return Ascii(text);
}

BOOL CResHolder::Init() {
  std::unique_ptr<Loaded> set = LoadSet(resFileName_, languageId_, aspectIndex_);
  if (!set) return FALSE;
  loaded_ = std::move(set);
  return TRUE;
}

namespace {

// Logs the reason itself, so callers only pass the null on.
std::shared_ptr<const XmlDomDocument> OpenDocument(const CString& path, KORVAN::LOG::NamedLogger* logger) {
  XmlParseError error;
  std::shared_ptr<const XmlDomDocument> doc = skin_files::Document(path.GetString(), &error);
  if (doc) return doc;
  KORVAN::LOG::LogError(logger, u"cannot read %s: %s (line %d)", path.GetString(), error.reason.c_str(),
                        static_cast<int>(error.line));
  return nullptr;
}

}  // namespace

// Works on its parameters and changes neither the settings nor loaded_. That lets the setters try
// a new value while the members still describe the set in use.
std::unique_ptr<CResHolder::Loaded> CResHolder::LoadSet(const CString& fileName, int languageId, int aspectIndex) {
  auto set = std::make_unique<Loaded>();
  char lang[16];
  // Built from the parameter and not with LanguageText, which reads languageId_: during
  // SetLanguage that member still holds the old language.
  std::snprintf(lang, sizeof lang, "0x%04x", static_cast<unsigned>(languageId) & 0xFFFFu);
  const std::u16string language = Ascii(lang);

  if (fileName.GetLength() == 0) {
    KORVAN::LOG::LogError(logger_, u"no resource file name");
    return nullptr;
  }
  {
    const std::shared_ptr<const XmlDomDocument> main = OpenDocument(FullPath(fileName.GetString()), logger_);
    if (!main) return nullptr;
    // For language 1033 and aspect index 2 this is
    // /resource/language[@id="0x0409"][@asratio="16_9"]/, to which the element names are appended.
    const std::u16string prefix =
        u"/resource/language[@id=\"" + language + u"\"][@asratio=\"" + AspectText(aspectIndex) + u"\"]/";
    set->stringsFile = main->selectSingleNode(prefix + u"strings").text();
    set->imagesFile = main->selectSingleNode(prefix + u"images").text();
    set->pagesFile = main->selectSingleNode(prefix + u"pages").text();
  }
  // Pairs of pointers into the set, so the loop below fills its members directly.
  const std::pair<const std::u16string*, std::shared_ptr<const XmlDomDocument>*> files[] = {
      {&set->stringsFile, &set->stringsDoc}, {&set->imagesFile, &set->imagesDoc}, {&set->pagesFile, &set->pagesDoc}};
  for (const auto& [name, doc] : files) {
    // The name is empty when the main document has no entry for this language and aspect. One
    // missing name fails the whole set.
    if (name->empty()) {
      KORVAN::LOG::LogError(logger_, u"%s names no files for language %s, aspect %s", fileName.GetString(),
                            language.c_str(), AspectText(aspectIndex).c_str());
      return nullptr;
    }
    *doc = OpenDocument(FullPath(*name), logger_);
    if (!*doc) return nullptr;
  }

  // The language is part of the query, so holders of the same strings document share a list per
  // language.
  set->textCache = ReadOnce(
      set->stringsDoc, u"/resource/language[@id=\"" + language + u"\"]/strings/text[@cached=\"1\"]", ReadTexts);
  set->imageFiles = ReadOnce(set->imagesDoc, u"/resource/images/file[@cached=\"1\"]", ReadImageFiles);
  // Both vectors run parallel to imageFiles->files and must keep its size, as CachedImage indexes
  // them without a check.
  set->imageRead.assign(set->imageFiles->files.size(), false);
  set->images.resize(set->imageFiles->files.size());
  return set;
}

BOOL CResHolder::SetResourceFile(const CString& name) {
  std::unique_ptr<Loaded> set = LoadSet(name, languageId_, aspectIndex_);
  if (!set) return FALSE;
  resFileName_ = name;
  loaded_ = std::move(set);
  return TRUE;
}

// languageId_ and loaded_ change together: later text and page queries are built from languageId_
// and run on the documents of loaded_.
BOOL CResHolder::SetLanguage(int languageId) {
  std::unique_ptr<Loaded> set = LoadSet(resFileName_, languageId, aspectIndex_);
  if (!set) return FALSE;
  languageId_ = languageId;
  loaded_ = std::move(set);
  return TRUE;
}

// The aspect decides only which files the main document names. No later query uses it.
BOOL CResHolder::SetAspectIndex(int aspectIndex) {
  std::unique_ptr<Loaded> set = LoadSet(resFileName_, languageId_, aspectIndex);
  if (!set) return FALSE;
  aspectIndex_ = aspectIndex;
  loaded_ = std::move(set);
  return TRUE;
}

std::shared_ptr<const SkinImage> CResHolder::LoadImageFile(const std::u16string& relativePath) const {
  const CString path = FullPath(relativePath);
  std::shared_ptr<const SkinImage> image = skin_files::Image(path.GetString());
  // The path is remembered only after a failure, and insert reports true just the first time, so a
  // bad image that is asked for repeatedly is logged once.
  if (!image && badImagesLogged_.insert(path.GetString()).second) {
    KORVAN::LOG::LogWarn(logger_, u"image %s does not decode or exceeds 8192 x 8192", path.GetString());
  }
  return image;
}

// Tries the cached texts, then the uncached ones of the current language, then the default. FALSE
// is returned even when the default was used, and the miss is counted. Without a default, text
// keeps its old value if the id is nowhere among the uncached texts.
BOOL CResHolder::LoadStrById(int stringId, CString& text, const WCHAR* defaultText) {
  if (loaded_) {
    for (const auto& [id, cached] : *loaded_->textCache) {
      if (id == stringId) {
        text = cached;
        return TRUE;
      }
    }
    for (const XmlDomNode& node : loaded_->stringsDoc->selectNodes(
             u"/resource/language[@id=\"" + LanguageText() + u"\"]/strings/text[@cached=\"0\"]")) {
      if (AttrNumber(node, u"id") != stringId) continue;
      std::u16string value = node.text();
      if (!value.empty()) {
        text = CString(std::move(value));
        return TRUE;
      }
      // An element with the id but no content empties the caller's text, and the search goes on to
      // a later element of the same id.
      text = CString();
    }
  }
  ++missCount_;
  if (defaultText != nullptr) text = defaultText;
  return FALSE;
}

BOOL CResHolder::LoadStrWithColon(int stringId, CString& text) {
  CString colon;
  const int misses = missCount_;
  LoadStrById(kColonStringId, colon);
  missCount_ = misses;  // a language without a colon text is not a lookup the caller made
  // On failure no colon is added, and text is as LoadStrById left it.
  if (!LoadStrById(stringId, text)) return FALSE;
  text += colon;
  return TRUE;
}

// Covers the cached texts only, in document order. A caller can count up from 0 until FALSE, which
// leaves both outputs untouched.
BOOL CResHolder::GetStringByIndex(unsigned index, int& stringId, CString& text) const {
  if (!loaded_ || index >= loaded_->textCache->size()) return FALSE;
  stringId = (*loaded_->textCache)[index].first;
  text = (*loaded_->textCache)[index].second;
  return TRUE;
}

std::shared_ptr<const SkinImage> CResHolder::CachedImage(int imageId) const {
  if (!loaded_) return nullptr;
  Loaded& set = *loaded_;
  // Held while a file is decoded, so a second thread asking for the same image waits and then
  // finds it ready.
  std::lock_guard<std::mutex> guard(set.imagesLock);
  const auto found = set.imageFiles->byId.find(imageId);
  if (found == set.imageFiles->byId.end()) return nullptr;
  // The first of the id that decodes, as if all had been decoded with the set.
  for (const size_t i : found->second) {
    // A failure is remembered too. If an id has files 0 and 2 and file 0 does not decode, later
    // asks go straight on to file 2 without trying file 0 again.
    if (!set.imageRead[i]) {
      set.images[i] = LoadImageFile(set.imageFiles->files[i].second);
      set.imageRead[i] = true;
    }
    if (set.images[i]) return set.images[i];
  }
  return nullptr;
}

// The handle belongs to the shared image and is no copy, so the caller must not delete it.
// Uncached images are not looked for, and no miss is counted.
HBITMAP CResHolder::GetCachedBitmap(int imageId) const {
  const std::shared_ptr<const SkinImage> image = CachedImage(imageId);
  return image ? image->Bitmap() : nullptr;
}

std::shared_ptr<const SkinImage> CResHolder::FindImage(int imageId) {
  if (auto image = CachedImage(imageId)) return image;
  if (!loaded_) return nullptr;
  // Uncached files are looked up in the document at every call, and the set keeps no reference to
  // the result.
  for (const XmlDomNode& node : loaded_->imagesDoc->selectNodes(u"/resource/images/file[@cached=\"0\"]")) {
    if (AttrNumber(node, u"id") != imageId) continue;
    const std::u16string path = node.selectSingleNode(u"path").text();
    if (path.empty()) continue;
    if (auto image = LoadImageFile(path)) return image;
  }
  return nullptr;
}

HBITMAP CResHolder::LoadBmpById(int imageId) {
  const std::shared_ptr<const SkinImage> image = FindImage(imageId);
  if (!image) {
    ++missCount_;
    return nullptr;
  }
  // The caller gets its own copy and must free it with DeleteObject. Width and height 0 keep the
  // original size.
  return static_cast<HBITMAP>(CopyImage(image->Bitmap(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

HBITMAP CResHolder::LoadAlphaBmpById(int imageId) {
  const std::shared_ptr<const SkinImage> image = FindImage(imageId);
  if (!image) {
    ++missCount_;
    return nullptr;
  }
  // AlphaBlend expects colours already multiplied by their alpha when it uses per-pixel alpha,
  // hence a separate bitmap from the one LoadBmpById copies.
  HBITMAP premultiplied = image->Premultiplied();
  if (premultiplied == nullptr) return nullptr;
  return static_cast<HBITMAP>(CopyImage(premultiplied, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

BOOL CResHolder::GetLanguageList(std::vector<ResLanguageEntry>& languages) {
  languages.clear();
  // Reads the main document itself and not the loaded set, so the list is available before Init.
  const std::shared_ptr<const XmlDomDocument> main = OpenDocument(FullPath(resFileName_.GetString()), logger_);
  if (!main) return FALSE;
  for (const XmlDomNode& node : main->selectSingleNode(u"/resource").childNodes()) {
    if (node.nodeType() != NODE_ELEMENT) continue;
    const auto idText = node.getAttribute(u"id");
    const int id = static_cast<int>(ParseHex(idText ? *idText : std::u16string()));
    // The main document holds an element per language and aspect, so an id can occur several
    // times. The first one supplies the description.
    if (std::any_of(languages.begin(), languages.end(), [id](const ResLanguageEntry& e) { return e.languageId == id; })) {
      continue;
    }
    languages.push_back({CString(node.getAttribute(u"description").value_or(u"")), id});
  }
  return TRUE;
}

namespace {

void ReadFont(const XmlElementView& element, LOGFONT& font) {
  // A missing child gives 0 and not the value font came with, so a font element has to state every
  // number it needs.
  auto number = [&](const char* name) {
    const XmlElementView child = FirstChild(element, name);
    return child ? ParseNumber(child.text()) : 0;
  };
  font.lfHeight = number("height");
  font.lfWidth = number("width");
  font.lfEscapement = number("escapement");
  font.lfOrientation = number("orientation");
  font.lfWeight = number("weight");
  font.lfItalic = static_cast<BYTE>(number("italic"));
  font.lfUnderline = static_cast<BYTE>(number("underline"));
  font.lfStrikeOut = static_cast<BYTE>(number("strikeout"));
  font.lfCharSet = static_cast<BYTE>(number("charset"));
  font.lfOutPrecision = static_cast<BYTE>(number("outprecision"));
  font.lfClipPrecision = static_cast<BYTE>(number("clipprecision"));
  font.lfQuality = static_cast<BYTE>(number("quality"));
  font.lfPitchAndFamily = static_cast<BYTE>(number("pitchandfamile"));
  const XmlElementView faceElement = FirstChild(element, "facename");
  const std::u16string face = faceElement ? Utf8ToUtf16(faceElement.text()) : std::u16string();
  if (!face.empty()) {
    // The field holds LF_FACESIZE = 32 characters, so a longer name is cut to 31 and leaves room
    // for the terminator. An empty or missing name keeps the face already in font.
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), n, font.lfFaceName);
    font.lfFaceName[n] = 0;
  }
}

}  // namespace

// TRUE does not mean that an entry was added: a control meant for the other mode is passed over
// with TRUE. FALSE means an unknown type or no entry for it.
BOOL CResHolder::ParseCtrlNode(const XmlDomNode& controlNode, CUiCtrlList* list, bool wizardMode) {
  const XmlElementView control = controlNode.elementView();
  // A control without the attribute appears in both modes. With "1" it appears only in wizard
  // mode, with any other value only outside it.
  if (const auto wizard = control.attribute("wizard")) {
    const bool forWizard = *wizard == "1";
    if (forWizard != wizardMode) return TRUE;
  }
  const auto typeName = control.attribute("type");
  const int type = CUiCtrlList::TypeFromName(typeName ? Utf8ToUtf16(*typeName) : std::u16string());
  if (type == kUiNoType) return FALSE;
  UiCtrlEntry* entry = list->NewEntry(type);
  if (entry == nullptr) return FALSE;
  // Owns the entry until AddEntry takes it, so an exception in between does not leak it.
  std::unique_ptr<UiCtrlEntry> owned(entry);

  const bool checkable = type == kUiButton || type == kUiRadio || type == kUiCheckBox;
  const bool hasMode = type == kUiRadio || type == kUiCheckBox || type == kUiLabel || type == kUiComboBox;
  // The comparison relies on the numeric order of the kUi constants: a new type placed before
  // kUiCheckBox would get captions too.
  const bool hasCaption = type <= kUiCheckBox || type == kUiLabel;
  const bool defaultColor = hasCaption;  // the same five types
  entry->id = AttrNumber(control, "id");
  entry->visible = AttrFlag(control, "visible");
  entry->enable = AttrFlag(control, "enable");
  // Fields that do not apply to the type are left as NewEntry made them.
  if (hasMode) entry->mode = AttrNumber(control, "mode");
  if (checkable) entry->checked = AttrFlag(control, "checked");
  entry->tabstop = AttrFlag(control, "tabstop");
  if (type == kUiEditBox) entry->multiline = AttrFlag(control, "multiline");
  if (const XmlElementView rect = FirstChild(control, "rect")) {
    entry->x = AttrNumber(rect, "posx");
    entry->y = AttrNumber(rect, "posy");
    entry->width = AttrNumber(rect, "width");
    entry->height = AttrNumber(rect, "height");
  }
  if (hasCaption) {
    if (const XmlElementView caption = FirstChild(control, "caption")) {
      const std::string idText = caption.text();
      // An empty caption is not looked up, so it does not count as a miss.
      if (!idText.empty()) LoadStrById(ParseNumber(idText), entry->caption);
      if (AttrNumber(caption, "colon") == 1) {
        CString colon;
        LoadStrById(kColonStringId, colon);
        entry->caption += colon;
      }
      if (const auto align = caption.attribute("align")) entry->align = static_cast<int32_t>(ParseHex(*align));
    }
  }
  // Each state takes the first image naming it: one pass over the images, not a query per state.
  std::array<XmlElementView, kUiStateCount> stateImages;
  for (XmlElementView image = control.firstChildElement(); image; image = image.nextSiblingElement()) {
    if (image.name() != "image") continue;
    const auto status = image.attribute("status");
    if (!status) continue;
    for (int state = 0; state < kUiStateCount; ++state) {
      // A filled slot is not overwritten, which makes the first image of a state win. An image
      // with an unknown status fills none.
      if (!stateImages[static_cast<size_t>(state)] && SameAscii(*status, UiStateName(state))) {
        stateImages[static_cast<size_t>(state)] = image;
      }
    }
  }
  // States are added in index order, whatever the order of the images in the document.
  for (int state = 0; state < kUiStateCount; ++state) {
    const XmlElementView& image = stateImages[static_cast<size_t>(state)];
    if (!image) continue;
    const int imageId = ParseNumber(image.text());
    const auto colorText = image.attribute("txtclr");
    COLORREF color = colorText ? ParseHex(*colorText) : 0;
    // For these types a colour of 0, whether written or missing, becomes the default, so plain
    // black cannot be asked for.
    if (color == 0 && defaultColor) color = kDefaultTextColor;
    // Without an image id the state is left out, and its text colour with it.
    if (imageId != 0) entry->states.push_back({state, imageId, color});
  }
  list->AddEntry(owned.release());
  return TRUE;
}

BOOL CResHolder::LoadPageLayout(int pageId, CUiCtrlList* list, bool wizardMode) {
  if (!loaded_ || list == nullptr) return FALSE;
  const std::u16string page =
      u"/resource/language[@id=\"" + LanguageText() + u"\"]/page[@id=\"" + Ascii(std::to_string(pageId)) + u"\"]/";
  LOGFONT font;
  // Each of the three fonts starts from the list's own value, is overridden if the page has the
  // element, and is written back.
  list->GetTitleFont(font);
  if (const XmlDomNode node = loaded_->pagesDoc->selectSingleNode(page + u"titlefont")) ReadFont(node.elementView(), font);
  list->SetTitleFont(font);
  list->GetSubtitleFont(font);
  if (const XmlDomNode node = loaded_->pagesDoc->selectSingleNode(page + u"subtitlefont")) ReadFont(node.elementView(), font);
  list->SetSubtitleFont(font);
  list->GetCtrlFont(font);
  if (const XmlDomNode node = loaded_->pagesDoc->selectSingleNode(page + u"ctrlfont")) ReadFont(node.elementView(), font);
  list->SetCtrlFont(font);

  const XmlDomNodeList controls = loaded_->pagesDoc->selectNodes(page + u"control");
  const int n = static_cast<int>(controls.size());
  const bool shortenPage130 = countryCode_ == 61 && pageId == 130 && n >= 3;
  const bool skipNinthOf122 = countryCode_ == 61 && pageId == 122;
  // Entries made by element 1 and by the last element, -1 when the wizard filter skipped them:
  // the move below needs both.
  int secondEntry = -1;
  int lastEntry = -1;
  for (int i = 0; i < n; ++i) {
    // Keeps the first two elements and the last: with n = 6, elements 2, 3 and 4 are dropped. With
    // n = 3 the range is empty and nothing is dropped.
    if (shortenPage130 && i >= 2 && i <= n - 2) continue;
    if (skipNinthOf122 && i == 8) continue;
    const int before = list->GetCount();
    // One bad control ends the page. The entries added before it stay in the list.
    if (!ParseCtrlNode(controls[static_cast<size_t>(i)], list, wizardMode)) return FALSE;
    // The return value does not tell an added control from a skipped one, but the count does. A
    // new entry goes to the end, so its index is the old count.
    const int made = list->GetCount() > before ? before : -1;
    if (i == 1) secondEntry = made;
    if (i == n - 1) lastEntry = made;
  }
  if (shortenPage130 && secondEntry >= 0 && lastEntry >= 0) {
    // The last control takes over the y of the second one and is handed that entry's index as its
    // new place.
    const int y = list->GetEntry(static_cast<unsigned>(secondEntry))->y;
    list->MoveEntry(static_cast<unsigned>(lastEntry), y, static_cast<unsigned>(secondEntry));
  }
  return TRUE;
}

// Every path returns TRUE, even with nothing loaded or after a bad control, so the result says
// nothing about how many tabs were added.
BOOL CResHolder::LoadPageTabs(const int& pageId, const bool& wizardMode, CUiTabCtrlList* tabs) {
  if (!loaded_ || tabs == nullptr) return TRUE;
  const std::u16string query = u"/resource/language[@id=\"" + LanguageText() + u"\"]/page[@id=\"" +
                               Ascii(std::to_string(pageId)) + u"\"]/tab";
  for (const XmlDomNode& tabNode : loaded_->pagesDoc->selectNodes(query)) {
    std::unique_ptr<UiTabEntry> tab(tabs->NewTab());
    tab->id = AttrNumber(tabNode, u"id");
    tab->caption = AttrNumber(tabNode, u"caption");
    for (const XmlDomNode& control : tabNode.selectNodes(u"control")) {
      // A bad control ends the reading. The tab in progress is freed by its unique_ptr, while the
      // tabs added earlier stay.
      if (!ParseCtrlNode(control, &tab->controls, wizardMode)) return TRUE;
    }
    tabs->AddTab(tab.release());
  }
  return TRUE;
}
