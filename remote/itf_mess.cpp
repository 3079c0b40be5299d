// The keyword table of the remote language, as data. The order matters: the
// parser takes the first entry whose header matches, and composed replies
// name their reply entries by number.
#include "remote/itf_mess.h"

#include "remote/itf_channel.h"
#include "remote/itf_ieee.h"
#include "remote/itf_mode.h"
#include "remote/itf_papier.h"
#include "remote/itf_pars.h"
#include "remote/itf_rec.h"
#include "remote/itf_reticule.h"
#include "remote/itf_trig.h"

// Channel names a remote argument may give: "ALL" first, then 1 to 36, A1 to C12, FA to FF and
// LOG, 80 names in all. CH() hands this list to the parser with the fixed count 80, so a name
// added here needs both the array bound and that count changed.
const char* const Mes_NumVoie[80] = {
    "ALL", "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",  "13",
    "14",  "15",  "16",  "17",  "18",  "19",  "20",  "21",  "22",  "23",  "24",  "25",  "26",  "27",
    "28",  "29",  "30",  "31",  "32",  "33",  "34",  "35",  "36",  "A1",  "A2",  "A3",  "A4",  "A5",
    "A6",  "A7",  "A8",  "A9",  "A10", "A11", "A12", "B1",  "B2",  "B3",  "B4",  "B5",  "B6",  "B7",
    "B8",  "B9",  "B10", "B11", "B12", "C1",  "C2",  "C3",  "C4",  "C5",  "C6",  "C7",  "C8",  "C9",
    "C10", "C11", "C12", "FA",  "FB",  "FC",  "FD",  "FE",  "FF",  "LOG"};

