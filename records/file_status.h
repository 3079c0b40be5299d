// The file status of a failed file operation, from its errno: one mapping
// for every writer of records (the codes of StatusFloppy: 5 a name refused,
// 4 an existing file, 2 a protected drive, 7 a full drive or quota, 3
// anything else).
#pragma once
#include <cstdint>

uint8_t status_fichier_errno(int err);
