// Conversions between the digital program record layouts and the bounded text-field copies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "interfaces/program_records.h"

// Conversions from the stored newest form to the older layouts the getters hand out.
// Every byte not copied is zero; texts are cut so the terminator always fits.
DVBTProgramInfoW ToDVBTProgramInfoW(const DVBTProgramInfoWEx& from);
DVBTProgramInfo ToDVBTProgramInfo(const DVBTProgramInfoWEx& from);
DVBSProgramInfoW ToDVBSProgramInfoW(const DVBSProgramInfoWEx& from);
DVBSProgramInfo ToDVBSProgramInfo(const DVBSProgramInfoWEx& from);
ATSCProgramInfoW ToATSCProgramInfoW(const ATSCProgramInfoWEx2& from);
ATSCProgramInfo ToATSCProgramInfo(const ATSCProgramInfoWEx2& from);

// Bounded, always-terminated copies into fixed text fields. The narrow copy converts
// UTF-16 to the ANSI code page (UTF-8 here) and never splits a sequence.
void CopyTextField(WCHAR* field, size_t units, std::u16string_view text);
void CopyTextField(char* field, size_t bytes, std::u16string_view text);
std::u16string_view TextFieldView(const WCHAR* field, size_t units);
