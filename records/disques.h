// The drives of the instrument as the program sees them: which are there
// and how much room they have (LEC_DISQUEDUR), the recycle folder of each
// (DEPART_POUBELLE), and the current folder of each storage selection
// (ALLER_VER). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "records/gesfile.h"

struct EtatDisque {
  bool present = false;     // its root is a folder
  int64_t libre = -1;       // free bytes, -1 when absent
  bool poubelle = false;    // its recycle folder is there
};
extern EtatDisque EtatDisques[kNbDisques];

// Storage selections (SupportCourant): 0 the current drive, 1 the recording
// drive, 2 the drive of manual saves.
inline constexpr int kNbSupports = 3;
// Current folder of each selection, as an instrument path ending in "/".
extern std::string DossierSupport[kNbSupports];

// Name of the recycle folder at the root of each drive.
inline constexpr const char* kNomPoubelle = "Recycled";

// Drive of a storage selection (0 internal disk, 1 USB key).
int disque_du_support(int support);
