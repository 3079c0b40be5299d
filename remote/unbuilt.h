// Entry points and values of remote control that are not built yet: the
// remote status duty and the remote lock of the keys. Each is a plain empty
// function (or a plain variable) in remote/unbuilt.cpp; the module that
// builds one moves its definition out of there (a definition left behind
// fails to link).
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> BlocClavRS232;  // 1 when the remote side blocked the keys
