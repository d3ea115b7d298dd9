// The makers of the channel-scan and signal pages, registered with the page factory.
#pragma once

class PageFactory;

void RegisterScanPages(PageFactory& factory);
