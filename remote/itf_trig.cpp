/*
 * Remote trigger, alarm and start/stop commands. TriggerREMOTE holds the Config offset of the
 * tTrigger record that the TRIG commands edit: the start trigger by default and after START? or
 * START:TRIG, an alarm's trigger after ALArm, and the stop trigger after STOP? or STOP:TRIG. Each
 * TRIG command reads the whole record, changes some fields, writes it back, checks it and saves
 * it. Start and stop kinds, times and dates are config bytes that the START and STOP commands set
 * and the queries report as reply entries.
 */
#include "remote/itf_trig.h"

#include "remote/itf_pars.h"

#include <cstdio>
#include <string>

#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "remote/itf_mode.h"
#include "remote/itf_nomvoie.h"
#include "trigger/alarme.h"

namespace {
// The ALArm:DEF command entry, the reply format of ALArm ?.
constexpr uint8_t kEntreeAlarmeDef = 7;
}  // namespace

// --- Trigger conditions ---------------------------------------------------------

size_t TriggerREMOTE = cfg::TrigDepart.offset;

// --- Alarms -----------------------------------------------------------------------

// ALArm A/B/C: selects the alarm that ALArm:DEF sets and whose condition the
// TRIG commands edit.
void RECEP_ALARM() {
  const int a = Argument_Itf[0];
  // Alarms are numbered 0..NbAlarmeVisu-1. Alarm a's trigger lies a records past TrigAlarme, so
  // alarm 2 starts two tTrigger sizes in.
  if (a < 0 || a >= NbAlarmeVisu) {
    REFUS_ITF();
    return;
  }
  NumeroAlarmeModifier = uint8_t(a);
  TriggerREMOTE = cfg::TrigAlarme.offset + size_t(a) * sizeof(tTrigger);
}
// ALArm ?: the mode of the selected alarm, in the form of ALArm:DEF.
void EMIS_ALARM() {
  NbMessReponse = 1;
  // The reply uses the ALArm:DEF entry, so it reads as the set command with the mode as its
  // argument.
  NumMessReponse[0] = kEntreeAlarmeDef;
  Argument_Itf[0] = cfg::ModeAlarme.get(NumeroAlarmeModifier);
}
void RECEP_ALARM_DEF() {
  const int m = Argument_Itf[0];
  // Modes above kAlarmeErreurPapier, and negative ones, are refused.
  if (m < 0 || m > kAlarmeErreurPapier) {
    REFUS_ITF();
    return;
  }
  CHANGER_MODE_ALARME(uint8_t(m));
}
void EMIS_ALARM_DEF_TEXTE() {
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s", texte_mode_alarme(cfg::ModeAlarme.get(NumeroAlarmeModifier)));
  Argument_Itf[0] = 0;
}

namespace {
// edite and range are a read-modify-write of the whole record at TriggerREMOTE: it is written,
// checked with COHER_TRIGGER, then saved at full record size.
tTrigger edite() { return Config.get<tTrigger>(TriggerREMOTE); }
void range(const tTrigger& t) {
  Config.put<tTrigger>(TriggerREMOTE, t);
  COHER_TRIGGER(TriggerREMOTE, 2);
  SAUVE_CONFIG(TriggerREMOTE, sizeof(tTrigger));
}
// Channel 0..41 of a choice position, or -1 for "ALL", "LOG" (refused).
int voie_choisie(int position) {
  // Unlike the screen commands' helper, this refuses ALL and LOG itself; callers only return on
  // -1.
  const uint8_t v = INV_CAL_Mess_NumVoie(position);
  if (v == kVoieToutes || v == kVoieLogique) {
    REFUS_ITF();
    return -1;
  }
  return COHER_VOIE(v);
}
void texte(const std::string& s) {
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s", s.c_str());
  Argument_Itf[0] = 0;
}
constexpr int kEntreeStart = 58, kEntreeStop = 64;
}  // namespace