namespace {

template <size_t N>
constexpr uint8_t count_of(const char* const (&)[N]) {
  // The cast keeps only the low eight bits of N, so a list counted this way must stay under 256
  // entries.
  return static_cast<uint8_t>(N);
}

// Choice lists.
const char* const kTexte[] = {MessRenvoyer};
// Handlers read a choice as its position in the list. RECEP_KEYBLOCK takes Argument_Itf[0] == 1 as
// ON, so reordering OFF and ON here would invert the keyboard lock.
const char* const kOO[] = {"OFF", "ON"};
const char* const kTU[] = {"MICro", "MILlisec", "Sec", "MIn", "HOurs"};
const char* const kSP[] = {"MM_H", "MM_M", "MM_S"};
// Mode names, used by MODe through aMode. Their order is the order of the positions the mode
// handlers receive.
const char* const kMode[] = {"DIRect", "MEMory", "GONOgo", "FILE", "POWer", "TCPTEST", "NOTEST"};
const char* const kPage[] = {"SETUP", "CHAN", "TRigger", "CHart", "SCOpe", "REPLay"};
const char* const kABC[] = {"A", "B", "C"};
const char* const kAlarmDef[] = {"NO", "TRigger", "RECtr", "ERRor"};
// Nine filter settings, from none (WOUT) to the slowest. The position of each is what FILter
// passes on.
const char* const kFilter[] = {"WOUT", "F10KHz", "F1KHz", "F100Hz", "F10Hz", "F1Hz", "F10S", "F100s", "F1000s"};
const char* const kTypeMes[] = {"DC", "RMS", "DERIVE", "INTEGRE"};
const char* const kShunt[] = {"S1M", "S10M", "S01", "S1", "S10", "S50"};
const char* const kFils[] = {"W2", "W3", "W4"};
const char* const kThermo[] = {"J", "K", "T", "S", "B", "E", "N", "C", "L"};
const char* const kComp[] = {"COMP", "NOCOMP"};
const char* const kHalfFull[] = {"HALF", "FULL"};
const char* const kAlim[] = {"2V", "5V"};
const char* const kUnit[] = {"CEL", "FAR", "KEL"};
const char* const kS1S2[] = {"S1", "S2"};
// Math functions for FUNCMATH. Appending keeps the existing positions; inserting in the middle
// shifts every later one.
const char* const kFuncMath[] = {"NONe", "UNIT", "AX", "ABSX", "SQRX", "LOGX", "SQROOTX", "EXPX", "AINVX", "ADVDT", "AINTV"};
const char* const kCoef[] = {"A", "B", "C", "X1", "Y1", "X2", "Y2", "Z", "K"};
const char* const kOper[] = {"PLUS", "MINus", "MULt", "DIV"};
const char* const kPente[] = {"POS", "NEG"};
const char* const kTrigCom[] = {"OR", "AND", "DELta", "FT", "TEXTe", "XY"};
const char* const kPlot[] = {"FT", "TEXTe", "XY"};
const char* const kScreen[] = {"FT", "XY", "TEXTe"};
const char* const kHorVer[] = {"HOR", "VER"};
const char* const kBoun[] = {"BOUNOFF", "BOUNON"};
const char* const kFull[] = {"FULLOFF", "FULLON"};
// The first two names here differ in kind from the last five, yet all seven share one list. GRID
// receives one position from 0 to 6.
const char* const kGrid[] = {"SEPLOGOFF", "SEPLOGON", "WOUT", "G5Fine", "G5Coarse", "G10Fine", "G10Coarse"};
const char* const kUpDown[] = {"UP", "DOWN"};
const char* const kGrat[] = {"WOUT", "G5", "G10", "DIV"};
const char* const kFinGros[] = {"FIne", "COarse"};
const char* const kChartDate[] = {"ABSolue", "RELative"};
const char* const kWoutWith[] = {"WOUT", "WITH"};
const char* const kAnnote[] = {"Wout", "STart", "ALarm", "LEngth"};
const char* const kAnnName[] = {"NOname", "NAme"};
const char* const kAnnNum[] = {"NOnumber", "NUmber"};
const char* const kAnnVal[] = {"NO", "Value", "Range", "Scale", "MINMAX"};
const char* const kGridXY[] = {"L100", "L200", "L250"};
const char* const kRearm[] = {"SINgle", "AUTo", "SETup"};
const char* const kSave[] = {"NO", "MEmory", "DISk"};
const char* const kSaveMem[] = {"DIRect", "TRig", "MANual"};
const char* const kCont[] = {"NOCont", "CONt"};
const char* const kMemPlot[] = {"NOPlot", "PLot"};
const char* const kMemFile[] = {"NOFile", "File"};
const char* const kFileType[] = {"BINary", "TEXte", "SECURE"};
const char* const kKSample[] = {"KSample", "MSample"};
const char* const kRecord[] = {"OFF", "ON", "TRIG", "MEMTRIG"};
const char* const kUnitMem[] = {"ISO", "NORMe", "PAP"};
// These names contain spaces. They serve only entry 134, a query-only RECord form, so they are
// written out in replies and never parsed from a command.
const char* const kRecordEtat[] = {"OFF", "WAIT TRIGGER", "WAIT END"};
// Measurement names for MATHDEF's third argument, 20 positions from 0 to 19. The spellings stand
// as the remote language uses them.
const char* const kMathDef[] = {"MIN", "MAX", "PK_PK", "LOW", "HIGH", "AMPL", "P_OVERSH", "N_OVERSH", "FREQ",
                                "PERIOD", "R_EDGE", "F_EDGE", "P_WIDHT", "N_WIDTH", "P_DUTTY_CYCLE",
                                "N_DUTTY_CYCLE", "MEAN", "MEAN_CYC", "RMS", "RMS_CYC"};
// RECEP_UPGRADE treats position 1 (REBOOT) as a forced restart. Any other position runs the
// upgrade script and records the result in EtatUpgrade.
const char* const kUpgrade[] = {"ON", "REBOOT"};

// Integer argument bounded by lo and hi. The bounds are kept as double in the same fields R()
// uses.
constexpr tArgItf I(double lo, double hi) { return {ARG_ENTIER, lo, hi, nullptr, 0}; }
// The bounds 1 and 0 are reversed compared with every range I() builds. aEntier, the only list
// built with it, serves ERRor, SRQ_TYPE, *TST and *OPC.
constexpr tArgItf IANY() { return {ARG_ENTIER, 1, 0, nullptr, 0}; }
constexpr tArgItf R(double lo, double hi) { return {ARG_REEL, lo, hi, nullptr, 0}; }
// String argument. Its maximum length is kept in the hi field, so S(26) for NAMe limits the name
// to 26 characters.
constexpr tArgItf S(int len) { return {ARG_CHAINE, 0, static_cast<double>(len), nullptr, 0}; }
template <size_t N>
constexpr tArgItf C(const char* const (&list)[N]) {
  // The choice count comes from the array size, so it cannot drift from the list. A list of more
  // than 255 names would wrap in the uint8_t cast.
  return {ARG_CHOIX, 0, 0, list, static_cast<uint8_t>(N)};
}
// Channel argument over Mes_NumVoie. Its count is written out as 80 instead of being deduced, and
// must match that array's bound.
constexpr tArgItf CH() { return {ARG_CHOIX, 0, 0, Mes_NumVoie, 80}; }
// Binary block argument. It is used only by the headerless reply formats that carry setup,
// current, cyclic and acquisition data.
constexpr tArgItf BIN() { return {ARG_BINAIRE, 0, 0, nullptr, 0}; }
// A reply text is a one-entry choice list whose entry is the reply buffer. EMIS_IDN,
// EMIS_STATUS_TEXTE and EMIS_UPGRADE_TEXTE each write MessRenvoyer, then set Argument_Itf[0] to 0,
// the index of that single entry.
constexpr tArgItf TXT() { return {ARG_CHOIX, 0, 0, kTexte, 1}; }

// Argument lists.
const tArgItf aMode[] = {C(kMode)};
const tArgItf aOO[] = {C(kOO)};
const tArgItf aChOO[] = {CH(), C(kOO)};
const tArgItf aTexte[] = {TXT()};
const tArgItf aPage[] = {C(kPage)};
const tArgItf aABC[] = {C(kABC)};
const tArgItf aAlarmDef[] = {C(kAlarmDef)};
// Day 1 to 31, month 1 to 12, two-digit year 0 to 99. No check across fields here, so 31 with
// month 2 passes these bounds.
const tArgItf aDate[] = {I(1, 31), I(1, 12), I(0, 99)};
const tArgItf aHeure[] = {I(0, 23), I(0, 59), I(0, 59)};
const tArgItf aSlot[] = {I(0, 15)};
// The slot range 0 to 15 is the same one RECAll accepts through aSlot. The name after it is
// limited to 16 characters.
const tArgItf aStore[] = {I(0, 15), S(16)};
const tArgItf aBin[] = {BIN()};
const tArgItf aCH[] = {CH()};
const tArgItf aName[] = {S(26)};
// Two reals with the bounds shown and an integer from -100 to 100. The first real starts above
// zero, at 0.0005.
const tArgItf aRange[] = {R(0.0005, 1e+06), R(-1e+06, 1e+06), I(-100, 100)};
const tArgItf aFilter[] = {C(kFilter)};
const tArgItf aTypeMes[] = {C(kTypeMes)};
// The first argument reuses the measure-type names of aTypeMes. Only the second argument picks
// from the shunt list.
const tArgItf aShunt[] = {C(kTypeMes), C(kShunt)};
const tArgItf aPt[] = {C(kFils), R(0, 30)};
const tArgItf aThermo[] = {C(kThermo), C(kComp)};
const tArgItf aGauge[] = {C(kHalfFull), C(kAlim), R(1.8, 2.2)};
const tArgItf aUnit[] = {C(kUnit)};
const tArgItf aThreshold[] = {C(kS1S2), C(kOO), R(-1e+06, 1e+06)};
const tArgItf aFuncMath[] = {C(kFuncMath)};
const tArgItf aCoef[] = {C(kCoef), R(-9.999e+09, 9.999e+09)};
const tArgItf aCoefAB[] = {R(0.0005, 1e+06), R(-9.999e+09, 9.999e+09)};
const tArgItf aUnitF[] = {S(6)};
const tArgItf aFuncXY[] = {CH(), C(kOper), CH()};
const tArgItf aTrigLog[] = {S(16)};
const tArgItf aTrigCh[] = {CH(), C(kS1S2), C(kPente)};
const tArgItf aTrigCom[] = {C(kTrigCom)};
const tArgItf aTempsTU[] = {I(0, 500), C(kTU)};
const tArgItf aPlot[] = {C(kPlot)};
const tArgItf aSpeed[] = {I(1, 200), C(kSP)};
// aDate followed by aHeure, with the same bounds, as START DATe and STOP DATe take them.
const tArgItf aDateHeure[] = {I(1, 31), I(1, 12), I(0, 99), I(0, 23), I(0, 59), I(0, 59)};
const tArgItf aLength50[] = {I(1, 50)};
const tArgItf aScreen[] = {C(kScreen)};
const tArgItf aScreenFT[] = {C(kHorVer), C(kBoun), C(kFull)};
const tArgItf aChCh[] = {CH(), CH()};
const tArgItf aGrid[] = {I(1, 43), C(kGrid)};
const tArgItf aGridLog[] = {I(1, 16), I(0, 250), C(kUpDown)};
const tArgItf aGridLength[] = {I(1, 43), I(0, 250), I(0, 250)};
const tArgItf aGridCh[] = {CH(), I(1, 43), I(1, 8)};
const tArgItf aColor[] = {I(0, 100), I(0, 100), I(0, 100)};
const tArgItf aDefLog[] = {I(1, 16), I(0, 100), I(0, 100), I(0, 100), S(26)};
const tArgItf aGrat[] = {C(kGrat), C(kFinGros)};
const tArgItf aTitle[] = {S(124)};
const tArgItf aChartDate[] = {C(kChartDate)};
const tArgItf aWoutWith[] = {C(kWoutWith)};
const tArgItf aAnnote[] = {C(kAnnote), I(0, 100)};
const tArgItf aAnnType[] = {C(kAnnName), C(kAnnNum), C(kAnnVal)};
const tArgItf aGridXY[] = {C(kGridXY)};
const tArgItf aRearm[] = {C(kRearm)};
const tArgItf aSetup15[] = {I(1, 15)};
const tArgItf aSave[] = {C(kSave)};
const tArgItf aSaveMem[] = {C(kSaveMem), C(kCont)};
const tArgItf aBloc[] = {I(1, 128)};
const tArgItf aBloc2[] = {I(1, 128), I(1, 128)};
const tArgItf aPostrig[] = {I(-100, 100), C(kOO)};
const tArgItf aMemCont[] = {C(kMemPlot), C(kMemFile)};
const tArgItf aFileName[] = {C(kFileType), S(12)};
const tArgItf aFileLength[] = {I(0, 1000), C(kKSample)};
const tArgItf aPretrig[] = {I(0, 1000)};
const tArgItf aRecord[] = {C(kRecord)};
const tArgItf aWrite[] = {S(124)};
const tArgItf aOutBloc[] = {I(1, 128), R(0, 100), R(0, 100)};
const tArgItf aOutRec[] = {C(kScreen), I(1, 10000)};
const tArgItf aPlotRec2[] = {C(kOO), I(0, 100)};
const tArgItf aDefPAcq[] = {R(0, 1e+06), R(0, 1e+06)};
// Value 0 to 36. For ADJust VALid, RECEP_ADJUST_VALID reads only whether it is 0. ADJ:VAL 0 saves
// the working banks. ADJ:VAL 5 saves the factory bank as well. Both raise alarm bit 256.
const tArgItf aVoie36[] = {I(0, 36)};
const tArgItf aGain[] = {I(0, 36), I(0, 20)};
const tArgItf aPtAdj[] = {I(0, 36), I(0, 9)};
// Any integer from 1 to 10000 passes this check, but RECEP_OUTSAMPLE keeps only values in its
// 1-2-5 series. OUTS 3 is refused and stores position 0, which reads back as 1. OUTS 500 stores
// position 8.
const tArgItf aOutSample[] = {I(1, 10000)};
const tArgItf aOutMem[] = {I(1, 16), C(kUnitMem), R(0, 1.6e+07), R(0, 1.6e+07)};
// Shared by four queries that answer with one integer: ERRor, SRQ_TYPE, *TST and *OPC.
const tArgItf aEntier[] = {IANY()};
// The upper bound 511 matches the alarm enable range. The alarm bits raised in itf_ieee.cpp (32,
// 64 and 256) all fall inside it.
const tArgItf aSrqEnable[] = {I(0, 511)};
const tArgItf aUnitMem[] = {C(kUnitMem)};
const tArgItf aRecordEtat[] = {C(kRecordEtat)};
// RECEP_SERIAL takes the first value as the instrument number and the next three as the serial
// numbers of boards 1 to 3. Each value is cast to uint16_t, and the range 1 to 9999 fits that
// type.
const tArgItf aSerial[] = {I(1, 9999), I(1, 9999), I(1, 9999), I(1, 9999)};
const tArgItf aLogExt[] = {R(16, 5000)};
const tArgItf aMath[] = {I(0, 5)};
const tArgItf aMathDef[] = {I(0, 5), CH(), C(kMathDef)};
// Byte-sized register values for *STB, *SRE, *ESR, *ESE and *IST. RECEP_SRE clears bit 6 (64) of
// what it receives, so *SRE 255 reads back as 191.
const tArgItf aOctet[] = {I(0, 255)};
// Real rather than integer. RECEP_PRE reads ArgumentReel_Itf and rounds with lround into a
// uint16_t, and 65535 is the largest value that type holds.
const tArgItf aPre[] = {R(0, 65535)};
const tArgItf aUpgrade[] = {C(kUpgrade)};
const tArgItf aCaldec[] = {R(0.0005, 1e+06), R(-1e+06, 1e+06)};
// Two integer indices from 1 to 18, each followed by or preceded by real bounds, then an on/off
// choice, all for GRID LINe.
const tArgItf aGridLine[] = {I(1, 18), R(-1e+06, 1e+06), R(-1e+06, 1e+06), I(1, 18), C(kOO)};

// Short names for the entry flags, so each table row fits one line. COMP marks a query whose
// handler names its reply entries by number through NumMessReponse instead of answering itself.
constexpr uint8_t CQ = ITF_CMD_QUERY;
constexpr uint8_t CMD = ITF_CMD;
constexpr uint8_t Q = ITF_QUERY;
constexpr uint8_t COMP = ITF_COMPOSE;

// The argument count is deduced from the list, so a row cannot claim more arguments than its list
// holds. The fields follow the order: header words, word count, argument count, arguments, flags,
// receive handler, emit handler.
template <size_t N>
constexpr tMessageItf E1(const char* m0, const tArgItf (&a)[N], uint8_t f, tHandlerItf r, tHandlerItf e) {
  return {{m0, nullptr, nullptr}, 1, static_cast<uint8_t>(N), a, f, r, e};
}
template <size_t N>
constexpr tMessageItf E2(const char* m0, const char* m1, const tArgItf (&a)[N], uint8_t f, tHandlerItf r,
                         tHandlerItf e) {
  return {{m0, m1, nullptr}, 2, static_cast<uint8_t>(N), a, f, r, e};
}
template <size_t N>
constexpr tMessageItf E3(const char* m0, const char* m1, const char* m2, const tArgItf (&a)[N], uint8_t f,
                         tHandlerItf r, tHandlerItf e) {
  return {{m0, m1, m2}, 3, static_cast<uint8_t>(N), a, f, r, e};
}
// The same rows as E1 to E3 for headers that take no arguments. They carry a zero count and a null
// list.
constexpr tMessageItf N1(const char* m0, uint8_t f, tHandlerItf r, tHandlerItf e) {
  return {{m0, nullptr, nullptr}, 1, 0, nullptr, f, r, e};
}
constexpr tMessageItf N2(const char* m0, const char* m1, uint8_t f, tHandlerItf r, tHandlerItf e) {
  return {{m0, m1, nullptr}, 2, 0, nullptr, f, r, e};
}
constexpr tMessageItf N3(const char* m0, const char* m1, const char* m2, uint8_t f, tHandlerItf r,
                         tHandlerItf e) {
  return {{m0, m1, m2}, 3, 0, nullptr, f, r, e};
}
// A reply format without header.
template <size_t N>
constexpr tMessageItf FMT(const tArgItf (&a)[N], tHandlerItf e) {
  // With zero header words, such an entry is reached by number. EMIS_STATUS puts itf::STATUS_TEXTE
  // in NumMessReponse, and the checks below tie that position to entry 128, FMT(aTexte,
  // EMIS_STATUS_TEXTE).
  return {{nullptr, nullptr, nullptr}, 0, static_cast<uint8_t>(N), a, Q, nullptr, e};
}
// Reserved slot. It keeps every later entry at its fixed number, so removing one would shift the
// numbered entries after it and break the position checks below.
constexpr tMessageItf RES() { return {{nullptr, nullptr, nullptr}, 0, 0, nullptr, ITF_RESERVED, nullptr, nullptr}; }

}  // namespace

