// The satellite scan pages' makers.
#pragma once

class PageFactory;

void RegisterSatScanPages(PageFactory& factory);
