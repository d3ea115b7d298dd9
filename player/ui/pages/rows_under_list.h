// The position label and scroll arrows of a page whose list its own code places by aspect. The
// pages file fits every row to an aspect's height alike, which at 4:3, 16:9 and 16:10 put them
// partly or wholly under that list; they are kept just below the list instead.
#pragma once

#include <initializer_list>

class CVylPage;

// Moves the layout rows of `ids` to start just below `listBottom` (design units of the page's
// aspect), kept inside the page's height, and places the page's controls again.
void KeepRowsUnderList(CVylPage& page, int listBottom, std::initializer_list<int> ids);
// The bottom of the page's control `listId` in design units; -1 when it is not there.
int ListBottomOf(const CVylPage& page, int listId);
