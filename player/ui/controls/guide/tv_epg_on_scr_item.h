// One guide event as the grid placed it: the grid keeps one per drawn cell for hit-testing and
// its own copy as the current item, which can be written to "CurEpgItem.dat".
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/list.h"
#include "platform/mfc/object.h"

class CArchive;
class CEpgEntry;

class CTvEpgOnScrItem : public CObject {
  DECLARE_SERIAL(CTvEpgOnScrItem)

 public:
  CTvEpgOnScrItem();
  ~CTvEpgOnScrItem() override;
  CTvEpgOnScrItem(const CTvEpgOnScrItem&) = delete;
  CTvEpgOnScrItem& operator=(const CTvEpgOnScrItem&) = delete;

  // A copy of every field; the event copy takes the texts, the three values and the times, not
  // the advisories.
  std::unique_ptr<CTvEpgOnScrItem> Copy() const;
  // Takes a copy of `event` as above (null leaves none).
  void SetEvent(const CEpgEntry* event);
  const CEpgEntry* GetEvent() const { return event_; }

  // Row, cell, event, the two channel texts and the value; the channel position, the event
  // index and the grid start stay out of the file.
  void Serialize(CArchive& ar) override;

  int row = 0;
  RECT cell{};
  CString channelText1;
  CString channelText2;
  int channelValue = 0;
  POSITION channelPosition = nullptr;
  int eventIndex = -1;
  CTime gridStart;

 private:
  CEpgEntry* event_ = nullptr;  // owned
};
