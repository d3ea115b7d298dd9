// The UI's input-type codes and the predicates every page classifies an input with. Small on
// purpose: pages include it (or vyl_control_fwd.h) where they only name inputs.
#pragma once

#include "platform/win32/types.h"

namespace KORVAN::CONTROL {

// Input-type codes.
enum InputType : INT { kInputAnalogTV = 1, kInputComposite, kInputSVideo, kInputFM, kInputDVBT, kInputDVBS, kInputDVBC,
                       kInputATSC, kInputATSCQAM, kInputDMBTH, kInputComponent, kInputHDMI, kInputDSub };
bool IsAnalogInputType(INT type);   // 1, 2, 3, 4, 11, 12
bool IsDigitalInputType(INT type);  // 5 to 10

// Input-source predicates on a UI input code.
bool IsAnalogSource(INT type);
bool IsDigitalSource(INT type);
bool IsExternalSource(INT type);
inline bool IsAnalogTVSource(INT type) { return type == kInputAnalogTV; }
inline bool IsRadioSource(INT type) { return type == kInputFM; }
inline bool IsHDSource(INT type) { return type == kInputComponent || type == kInputHDMI; }
inline bool IsDSubSource(INT type) { return type == kInputDSub; }
inline bool IsNoInputSource(INT type) { return type == 0; }

// Video-window states handed to CVylControl::SetProgram.
enum VideoWindowState : INT { kWindowPreview = 2, kWindowTimeShift = 4, kWindowPip = 6 };

}  // namespace KORVAN::CONTROL
