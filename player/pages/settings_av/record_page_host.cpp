/*
 * Keeps one unowned host pointer, which its installer must keep alive.
 */
#include "player/pages/settings_av/record_page_host.h"

namespace {
IRecordPageHost* g_host = nullptr;
}

IRecordPageHost* GetRecordPageHost() { return g_host; }
void SetRecordPageHost(IRecordPageHost* host) { g_host = host; }
