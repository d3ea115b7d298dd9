// The text form of a Windows Media profile that SaveProfile gives and LoadProfileByData reads:
// an XML "profile" element (version, name, description, id) with one "streamconfig" per stream
// (type, number, names, bit rate, buffer window) holding its "wmmediatype" (subtype, sample
// flags, format type and the format block in hexadecimal).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/dshow/record/wm_interfaces.h"

std::u16string ProfileToText(IWMProfile* profile);
// NS_E_INVALID_PROFILE-like failures come back as E_INVALIDARG; nothing is made then.
HRESULT ProfileFromText(const std::u16string& text, IWMProfile** profile);

CORVEXA_EXPORT_END
