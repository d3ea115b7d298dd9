// The device layer as devctl and schedctl start and drive it (devctl_session.cpp): the
// configuration folder, each card's program list ("devctl_programs_<card name>.txt", written by
// devctl scan), the stand-ins and graph library registered, a program tuned and recorded.
#pragma once

#include <string>

#include "player/data/program_info.h"
#include "player/device/control/vyl_control.h"

// The configuration folder, made when missing.
CString Home();
std::string ListPath(const CString& cardName);
std::string ListPath(KORVAN::CONTROL::CVylControl& vyl, INT card);
// The stand-ins, record classes and the graph library; the layer's log with DEVCTL_LOG=1.
void Setup();
INT FirstSource(KORVAN::CONTROL::CVylControl& vyl, INT index, bool digital);
// The card number (the catalogue's) of device index `device`; -1 when none.
INT CardOfDevice(KORVAN::CONTROL::CVylControl& vyl, INT device);
bool SelectDigitalSource(KORVAN::CONTROL::CVylControl& vyl, INT card, KORVAN::DEVICE::CommParams* params, INT input = 0);
std::string ProgramLine(const KORVAN::PROGRAM::BaseProgramInfo& program, INT input);
bool ParseProgramLine(const std::string& text, KORVAN::PROGRAM::BaseProgramInfo* program, INT* input);
// The program of this service id in the list (0: the list's first).
bool FindProgram(const std::string& listPath, LONG serviceId, KORVAN::PROGRAM::BaseProgramInfo* program, INT* input);
// Source, program and the running state of the program of this service id on device `card`.
bool TuneProgram(KORVAN::CONTROL::CVylControl& vyl, INT card, LONG serviceId, KORVAN::PROGRAM::BaseProgramInfo* program,
                 KORVAN::DEVICE::CommParams* params);
// Record format 1 (an MPEG program stream) of the tuned program into `out`.
bool StartProgramRecord(KORVAN::CONTROL::CVylControl& vyl, INT card, const std::string& out, INT splitSize);
