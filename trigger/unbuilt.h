// Entry points of triggering that are not built yet. Each is a plain empty function in
// trigger/unbuilt.cpp; the module that builds one moves its definition out
// of there (a definition left behind fails to link).
#pragma once

