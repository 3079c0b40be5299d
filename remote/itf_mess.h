// Keyword table of the remote language.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t {
  ARG_ENTIER = 0,
  ARG_REEL = 1,
  ARG_CHOIX = 2,
  ARG_CHAINE = 3,
  ARG_BINAIRE = 4,
};

// One argument descriptor. Integers and reals: accepted range [Min, Max]
// (both inclusive; an integer without range has Min > Max). Strings: Max is
// the greatest length. Choices: the keyword list.
struct tArgItf {
  uint8_t Type;
  double Min;
  double Max;
  const char* const* Choix;
  uint8_t NbChoix;
};

// Kind (low bits of Flags) and flag bits.
enum : uint8_t {
  ITF_CMD_QUERY = 0,
  ITF_CMD = 1,
  ITF_QUERY = 2,
  ITF_KIND_MASK = 3,
  ITF_RESERVED = 0x40,  // customer-specific entry: an unknown header
  ITF_COMPOSE = 0x80,   // the query handler chooses the reply entries
};

using tHandlerItf = void (*)();

struct tMessageItf {
  const char* Mot[3];  // header path; Mot[0] == nullptr: no header
  uint8_t NbMot;
  uint8_t NbArg;
  const tArgItf* Arg;
  uint8_t Flags;
  tHandlerItf Recep;  // command handler
  tHandlerItf Emis;   // query handler
};

inline constexpr int kNbMessageItf = 207;
extern const tMessageItf Liste_Message_Itf[kNbMessageItf];

// The 80 channel names ("ALL", "1".."36", "A1".."C12", "FA".."FF", "LOG").
extern const char* const Mes_NumVoie[80];

// Entry numbers used by handlers.
namespace itf {
inline constexpr int SENDSETUP = 13;
inline constexpr int READSETUP = 14;
inline constexpr int BLOC_SETUP = 15;
inline constexpr int STATUS = 127;
inline constexpr int STATUS_TEXTE = 128;
inline constexpr int ERROR = 129;
inline constexpr int IDN = 140;
inline constexpr int OPT = 142;
inline constexpr int STB = 146;
inline constexpr int SRE = 148;
inline constexpr int ESR = 150;
inline constexpr int ESE = 152;
inline constexpr int PRE = 154;
inline constexpr int IST = 156;
inline constexpr int TST = 158;
inline constexpr int OPC = 160;
inline constexpr int UPGRADE_TEXTE = 166;
inline constexpr int ERSTATUS_TEXTE = 168;
inline constexpr int RECORD_ETAT = 134;
inline constexpr int VALID_TEXTE = 4;
inline constexpr int CHANNEL = 16;
inline constexpr int CHANNEL_TEXTE = 17;
inline constexpr int RDC_TEXTE = 19;
inline constexpr int RANGE_TEXTE = 22;
inline constexpr int TYPE_VOLTAGE = 26;
inline constexpr int TYPE_SHUNT = 27;
inline constexpr int TYPE_FREQ = 28;
inline constexpr int TYPE_PT100 = 29;
inline constexpr int TYPE_THERMO = 30;
inline constexpr int TYPE_GAUGE = 31;
inline constexpr int TYPE_COUNTER = 32;
inline constexpr int TYPE_PT1000 = 34;
inline constexpr int THRESHOLD_TEXTE = 36;
inline constexpr int COEFF_TEXTE = 40;
inline constexpr int GRID_LENGTH_TEXTE = 79;
inline constexpr int CALDEC_TEXTE = 195;
}  // namespace itf
// Every position above is checked against the table when itf_mess.cpp is
// compiled: an entry inserted or moved without updating it fails the build.
