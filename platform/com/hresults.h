// HRESULT codes of the object runtime that the Win32 error list does not carry.
#pragma once

#include "platform/win32/export.h"
// Supplies result codes for the object runtime, each behind its own #ifndef, so a definition
// already made by the Win32 error header is kept; that is why that header is included before the
// list. The casts turn unsigned literals into HRESULT values, whose top bit decides between
// failure and success. RPC_E_TIMEOUT, 0x8001011F, has the bit set and is a failure, while
// MK_S_MONIKERALREADYREGISTERED, 0x000401E7, has it clear and passes SUCCEEDED.
CORVEXA_EXPORT_BEGIN

#include "platform/win32/errors.h"

#ifndef CO_E_CLASSSTRING
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3u)
#endif
#ifndef CO_E_DLLNOTFOUND
#define CO_E_DLLNOTFOUND static_cast<HRESULT>(0x800401F8u)
#endif
#ifndef CO_E_ERRORINDLL
#define CO_E_ERRORINDLL static_cast<HRESULT>(0x800401F9u)
#endif
#ifndef CO_E_OBJNOTREG
#define CO_E_OBJNOTREG static_cast<HRESULT>(0x800401FBu)
#endif
#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106u)
#endif
#ifndef MK_S_MONIKERALREADYREGISTERED
#define MK_S_MONIKERALREADYREGISTERED static_cast<HRESULT>(0x000401E7u)
#endif
#ifndef REGDB_E_IIDNOTREG
#define REGDB_E_IIDNOTREG static_cast<HRESULT>(0x80040155u)
#endif

#ifndef RPC_E_DISCONNECTED
#define RPC_E_DISCONNECTED static_cast<HRESULT>(0x80010108u)
#endif
#ifndef RPC_E_TIMEOUT
#define RPC_E_TIMEOUT static_cast<HRESULT>(0x8001011Fu)
#endif
#ifndef RPC_E_INVALID_DATAPACKET
#define RPC_E_INVALID_DATAPACKET static_cast<HRESULT>(0x80010009u)
#endif
#ifndef CO_E_SERVER_EXEC_FAILURE
#define CO_E_SERVER_EXEC_FAILURE static_cast<HRESULT>(0x80080005u)
#endif
#ifndef CONNECT_E_NOCONNECTION
#define CONNECT_E_NOCONNECTION static_cast<HRESULT>(0x80040200u)
#endif
#ifndef CONNECT_E_CANNOTCONNECT
#define CONNECT_E_CANNOTCONNECT static_cast<HRESULT>(0x80040202u)
#endif
#ifndef DISP_E_MEMBERNOTFOUND
#define DISP_E_MEMBERNOTFOUND static_cast<HRESULT>(0x80020003u)
#endif
#ifndef DISP_E_UNKNOWNNAME
#define DISP_E_UNKNOWNNAME static_cast<HRESULT>(0x80020006u)
#endif
#ifndef DISP_E_BADPARAMCOUNT
#define DISP_E_BADPARAMCOUNT static_cast<HRESULT>(0x8002000Eu)
#endif

CORVEXA_EXPORT_END