void RECEP_TRIG_LOG() {
  uint32_t niveaux = 0, masque = 0;
  // Character i is logic line i+1: '1' sets a level bit, 'X' or 'x' a mask bit, and '0' neither.
  // For example, "1X0" gives levels 0b001 and mask 0b010. A shorter string leaves the remaining
  // bits 0, and any other character refuses the command before the record is read.
  for (size_t i = 0; i < 16 && BufferNom[i] != '\0'; ++i) {
    switch (BufferNom[i]) {
      case '0': break;
      case '1': niveaux |= 1u << i; break;
      case 'X':
      case 'x': masque |= 1u << i; break;
      default: REFUS_ITF(); return;
    }
  }
  tTrigger t = edite();
  // Logique 1 makes TEXTE_TRIGGER answer in the LOG form.
  t.Logique = 1;
  t.EtatLogique = niveaux;
  t.MasqueLogique = masque;
  range(t);
}

void RECEP_TRIG_CHANNEL() {
  const int c = voie_choisie(Argument_Itf[0]);
  if (c < 0) return;
  tTrigger t = edite();
  // Clearing Logique and Combine selects the single-channel form. Only the low bits of threshold
  // and edge are kept, so 3 is stored as 1.
  t.Logique = 0;
  t.Combine = 0;
  t.Voie = uint8_t(c);
  t.Seuil = uint8_t(Argument_Itf[1] & 1);
  t.Front = uint8_t(Argument_Itf[2] & 1);
  range(t);
}

void RECEP_TRIG_COM() {
  tTrigger t = edite();
  t.Logique = 0;
  t.Combine = 1;
  // Stored unchecked; TEXTE_TRIGGER prints values of 3 and above as OR.
  t.Operation = uint8_t(Argument_Itf[0]);
  range(t);
}

void RECEP_TRIG_COM_DELTA() {
  const int index = RECUP_ECHANT(Argument_Itf[0], Argument_Itf[1]);
  if (index < 0) {
    REFUS_ITF();
    return;
  }
  // Saved directly; this is not part of the edited trigger record.
  cfg::DeltaPente.store(uint8_t(index));
}

void RECEP_TRIG_COM_RESET() {
  tTrigger t = edite();
  // Both channel sets are emptied; the sense sets keep their bits.
  VIDE_ONOFF(t.OnOffSeuil1);
  VIDE_ONOFF(t.OnOffSeuil2);
  range(t);
}

void RECEP_TRIG_COM_ADD() {
  const int c = voie_choisie(Argument_Itf[0]);
  if (c < 0) return;
  tTrigger t = edite();
  // Argument 1 equal to 1 picks threshold 2, and any other value picks threshold 1. Argument 2
  // equal to 1 sets the channel's sense bit, printed as NEG; anything else clears it.
  const bool s2 = Argument_Itf[1] == 1;
  AJOUT_ONOFF(s2 ? t.OnOffSeuil2 : t.OnOffSeuil1, unsigned(c));
  tOnOff& sens = s2 ? t.SensSeuil2 : t.SensSeuil1;
  if (Argument_Itf[2] == 1) AJOUT_ONOFF(sens, unsigned(c));
  else ENLEVE_ONOFF(sens, unsigned(c));
  range(t);
}

