// The wrapper the player writes and reads its XML data files through: one object either builds
// a new document with tab indentation and saves it, or opens a document and hands out the
// root's children one by one. Free functions read names, texts, attributes and child values of
// nodes; a null node reads as the empty text.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msxml/xmldom.h"
#include "platform/win32/types.h"

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Writing.
  int Create(std::u16string_view rootName);
  int AddDeclaration();
  XmlDomNode CreateElement(std::u16string_view name);
  XmlDomNode CreateTextElement(std::u16string_view name, std::u16string_view text);
  int AppendText(XmlDomNode& parent, std::u16string_view text);
  int AppendChild(XmlDomNode& parent, const XmlDomNode& child, int depth);
  int AddTextElement(XmlDomNode& parent, std::u16string_view name, std::u16string_view text, int depth);
  int SetAttribute(XmlDomNode& element, std::u16string_view name, std::u16string_view value);
  int Save(std::u16string_view path);
  // The bytes Save would write, for callers that encipher without a plain temporary file.
  int SaveToBuffer(std::string& bytes);

  // Reading.
  int Open(std::u16string_view path);
  // As Open, from bytes in memory (a deciphered file).
  int OpenBuffer(std::span<const BYTE> bytes);
  int SelectRoot(std::u16string_view rootName);
  bool AtEnd() const;
  XmlDomNode NextChild();

  void Release();

  // 0 empty, 1 opened for reading, 2 created for writing.
  int GetState() const { return state_; }
  // The created root when writing, the document element after SelectRoot when reading.
  XmlDomNode& GetRoot() { return root_; }

 private:
  bool ensureDocument();

  int state_ = 0;
  std::unique_ptr<XmlDomDocument> document_;
  XmlDomNode root_;
  std::unique_ptr<XmlDomNodeList> children_;
  int nextIndex_ = 0;
  int childCount_ = 0;
};

std::u16string XmlNodeName(const XmlDomNode& node);
std::u16string XmlNodeText(const XmlDomNode& node);
std::u16string XmlAttributeAt(const XmlDomNode& node, int index);
std::u16string XmlGetAttribute(const XmlDomNode& node, std::u16string_view name);
// Leading white space, an optional sign, then digits; 0 when there are none.
int XmlNodeInt(const XmlDomNode& node);
bool XmlNodeBool(const XmlDomNode& node);
void XmlChildTexts(const XmlDomNode& node, std::vector<std::u16string>& texts);
std::u16string XmlChildText(const XmlDomNode& node, std::u16string_view name);
int XmlChildInt(const XmlDomNode& node, std::u16string_view name);
