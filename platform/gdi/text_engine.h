// Private to platform/gdi: the one Pango context over our fontconfig set, shared by GDI and GDI+.
#pragma once

#include <pango/pango.h>

#include <mutex>

namespace gdi_detail {

// Hold TextLock() while using the context or its layouts.
std::mutex& TextLock();
PangoContext* TextContext();

}  // namespace gdi_detail
