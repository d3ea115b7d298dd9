// CTuningSpaceContainer: the system's tuning spaces (CLSID_SystemTuningSpaces), kept in the
// registry store under HKEY_LOCAL_MACHINE\SOFTWARE\Corvexa\Tuning Spaces, one key per unique
// name, so every process sees the same spaces and a name is taken once (the key's creation is
// the one atomic step). The "ATSC" space is put there when it is missing.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/bda/ctuningspace.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/com/object.h"

inline constexpr const char16_t* kTuningSpacesKey = u"SOFTWARE\\Corvexa\\Tuning Spaces";

class CTuningSpaceContainer : public ComObject<ITuningSpaceContainer> {
 public:
  CTuningSpaceContainer();

  HRESULT get_Count(LONG* count) override;
  HRESULT get_Item(VARIANT index, ITuningSpace** space) override;
  HRESULT put_Item(VARIANT index, ITuningSpace* space) override;
  HRESULT FindID(ITuningSpace* space, LONG* id) override;
  HRESULT Add(ITuningSpace* space, VARIANT* newIndex) override;
  HRESULT get_EnumTuningSpaces(IEnumTuningSpaces** enumerator) override;
  HRESULT Remove(VARIANT index) override;

  // Every stored space in index order (damaged entries are skipped).
  static std::vector<ComPtr<CTuningSpace>> LoadAll();
};

// An enumerator over a fixed list of spaces; hands out clones.
ComPtr<IEnumTuningSpaces> MakeTuningSpaceEnumerator(std::vector<ComPtr<CTuningSpace>> spaces);

CORVEXA_EXPORT_END
