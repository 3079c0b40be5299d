// Entry points and values of the record files that are not built yet:
// background block saving, disk transfer, the
// disks found and the recording position without a second USB port. Each is
// a plain empty function (or a plain variable with its default) in
// records/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link).
#pragma once
#include <cstdint>

#include "platform/machine.h"

void COM_TRANSFERDISQUE();
void POSITION_SANS_USB2();
// NombreDisque, the disks found: platform/machine.h.
