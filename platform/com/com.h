// Everything of the object runtime in one include.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/oleauto.h"
#include "platform/com/rot.h"
#include "platform/com/unknown.h"

CORVEXA_EXPORT_END