std::string TEXTE_TRIGGER(const tTrigger& t) {
  std::string out = ":";
  if (t.Logique == 1) {
    out += "LOG \"";
    // Bit 0 is written first, with the mask over the level: mask 2 and levels 1 give
    // "1X00000000000000".
    for (int i = 0; i < 16; ++i) out += (t.MasqueLogique >> i) & 1u ? 'X' : ((t.EtatLogique >> i) & 1u ? '1' : '0');
    out += '"';
    return out;
  }
  if (t.Combine == 1) {
    static const char* const kNoms[] = {"OR", "AND", "DELta"};
    out += "COm ";
    out += kNoms[t.Operation < 3 ? t.Operation : 0];
    out += ';';
    for (int k = 0; k < 2; ++k) {
      const tOnOff& set = k ? t.OnOffSeuil2 : t.OnOffSeuil1;
      const tOnOff& sens = k ? t.SensSeuil2 : t.SensSeuil1;
      for (int c = 0; c < 42; ++c) {
        if (!TST_B_ONOFF(set, unsigned(c))) continue;
        out += "ADD ";
        out += nom_voie_remote(c);
        out += k ? ",S2," : ",S1,";
        out += TST_B_ONOFF(sens, unsigned(c)) ? "NEG;" : "POS;";
      }
    }
    return out;
  }
  out += "CHannel ";
  // A channel number of 42 or more is printed under channel 0's name.
  out += nom_voie_remote(t.Voie < 42 ? t.Voie : 0);
  out += (t.Seuil & 1) ? ",S2," : ",S1,";
  out += t.Front == 1 ? "NEG" : "POS";
  return out;
}

// The reply is whichever trigger TriggerREMOTE currently points at.
void EMIS_TRIG() { texte(TEXTE_TRIGGER(edite())); }

// --- Start and stop kinds ----------------------------------------------------------

namespace {
// A time is three consecutive bytes, copied to three consecutive arguments.
void heure_vers_args(size_t heure, int premier) {
  for (int i = 0; i < 3; ++i) Argument_Itf[premier + i] = Config.u8(heure + size_t(i));
}
void date_vers_args(size_t date, size_t heure) {
  // The date is stored as month, day, year but exchanged as day, month, year.
  Argument_Itf[0] = Config.u8(date + 1);  // day
  Argument_Itf[1] = Config.u8(date);      // month
  Argument_Itf[2] = Config.u8(date + 2);  // year
  heure_vers_args(heure, 3);
}
void args_vers_heure(size_t heure, int premier) {
  for (int i = 0; i < 3; ++i) Config.set_u8(heure + size_t(i), uint8_t(Argument_Itf[premier + i]));
}
void args_vers_date(size_t date, size_t heure) {
  Config.set_u8(date, uint8_t(Argument_Itf[1]));
  Config.set_u8(date + 1, uint8_t(Argument_Itf[0]));
  Config.set_u8(date + 2, uint8_t(Argument_Itf[2]));
  args_vers_heure(heure, 3);
  COHER_DATE(heure, date);
}
// Direct mode means neither memory nor file mode; only there can a stop wait for a time or date,
// or a length.
bool mode_direct() { return cfg::ModeMemoire.get() == 0 && cfg::ModeFichier.get() == 0; }
void sauve_depart() {
  SAUVE_CONFIG(cfg::TypeDeclDepart.offset, 1);
  SAUVE_CONFIG(cfg::HeureDepart.offset, 3);
  SAUVE_CONFIG(cfg::DateDepart.offset, 3);
  SAUVE_CONFIG(cfg::DepartSurDate.offset, 1);
}
void sauve_arret() {
  SAUVE_CONFIG(cfg::TypeDeclArret.offset, 1);
  SAUVE_CONFIG(cfg::HeureArret.offset, 3);
  SAUVE_CONFIG(cfg::DateArret.offset, 3);
  SAUVE_CONFIG(cfg::ArretSurDate.offset, 1);
  SAUVE_CONFIG(cfg::LongueurArret.offset, 1);
}
}  // namespace

void EMIS_START() {
  // START? also points the TRIG commands at the start trigger.
  TriggerREMOTE = cfg::TrigDepart.offset;
  NbMessReponse = 1;
  LongChaineArg = 2;
  // Kind 0 replies with entry 59, 1 with 60, 2 with 61 or 62 (time or date), and any other kind,
  // such as AUTO's 3, with 63.
  switch (cfg::TypeDeclDepart.get()) {
    case 0: NumMessReponse[0] = kEntreeStart + 1; break;
    case 1: NumMessReponse[0] = kEntreeStart + 2; break;
    case 2:
      if (cfg::DepartSurDate.get()) {
        NumMessReponse[0] = kEntreeStart + 4;
        date_vers_args(cfg::DateDepart.offset, cfg::HeureDepart.offset);
      } else {
        NumMessReponse[0] = kEntreeStart + 3;
        heure_vers_args(cfg::HeureDepart.offset, 0);
      }
      break;
    default: NumMessReponse[0] = kEntreeStart + 5; break;
  }
}

