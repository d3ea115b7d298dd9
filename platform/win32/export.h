// Symbol visibility of the platform's shared runtime.
//
// The platform libraries build with hidden visibility, so only what a public header declares is
// exported: each public header wraps its declarations in CORVEXA_EXPORT_BEGIN/END. Inline
// functions and templates declared there stay default-visible, so their statics are one per
// process, whichever module instantiates them.
#pragma once

#define CORVEXA_EXPORT __attribute__((visibility("default")))
#define CORVEXA_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define CORVEXA_EXPORT_END _Pragma("GCC visibility pop")
