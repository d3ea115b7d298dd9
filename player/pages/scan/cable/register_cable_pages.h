// The cable scan, scan-settings and signal pages' makers.
#pragma once

class PageFactory;

void RegisterCableScanPages(PageFactory& factory);
