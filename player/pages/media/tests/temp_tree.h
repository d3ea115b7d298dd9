// A temporary folder tree for one test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mfc/cstring.h"

// Makes a uniquely named root folder on construction and builds paths, files and folders by
// joining relative names to it, until the destructor deletes the lot.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-media-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so root_ is taken only after it
    // succeeds.
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TempTree() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy's destructor would delete the folder still in use.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }
  CString Path(const std::string& relative = "") const {
    return CString(relative.empty() ? root_.c_str() : Native(relative).c_str());
  }
  void File(const std::string& relative, const std::string& content = "x") const {
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the caller opens the file.
    std::ofstream(Native(relative), std::ios::binary) << content;
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(Native(relative)); }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};
