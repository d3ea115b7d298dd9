// The page the factory makes for a class that is not built yet: it derives from the class's
// base, shows the layout of the id it is built under, and names its class in the title.
#pragma once

#include "player/ui/pages/page_factory.h"

class CVylPage;

CVylPage* MakeStubPage(const PageTableRow& row, CPageLinker* linker);
