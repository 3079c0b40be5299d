// Entry points of the settings that are not built yet: the start-up
// self-check of the settings layout. A plain function in config/unbuilt.cpp;
// the module that builds it moves the definition out of there (a definition
// left behind fails to link).
#pragma once

int VERIF_VARCONF();  // 0 when the settings layout checks out
