// A channel of the guide page as the grid reads it: the page owns the entries and their list and
// hands the list to the grid; the grid only reads them while the list is set.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/list.h"

class CEpgList;

struct CEpgCtrlData {
  CString text1;                // shown in the grid's name column
  CString text2;
  CEpgList* epgList = nullptr;  // null when the channel has no guide data
  int value = 0;
};

using CEpgCtrlDataList = CList<CEpgCtrlData*, CEpgCtrlData*>;