// Positions are part of the contract. For *IDN?, entry 141 runs ENVOIE_IDN, which sets
// NumMessReponse[0] to itf::IDN; the check below ties that to entry 140, whose EMIS_IDN fills the
// reply text. Entries 110 and 179 give two headers for RECEP_KEYBLOCK, and entry 122 routes ADJust
// VALid to RECEP_ADJUST_VALID. Keep the index comments true when editing.
constexpr tMessageItf Liste_Message_Itf[kNbMessageItf] = {
    /*   0 */ {{nullptr, nullptr, nullptr}, 0, 0, nullptr, CMD, nullptr, nullptr},
    /*   1 */ E1("MODe", aMode, CQ, RECEP_MODE, EMIS_MODE),
    /*   2 */ E1("FUNCtion", aOO, CQ, RECEP_FUNCTION, EMIS_FUNCTION),
    /*   3 */ E1("VALid", aChOO, CQ | COMP, RECEP_VALID, EMIS_VALID),
    /*   4 */ E1("VALid", aTexte, Q, nullptr, EMIS_VALID_TEXTE),
    /*   5 */ E1("PAGe", aPage, CQ, RECEP_PAGE, EMIS_PAGE),
    /*   6 */ E1("ALArm", aABC, CQ | COMP, RECEP_ALARM, EMIS_ALARM),
    /*   7 */ E2("ALArm", "DEF", aAlarmDef, CMD, RECEP_ALARM_DEF, nullptr),
    /*   8 */ E2("ALArm", "DEF", aTexte, Q, nullptr, EMIS_ALARM_DEF_TEXTE),
    /*   9 */ E1("DATe", aDate, CQ, RECEP_DATE, EMIS_DATE),
    /*  10 */ E1("HOUrs", aHeure, CQ, RECEP_HOURS, EMIS_HOURS),
    /*  11 */ E1("RECAll", aSlot, CMD, RECEP_RECALL, nullptr),
    /*  12 */ E1("STORe", aStore, CMD, RECEP_STORE, nullptr),
    /*  13 */ N1("SENDSETup", CMD, RECEP_SENDSETUP, nullptr),
    /*  14 */ N1("READSETup", Q | COMP, nullptr, EMIS_READSETUP),
    /*  15 */ FMT(aBin, EMIS_BLOC_SETUP),
    /*  16 */ E1("CHannel", aCH, CQ | COMP, RECEP_CHANNEL, EMIS_CHANNEL),
    /*  17 */ FMT(aTexte, EMIS_CHANNEL_TEXTE),
    /*  18 */ N1("RDC", Q | COMP, nullptr, EMIS_RDC),
    /*  19 */ FMT(aTexte, EMIS_RDC_TEXTE),
    /*  20 */ E1("NAMe", aName, CQ, RECEP_NAME, EMIS_NAME),
    /*  21 */ E1("RANGE", aRange, CQ | COMP, RECEP_RANGE, EMIS_RANGE),
    /*  22 */ E1("RANGE", aTexte, Q, nullptr, EMIS_RANGE_TEXTE),
    /*  23 */ E1("OFFAUto", aOO, CQ, RECEP_OFFAUTO, EMIS_OFFAUTO),
    /*  24 */ E1("FILter", aFilter, CQ, RECEP_FILTER, EMIS_FILTER),
    /*  25 */ N1("TYPe", Q | COMP, nullptr, EMIS_TYPE),
    /*  26 */ E2("TYPe", "VOLtage", aTypeMes, CMD, RECEP_TYPE_VOLTAGE, EMIS_TYPE_ARGUMENTS),
    /*  27 */ E2("TYPe", "SHUNT", aShunt, CMD, RECEP_TYPE_SHUNT, EMIS_TYPE_ARGUMENTS),
    /*  28 */ N2("TYPe", "FREQ", CMD, RECEP_TYPE_FREQ, EMIS_TYPE_ARGUMENTS),
    /*  29 */ E2("TYPe", "PT100", aPt, CMD, RECEP_TYPE_PT100, EMIS_TYPE_ARGUMENTS),
    /*  30 */ E2("TYPe", "THErmo", aThermo, CMD, RECEP_TYPE_THERMO, EMIS_TYPE_ARGUMENTS),
    /*  31 */ E2("TYPe", "GAUge", aGauge, CMD, RECEP_TYPE_GAUGE, EMIS_TYPE_ARGUMENTS),
    /*  32 */ N2("TYPe", "COUnter", CMD, RECEP_TYPE_COUNTER, EMIS_TYPE_ARGUMENTS),
    /*  33 */ E1("UNIT", aUnit, CQ, RECEP_UNIT, EMIS_UNIT),
    /*  34 */ E2("TYPe", "PT1000", aPt, CMD, RECEP_TYPE_PT1000, EMIS_TYPE_ARGUMENTS),
    /*  35 */ E1("THREshold", aThreshold, CQ | COMP, RECEP_THRESHOLD, EMIS_THRESHOLD),
    /*  36 */ E1("THREshold", aTexte, Q, nullptr, EMIS_THRESHOLD_TEXTE),
    /*  37 */ E1("FUNCMATH", aFuncMath, CQ, RECEP_FUNCMATH, EMIS_FUNCMATH),
    /*  38 */ E1("COEFf", aCoef, CQ | COMP, RECEP_COEFF, EMIS_COEFF),
    /*  39 */ E1("COEFf", aCoefAB, CQ, nullptr, EMIS_COEFF_AB),
    /*  40 */ E1("COEFf", aTexte, Q, nullptr, EMIS_COEFF_TEXTE),
    /*  41 */ E1("UNITFunction", aUnitF, CQ, RECEP_UNITFUNCTION, EMIS_UNITFUNCTION),
    /*  42 */ E1("FUNCXY", aFuncXY, CQ, RECEP_FUNCXY, EMIS_FUNCXY),
    /*  43 */ E2("TRIG", "LOG", aTrigLog, CMD, RECEP_TRIG_LOG, nullptr),
    /*  44 */ E2("TRIG", "CHannel", aTrigCh, CMD, RECEP_TRIG_CHANNEL, nullptr),
    /*  45 */ E2("TRIG", "COm", aTrigCom, CMD, RECEP_TRIG_COM, nullptr),
    /*  46 */ E3("TRIG", "COm", "DELta", aTempsTU, CMD, RECEP_TRIG_COM_DELTA, nullptr),
    /*  47 */ N3("TRIG", "COm", "REset", CMD, RECEP_TRIG_COM_RESET, nullptr),
    /*  48 */ E3("TRIG", "COm", "ADD", aTrigCh, CMD, RECEP_TRIG_COM_ADD, nullptr),
    /*  49 */ E1("TRIG", aTexte, Q, nullptr, EMIS_TRIG),
    /*  50 */ E1("DIRECTPLOT", aPlot, CQ, RECEP_DIRECTPLOT, EMIS_DIRECTPLOT),
    /*  51 */ E1("SPEed", aSpeed, CQ | COMP, RECEP_SPEED, EMIS_SPEED),
    /*  52 */ N2("SPEed", "EXT", CMD, RECEP_SPEED_EXT, nullptr),
    /*  53 */ N1("BASESPeed", Q | COMP, nullptr, EMIS_BASESPEED),
    /*  54 */ E2("BASESPeed", "SPEed", aSpeed, CMD, RECEP_BASESPEED_SPEED, nullptr),
    /*  55 */ N2("BASESPeed", "NONe", CMD, RECEP_BASESPEED_NONE, nullptr),
    /*  56 */ E1("TEXTSpeed", aTempsTU, CQ | COMP, RECEP_TEXTSPEED, EMIS_TEXTSPEED),
    /*  57 */ N2("TEXTSpeed", "EXT", CMD, RECEP_TEXTSPEED_EXT, nullptr),
    /*  58 */ E1("START", aTexte, Q | COMP, nullptr, EMIS_START),
    /*  59 */ N2("START", "MANual", CMD, RECEP_START_MANUAL, nullptr),
    /*  60 */ N2("START", "TRIG", CMD, RECEP_START_TRIG, nullptr),
    /*  61 */ E2("START", "WAIt", aHeure, CMD, RECEP_START_WAIT, nullptr),
    /*  62 */ E2("START", "DATe", aDateHeure, CMD, RECEP_START_DATE, nullptr),
    /*  63 */ N2("START", "AUTO", CMD, RECEP_START_AUTO, nullptr),
    /*  64 */ E1("STOP", aTexte, Q | COMP, nullptr, EMIS_STOP),
    /*  65 */ N2("STOP", "MANual", CMD, RECEP_STOP_MANUAL, nullptr),
    /*  66 */ N2("STOP", "TRIG", CMD, RECEP_STOP_TRIG, nullptr),
    /*  67 */ E2("STOP", "WAIt", aHeure, CMD, RECEP_STOP_WAIT, nullptr),
    /*  68 */ E2("STOP", "DATe", aDateHeure, CMD, RECEP_STOP_DATE, nullptr),
    /*  69 */ E2("STOP", "LENGth", aLength50, CMD, RECEP_STOP_LENGTH, nullptr),
    /*  70 */ N2("STOP", "AUTO", CMD, RECEP_STOP_AUTO, nullptr),
    /*  71 */ E1("SCREen", aScreen, CQ, RECEP_SCREEN, EMIS_SCREEN),
    /*  72 */ E2("SCREen", "FT", aScreenFT, CQ, RECEP_SCREEN_FT, EMIS_SCREEN_FT),
    /*  73 */ E2("SCREen", "XY", aChCh, CMD, RECEP_SCREEN_XY, nullptr),
    /*  74 */ E2("SCREen", "TIMEBase", aTempsTU, CQ, RECEP_SCREEN_TIMEBASE, EMIS_SCREEN_TIMEBASE),
    /*  75 */ E2("SCREen", "RUN", aOO, CQ, RECEP_SCREEN_RUN, EMIS_SCREEN_RUN),
    /*  76 */ E1("GRID", aGrid, CQ, RECEP_GRID, EMIS_GRID),
    /*  77 */ E2("GRID", "LOG", aGridLog, CQ, RECEP_GRID_LOG, EMIS_GRID_LOG),
    /*  78 */ E2("GRID", "LENGth", aGridLength, CQ | COMP, RECEP_GRID_LENGTH, EMIS_GRID_LENGTH),
    /*  79 */ E2("GRID", "LENGth", aTexte, Q, nullptr, EMIS_GRID_LENGTH_TEXTE),
    /*  80 */ E2("GRID", "CHannel", aGridCh, CQ, RECEP_GRID_CHANNEL, EMIS_GRID_CHANNEL),
    /*  81 */ E1("COLOR", aColor, CQ, RECEP_COLOR, EMIS_COLOR),
    /*  82 */ E1("DEFLOG", aDefLog, CQ, RECEP_DEFLOG, EMIS_DEFLOG),
    /*  83 */ E1("GRATicule", aGrat, CQ, RECEP_GRATICULE, EMIS_GRATICULE),
    /*  84 */ E2("CHART", "TITle", aTitle, CQ, RECEP_CHART_TITLE, EMIS_CHART_TITLE),
    /*  85 */ E2("CHART", "DATe", aChartDate, CQ, RECEP_CHART_DATE, EMIS_CHART_DATE),
    /*  86 */ E2("CHART", "BOUndary", aWoutWith, CQ, RECEP_CHART_BOUNDARY, EMIS_CHART_BOUNDARY),
    /*  87 */ E1("ANNOte", aAnnote, CQ, RECEP_ANNOTE, EMIS_ANNOTE),
    /*  88 */ E2("ANNOte", "TYpe", aAnnType, CQ, RECEP_ANNOTE_TYPE, EMIS_ANNOTE_TYPE),
    /*  89 */ E2("GRID", "XY", aGridXY, CQ, RECEP_GRID_XY, EMIS_GRID_XY),
    /*  90 */ E1("REARm", aRearm, CQ | COMP, RECEP_REARM, EMIS_REARM),
    /*  91 */ E2("REARm", "SETup", aSetup15, CMD, RECEP_REARM_SETUP, EMIS_REARM_SETUP),
    /*  92 */ E1("SAVE", aSave, CQ, RECEP_SAVE, EMIS_SAVE),
    /*  93 */ E2("SAVE", "MEM", aSaveMem, CQ, RECEP_SAVE_MEM, EMIS_SAVE_MEM),
    /*  94 */ E1("MEMSpeed", aTempsTU, CQ | COMP, RECEP_MEMSPEED, EMIS_MEMSPEED),
    /*  95 */ N2("MEMSpeed", "EXT", CMD, RECEP_MEMSPEED_EXT, nullptr),
    /*  96 */ E1("MEMBloc", aBloc, CQ | COMP, RECEP_MEMBLOC, EMIS_MEMBLOC),
    /*  97 */ E1("MEMBloc", aBloc2, CQ | COMP, nullptr, nullptr),
    /*  98 */ E1("POSTrig", aPostrig, CQ, RECEP_POSTRIG, EMIS_POSTRIG),
    /*  99 */ E2("MEM", "CONT", aMemCont, CQ, RECEP_MEM_CONT, EMIS_MEM_CONT),
    /* 100 */ E2("FILE", "NAMe", aFileName, CQ, RECEP_FILE_NAME, EMIS_FILE_NAME),
    /* 101 */ E2("FILE", "LENGth", aFileLength, CQ, RECEP_FILE_LENGTH, EMIS_FILE_LENGTH),
    /* 102 */ E2("FILE", "PRETrig", aPretrig, CQ, RECEP_FILE_PRETRIG, EMIS_FILE_PRETRIG),
    /* 103 */ E1("RECord", aRecord, CQ | COMP, RECEP_RECORD, EMIS_RECORD),
    /* 104 */ N1("CAPtion", CMD, RECEP_CAPTION, nullptr),
    /* 105 */ E1("WRIte", aWrite, CMD, RECEP_WRITE, nullptr),
    /* 106 */ E1("OUTBloc", aOutBloc, CQ, RECEP_OUTBLOC, EMIS_OUTBLOC),
    /* 107 */ E1("OUTREC", aOutRec, CQ, RECEP_OUTREC, EMIS_OUTREC),
    /* 108 */ E1("PLOTRec", aOO, CQ | COMP, RECEP_PLOTREC, EMIS_PLOTREC),
    /* 109 */ E1("PLOTRec", aPlotRec2, CQ | COMP, nullptr, nullptr),
    /* 110 */ E1("KEYBlock", aOO, CMD, RECEP_KEYBLOCK, nullptr),
    /* 111 */ N1("READCUrren", Q | COMP, nullptr, EMIS_READCURREN),
    /* 112 */ FMT(aBin, EMIS_BLOC_CURREN),
    /* 113 */ N1("READCyclique", Q | COMP, nullptr, EMIS_READCYCLIQUE),
    /* 114 */ FMT(aBin, EMIS_BLOC_CYCLIQUE),
    /* 115 */ N1("READPAcq", Q | COMP, nullptr, EMIS_READPACQ),
    /* 116 */ FMT(aBin, EMIS_BLOC_PACQ),
    /* 117 */ E1("DEFPAcq", aDefPAcq, CMD, RECEP_DEFPACQ, nullptr),
    /* 118 */ E2("ADJust", "GAUge", aVoie36, CMD, RECEP_ADJUST_GAUGE, nullptr),
    /* 119 */ E2("ADJust", "GAIn", aGain, CMD, RECEP_ADJUST_GAIN, nullptr),
    /* 120 */ E2("ADJust", "PT100", aPtAdj, CMD, RECEP_ADJUST_PT100, nullptr),
    /* 121 */ E2("ADJust", "PWM", aVoie36, CMD, RECEP_ADJUST_PWM, nullptr),
    /* 122 */ E2("ADJust", "VALid", aVoie36, CMD, RECEP_ADJUST_VALID, nullptr),
    /* 123 */ E1("OUTSample", aOutSample, CQ, RECEP_OUTSAMPLE, EMIS_OUTSAMPLE),
    /* 124 */ E2("ADJust", "PT1000", aPtAdj, CMD, RECEP_ADJUST_PT1000, nullptr),
    /* 125 */ E1("OUTMem", aOutMem, CQ, RECEP_OUTMEM, EMIS_OUTMEM),
    /* 126 */ N1("READMem", Q | COMP, nullptr, EMIS_READMEM),
    /* 127 */ N1("STAtus", Q | COMP, nullptr, EMIS_STATUS),
    /* 128 */ FMT(aTexte, EMIS_STATUS_TEXTE),
    /* 129 */ E1("ERRor", aEntier, Q, nullptr, EMIS_ERROR),
    /* 130 */ E1("SRQ_ENABLE", aSrqEnable, CQ, RECEP_SRQ_ENABLE, EMIS_SRQ_ENABLE),
    /* 131 */ E1("SRQ_TYPE", aEntier, Q, nullptr, EMIS_SRQ_TYPE),
    /* 132 */ E1("RDUnit", aUnitMem, CQ, RECEP_RDUNIT, EMIS_RDUNIT),
    /* 133 */ FMT(aBin, nullptr),
    /* 134 */ E1("RECord", aRecordEtat, Q, nullptr, EMIS_RECORD_ETAT),
    /* 135 */ E1("SERIal", aSerial, CQ, RECEP_SERIAL, EMIS_SERIAL),
    /* 136 */ E2("SPEed", "LOGEXT", aLogExt, CMD, RECEP_SPEED_LOGEXT, nullptr),
    /* 137 */ E1("MATH", aMath, CQ | COMP, RECEP_MATH, EMIS_MATH),
    /* 138 */ E1("MATHDEF", aMathDef, CMD, RECEP_MATHDEF, nullptr),
    /* 139 */ FMT(aTexte, EMIS_MATH_TEXTE),
    /* 140 */ E1("*IDN", aTexte, Q, nullptr, EMIS_IDN),
    /* 141 */ N1("*IDN?", Q | COMP, nullptr, ENVOIE_IDN),
    /* 142 */ E1("*OPT", aTexte, Q, nullptr, EMIS_OPT),
    /* 143 */ N1("*OPT?", Q | COMP, nullptr, ENVOIE_OPT),
    /* 144 */ N1("*LOC", CMD, RECEP_LOC, nullptr),
    /* 145 */ N1("*RST", CMD, RECEP_RST, nullptr),
    /* 146 */ E1("*STB", aOctet, Q, nullptr, EMIS_STB),
    /* 147 */ N1("*STB?", Q | COMP, nullptr, ENVOIE_STB),
    /* 148 */ E1("*SRE", aOctet, CQ, RECEP_SRE, EMIS_SRE),
    /* 149 */ N1("*SRE?", Q | COMP, nullptr, ENVOIE_SRE),
    /* 150 */ E1("*ESR", aOctet, Q, nullptr, EMIS_ESR),
    /* 151 */ N1("*ESR?", Q | COMP, nullptr, ENVOIE_ESR),
    /* 152 */ E1("*ESE", aOctet, CQ, RECEP_ESE, EMIS_ESE),
    /* 153 */ N1("*ESE?", Q | COMP, nullptr, ENVOIE_ESE),
    /* 154 */ E1("*PRE", aPre, CQ, RECEP_PRE, EMIS_PRE),
    /* 155 */ N1("*PRE?", Q | COMP, nullptr, ENVOIE_PRE),
    /* 156 */ E1("*IST", aOctet, Q, nullptr, EMIS_IST),
    /* 157 */ N1("*IST?", Q | COMP, nullptr, ENVOIE_IST),
    /* 158 */ E1("*TST", aEntier, Q, nullptr, EMIS_TST),
    /* 159 */ N1("*TST?", Q | COMP, nullptr, ENVOIE_TST),
    /* 160 */ E1("*OPC", aEntier, CQ, RECEP_OPC, EMIS_OPC),
    /* 161 */ N1("*OPC?", Q | COMP, nullptr, ENVOIE_OPC),
    /* 162 */ N1("*CLS", CMD, RECEP_CLS, nullptr),
    /* 163 */ N1("*TRG", CMD, RECEP_TRG, nullptr),
    /* 164 */ N1("*WAI", CMD, RECEP_WAI, nullptr),
    /* 165 */ E1("UPGrade", aUpgrade, CQ | COMP, RECEP_UPGRADE, EMIS_UPGRADE),
    /* 166 */ E1("UPGrade", aTexte, Q, nullptr, EMIS_UPGRADE_TEXTE),
    /* 167 */ N1("ERSTAtus", Q | COMP, nullptr, EMIS_ERSTATUS),
    /* 168 */ FMT(aTexte, EMIS_ERSTATUS_TEXTE),
    /* 169 */ RES(), RES(), RES(), RES(), RES(), RES(), RES(), RES(), RES(),
    /* 178 */ RES(),
    /* 179 */ E1("BLOCclav", aOO, CMD, RECEP_KEYBLOCK, nullptr),
    /* 180 */ RES(), RES(), RES(), RES(), RES(), RES(), RES(), RES(), RES(), RES(),
    /* 190 */ RES(),
    /* 191 */ N1("INITCOUNT", CMD, RECEP_INITCOUNT, nullptr),
    /* 192 */ E1("ONOff", aOO, CQ, RECEP_ONOFF, EMIS_ONOFF),
    /* 193 */ E1("PAPMode", aPlot, CQ, RECEP_PAPMODE, EMIS_PAPMODE),
    /* 194 */ E1("CALDEC", aCaldec, CQ | COMP, RECEP_CALDEC, EMIS_CALDEC),
    /* 195 */ E1("CALDEC", aTexte, Q, nullptr, EMIS_CALDEC_TEXTE),
    /* 196 */ E2("GRID", "LINe", aGridLine, CMD, RECEP_GRID_LINE, nullptr),
    /* 197 */ N1("READCyclique", Q | COMP, nullptr, EMIS_READCYCLIQUE),
    /* 198 */ N1("PRINT_Pict", CMD, RECEP_PRINT_PICT, nullptr),
    /* 199 */ N1("PRINT_BMP", CMD, RECEP_PRINT_BMP, nullptr),
    /* 200 */ N1("ENV_SETUP", CMD, RECEP_ENV_SETUP, nullptr),
    /* 201 */ E2("ANNOte", "BMP", aWoutWith, CQ, RECEP_ANNOTE_BMP, EMIS_ANNOTE_BMP),
    /* 202 */ RES(), RES(),
    /* 204 */ N1("*REM", CMD, RECEP_REM, nullptr),
    /* 205 */ RES(), RES(),
};