void RECEP_START_MANUAL() { cfg::TypeDeclDepart.store(0); }
void RECEP_START_TRIG() {
  cfg::TypeDeclDepart.store(1);
  TriggerREMOTE = cfg::TrigDepart.offset;
}
void RECEP_START_AUTO() { cfg::TypeDeclDepart.store(3); }
void RECEP_START_WAIT() {
  // Both waiting forms are kind 2; DepartSurDate tells them apart.
  cfg::TypeDeclDepart.set(2);
  cfg::DepartSurDate.set(0);
  args_vers_heure(cfg::HeureDepart.offset, 0);
  sauve_depart();
}
void RECEP_START_DATE() {
  cfg::TypeDeclDepart.set(2);
  cfg::DepartSurDate.set(1);
  args_vers_date(cfg::DateDepart.offset, cfg::HeureDepart.offset);
  sauve_depart();
}

void EMIS_STOP() {
  TriggerREMOTE = cfg::TrigArret.offset;
  NbMessReponse = 1;
  LongChaineArg = 2;
  const uint8_t kind = cfg::TypeDeclArret.get();
  if (!mode_direct()) {
    // Outside direct mode, the reply is entry 66 for a triggered stop and 70 for any other kind.
    NumMessReponse[0] = kind == 1 ? kEntreeStop + 2 : kEntreeStop + 6;
    return;
  }
  switch (kind) {
    case 0: NumMessReponse[0] = kEntreeStop + 1; break;
    case 1: NumMessReponse[0] = kEntreeStop + 2; break;
    case 2:
      if (cfg::ArretSurDate.get()) {
        NumMessReponse[0] = kEntreeStop + 4;
        date_vers_args(cfg::DateArret.offset, cfg::HeureArret.offset);
      } else {
        NumMessReponse[0] = kEntreeStop + 3;
        heure_vers_args(cfg::HeureArret.offset, 0);
      }
      break;
    // This covers kind 3, written by both STOP:AUTO and STOP:LENGTH, and reports the stored
    // length.
    default:
      NumMessReponse[0] = kEntreeStop + 5;
      Argument_Itf[0] = cfg::LongueurArret.get();
      break;
  }
}

void RECEP_STOP_MANUAL() { cfg::TypeDeclArret.store(0); }
void RECEP_STOP_TRIG() {
  cfg::TypeDeclArret.store(1);
  TriggerREMOTE = cfg::TrigArret.offset;
}
void RECEP_STOP_AUTO() { cfg::TypeDeclArret.store(3); }
void RECEP_STOP_WAIT() {
  if (!mode_direct()) return REFUS_ITF();
  cfg::TypeDeclArret.set(2);
  cfg::ArretSurDate.set(0);
  args_vers_heure(cfg::HeureArret.offset, 0);
  sauve_arret();
}
void RECEP_STOP_DATE() {
  if (!mode_direct()) return REFUS_ITF();
  cfg::TypeDeclArret.set(2);
  cfg::ArretSurDate.set(1);
  args_vers_date(cfg::DateArret.offset, cfg::HeureArret.offset);
  sauve_arret();
}
void RECEP_STOP_LENGTH() {
  if (!mode_direct()) return REFUS_ITF();
  cfg::TypeDeclArret.set(3);
  // The length is stored as a byte: 300 becomes 44.
  cfg::LongueurArret.set(uint8_t(Argument_Itf[0]));
  sauve_arret();
}
