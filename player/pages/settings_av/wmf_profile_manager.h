// The store of the user's custom Windows Media profiles: one ".prx" file per profile in the
// user folder's "record" folder, named by the profile's id, loaded at start and kept as live
// profiles beside their ids; the editor's settings of each live in the registry beside the file.
// UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/pages/settings_av/wmf_profile_info.h"

class CMsProfileLib;
class CVylConfigure;
struct IWMProfile;

class CWmfProfileManager {
 public:
  explicit CWmfProfileManager(CVylConfigure* store);
  ~CWmfProfileManager();
  CWmfProfileManager(const CWmfProfileManager&) = delete;
  CWmfProfileManager& operator=(const CWmfProfileManager&) = delete;

  // Folder = base path, one separator, "record\".
  void SetProfileFolder(const CString& basePath);
  CString GetProfileFolder() const { return folder_; }
  CString GetProfileExtension() const { return extension_; }
  // The file of a profile id: folder, the id as text, ".prx".
  CString ProfilePath(const GUID& id) const;

  void LoadCustomProfiles();
  int GetCustomProfileCount() const { return static_cast<int>(ids_.size()); }
  BOOL GetCustomProfileInfo(int index, WmfProfileInfo* info);
  BOOL HasCustomProfile(const GUID& id) const;
  // No reference is added: valid while the store holds the profile.
  IWMProfile* GetCustomProfile(const GUID& id) const;
  // The store takes over the caller's reference.
  void AddCustomProfile(const GUID& id, IWMProfile* profile);
  // Replaces a stored profile; a profile of an id not stored is released, nothing else changes.
  void ReplaceCustomProfile(const GUID& id, IWMProfile* profile);
  BOOL DeleteCustomProfile(const GUID& id);

  CMsProfileLib* Builder() const { return builder_.get(); }

 private:
  int IndexOf(const GUID& id) const;

  CString extension_ = u".prx";
  CString folder_;
  std::unique_ptr<CMsProfileLib> builder_;
  CVylConfigure* store_;
  std::vector<GUID> ids_;
  std::vector<ComPtr<IWMProfile>> profiles_;
};
