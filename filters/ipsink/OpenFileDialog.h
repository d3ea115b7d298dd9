// ChooseOpenFile: the open-file dialog the pages' Browse buttons show, made of the standard
// controls (the window layer has none): a file name, the current folder's files matching the
// chosen filter, the filter list, OK and Cancel.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/user/user_types.h"

struct OpenFileRequest {
  HWND owner = nullptr;
  std::string title;
  std::string fileName;  // preset
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  std::string defaultExtension;  // added to a typed name without one
};

// True with the chosen path (in the current folder unless typed with a folder).
bool ChooseOpenFile(const OpenFileRequest& request, std::string* path);

// The files of `folder` matching `pattern` ("*.bin", "*.*"), case-insensitively, sorted.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern);
