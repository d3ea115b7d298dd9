// Local servers: classes served by a program of their own. A client's CoCreateInstance with
// CLSCTX_LOCAL_SERVER connects to the server's Unix-domain socket in $XDG_RUNTIME_DIR, or starts
// the program named by HKCR\CLSID\{clsid}\LocalServer32 with "-Embedding" and waits, bounded,
// for it to register its class object (CoRegisterClassObject with CLSCTX_LOCAL_SERVER listens).
// Calls to a dead peer fail with RPC_E_DISCONNECTED; a peer that does not answer within the call
// time-out gives RPC_E_TIMEOUT.
//
// Time-outs (milliseconds) may be set through the environment: CORVEXA_COM_START_TIMEOUT_MS
// (default 20000) and CORVEXA_COM_CALL_TIMEOUT_MS (default 10000).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <string>

#include "platform/com/combase.h"

// Where the server of `clsid` listens: in the private runtime folder; empty when there is none.
std::string LocalServerSocketPath(REFCLSID clsid);

// Writes HKCR\CLSID\{clsid}\LocalServer32 (the program path) and the class name: what a
// server's "/RegServer" does. UnregisterLocalServer removes the class key.
HRESULT RegisterLocalServer(REFCLSID clsid, const std::u16string& programPath, const std::u16string& name);
HRESULT UnregisterLocalServer(REFCLSID clsid);
// Registers `programPath` unless the class's registration names a program that is there: a fresh
// machine, and a registration left naming a program that was moved or deleted, both get it.
// S_FALSE when a working registration stays; an error when `programPath` is no program either.
HRESULT EnsureLocalServerRegistered(REFCLSID clsid, const std::u16string& programPath, const std::u16string& name);

// For a server program: blocks until it has served at least one object and the last one is gone
// (every client released it or died), or until `firstClientMs` passes with no client at all.
// Returns TRUE when clients came and went, FALSE on the time-out. While `keepAlive` (asked
// about every 200 ms of real time, with no lock held) answers true, neither ends it: a service
// with work still due stays up without clients.
BOOL LocalServerRunUntilIdle(DWORD firstClientMs, const std::function<bool()>& keepAlive = {});

// Objects this process serves to others right now (for tests and diagnostics).
size_t LocalServerExportedCount();

CORVEXA_EXPORT_END