// The positions the handlers use (itf_mess.h) name the entries they mean.
namespace {
// Compile-time exact string equality. Two null pointers are equal and one null is not. The
// comparison is case-sensitive, so "TYPe" does not equal "TYPE". Comparing the first unequal
// characters also rejects prefixes: "TYP" against "TYPe" stops at '\0' versus 'e' and gives false.
constexpr bool meme_mot(const char* a, const char* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
// Checks only the first two header words and the emit handler of entry n. The third word and the
// receive handler are not compared.
constexpr bool entree(int n, const char* mot0, const char* mot1, tHandlerItf emis) {
  const tMessageItf& e = Liste_Message_Itf[n];
  return meme_mot(e.Mot[0], mot0) && meme_mot(e.Mot[1], mot1) && e.Emis == emis;
}
// These checks run at compile time. Inserting a row before entry 13 would move SENDSETup to 14 and
// stop the build here, instead of letting handlers name the wrong entry.
static_assert(entree(itf::SENDSETUP, "SENDSETup", nullptr, nullptr));
static_assert(entree(itf::READSETUP, "READSETup", nullptr, EMIS_READSETUP));
static_assert(entree(itf::BLOC_SETUP, nullptr, nullptr, EMIS_BLOC_SETUP));
static_assert(entree(itf::STATUS, "STAtus", nullptr, EMIS_STATUS));
static_assert(entree(itf::STATUS_TEXTE, nullptr, nullptr, EMIS_STATUS_TEXTE));
static_assert(entree(itf::ERROR, "ERRor", nullptr, EMIS_ERROR));
static_assert(entree(itf::IDN, "*IDN", nullptr, EMIS_IDN));
static_assert(entree(itf::OPT, "*OPT", nullptr, EMIS_OPT));
static_assert(entree(itf::STB, "*STB", nullptr, EMIS_STB));
static_assert(entree(itf::SRE, "*SRE", nullptr, EMIS_SRE));
static_assert(entree(itf::ESR, "*ESR", nullptr, EMIS_ESR));
static_assert(entree(itf::ESE, "*ESE", nullptr, EMIS_ESE));
static_assert(entree(itf::PRE, "*PRE", nullptr, EMIS_PRE));
static_assert(entree(itf::IST, "*IST", nullptr, EMIS_IST));
static_assert(entree(itf::TST, "*TST", nullptr, EMIS_TST));
static_assert(entree(itf::OPC, "*OPC", nullptr, EMIS_OPC));
static_assert(entree(itf::UPGRADE_TEXTE, "UPGrade", nullptr, EMIS_UPGRADE_TEXTE));
static_assert(entree(itf::ERSTATUS_TEXTE, nullptr, nullptr, EMIS_ERSTATUS_TEXTE));
// "RECord" heads both entries 103 and 134. Only the emit handler tells the status form apart.
static_assert(entree(itf::RECORD_ETAT, "RECord", nullptr, EMIS_RECORD_ETAT));
static_assert(entree(itf::VALID_TEXTE, "VALid", nullptr, EMIS_VALID_TEXTE));
static_assert(entree(itf::CHANNEL, "CHannel", nullptr, EMIS_CHANNEL));
static_assert(entree(itf::CHANNEL_TEXTE, nullptr, nullptr, EMIS_CHANNEL_TEXTE));
static_assert(entree(itf::RDC_TEXTE, nullptr, nullptr, EMIS_RDC_TEXTE));
static_assert(entree(itf::RANGE_TEXTE, "RANGE", nullptr, EMIS_RANGE_TEXTE));
// The TYPe entries share the first word and the same emit handler, so the second word alone tells
// them apart here.
static_assert(entree(itf::TYPE_VOLTAGE, "TYPe", "VOLtage", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_SHUNT, "TYPe", "SHUNT", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_FREQ, "TYPe", "FREQ", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_PT100, "TYPe", "PT100", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_THERMO, "TYPe", "THErmo", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_GAUGE, "TYPe", "GAUge", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_COUNTER, "TYPe", "COUnter", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::TYPE_PT1000, "TYPe", "PT1000", EMIS_TYPE_ARGUMENTS));
static_assert(entree(itf::THRESHOLD_TEXTE, "THREshold", nullptr, EMIS_THRESHOLD_TEXTE));
static_assert(entree(itf::COEFF_TEXTE, "COEFf", nullptr, EMIS_COEFF_TEXTE));
static_assert(entree(itf::GRID_LENGTH_TEXTE, "GRID", "LENGth", EMIS_GRID_LENGTH_TEXTE));
static_assert(entree(itf::CALDEC_TEXTE, "CALDEC", nullptr, EMIS_CALDEC_TEXTE));
}  // namespace
