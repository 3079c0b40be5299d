// Entry points and values of the paper output that are not built yet. Each
// is a plain empty function (or a plain variable with its default) in
// paper/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link).
#pragma once
#include <atomic>
#include <cstdint>
