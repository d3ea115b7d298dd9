// The page factory: the one table of page ids the linker builds pages by (the class, the id the
// page is built under and its further construction values), and the makers that page folders
// register for their classes. A row whose class is not registered makes a stub page of the
// built id, which shows that page's layout.
#pragma once

#include <span>
#include <string_view>
#include <vector>

class CPageLinker;
class CVylPage;

// Which base the class of a row derives from.
enum class PageBase { kPage, kMenu, kTabbed };

struct PageTableRow {
  int requestedId;
  const char* className;
  int builtId;     // the id the page is constructed with, and known by
  int value1;      // further construction values; -1 when the class takes none
  int value2;
  PageBase base;
};

struct PageMakeArgs {
  int pageId;  // the built id
  CPageLinker* linker;
  int value1;
  int value2;
};
using PageMaker = CVylPage* (*)(const PageMakeArgs& args);

class PageFactory {
 public:
  PageFactory();

  // Every row of the class gets this maker; false when no row names the class.
  bool Register(std::string_view className, PageMaker maker);
  // The page for a requested id; null for an id outside the table or when memory runs out.
  CVylPage* Create(int requestedId, CPageLinker* linker) const;
  bool IsStub(int requestedId) const;

  static std::span<const PageTableRow> Table();
  static const PageTableRow* Find(int requestedId);

 private:
  std::vector<PageMaker> makers_;  // parallel to Table(), null for a stub
};

// A factory of stubs only (the linker's default).
const PageFactory& StubPageFactory();
