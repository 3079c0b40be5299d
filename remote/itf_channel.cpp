/*
 * Handles the remote channel commands. RECEP_ functions apply a received setting, taken from
 * Argument_Itf, ArgumentReel_Itf or BufferNom, to the current channel (Entree_Courante, set by
 * RECEP_CHANNEL). EMIS_ functions either fill those same arguments for the reply or name reply
 * entries in NumMessReponse, whose _TEXTE handlers build text in MessRenvoyer. Per-input handlers
 * first check that the current channel is an existing input and refuse otherwise; an input change
 * then goes through APPLIQUE_ENTREE, and a channel-set change goes through apres_onoff, so that
 * both the screen set and the paper set are stored.
 */
#include "remote/itf_channel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "acquisition/acquis.h"
#include "acquisition/filtre.h"
#include "config/calfonc.h"
#include "config/coherenc.h"
#include "config/fonctions.h"
#include "config/freq.h"
#include "config/mescalib.h"
#include "config/modif_en.h"
#include "config/savconf.h"
#include "config/thermo.h"
#include "config/varconf.h"
#include "config/voie_env.h"
#include "display/textelcd.h"
#include "platform/clock.h"
#include "platform/runner.h"
#include "remote/itf_nomvoie.h"
#include "remote/itf_pars.h"

namespace {

// Reply entries of the composed replies.
constexpr uint8_t kRepValid = itf::VALID_TEXTE;
constexpr uint8_t kRepChannel = itf::CHANNEL;
constexpr uint8_t kRepChannelTexte = itf::CHANNEL_TEXTE;
constexpr uint8_t kRepRdc = itf::RDC_TEXTE;
constexpr uint8_t kRepRange = itf::RANGE_TEXTE;
// Indexed by the input type 0 to 7, e.g. type 3 gives TYPE_THERMO; EMIS_TYPE masks the type with
// 7, so the index stays inside the table.
constexpr uint8_t kRepTypeParType[8] = {itf::TYPE_VOLTAGE, itf::TYPE_SHUNT, itf::TYPE_PT100, itf::TYPE_THERMO,
                                        itf::TYPE_FREQ,    itf::TYPE_GAUGE, itf::TYPE_COUNTER, itf::TYPE_PT1000};
constexpr uint8_t kRepThreshold = itf::THRESHOLD_TEXTE;
constexpr uint8_t kRepCoeff = itf::COEFF_TEXTE;
constexpr uint8_t kRepCaldec = itf::CALDEC_TEXTE;

// FUNCMATH choices beyond the user functions: the derivative and integral
// measuring modes of a voltage input.
constexpr int kFuncAdvdt = 9;
// RECEP_FUNCMATH turns 9 and 10 into voltage mode 2 and 3 with function 0, and EMIS_FUNCMATH maps
// those modes back to 9 and 10.
constexpr int kFuncAintv = 10;

int courante() { return Entree_Courante; }

// Clears every argument, so that a refused reply carries zeros rather than the values of a
// previous command.
void reset_arguments() {
  for (int32_t& a : Argument_Itf) a = 0;
  for (float& r : ArgumentReel_Itf) r = 0;
}

// The head of every per-input handler: the current channel must be an input
// that exists.
bool VALID_ENTREE_REMOTE() {
  if (input_exists(courante())) return true;
  reset_arguments();
  REFUS_ITF();
  return false;
}

// The same for a query: refused, and the reply still goes out with zeros so
// that a client waiting for it is not left to its time-out.
bool VALID_ENTREE_REMOTE_QUERY() {
  if (input_exists(courante())) return true;
  reset_arguments();
  REFUS_ITF_ZEROS();
  return false;
}

// The text is cut to the size of MessRenvoyer, and the first integer argument is cleared.
void texte(const char* s) {
  std::snprintf(MessRenvoyer, sizeof MessRenvoyer, "%s", s);
  Argument_Itf[0] = 0;
}

// Formats one number; with "%-+10.3E", 2.5 gives "+2.500E+00".
void ajoute(std::string& out, const char* fmt, double v) {
  char b[40];
  std::snprintf(b, sizeof b, fmt, v);
  out += b;
}

// After a change of input settings: board rules, conversion, persistence
// (the same steps as the inputs page).
void apres_entree() { APPLIQUE_ENTREE(courante()); }

void range(float span, float zero, int8_t pos) { APPLIQUE_RANGE(courante(), span, zero, pos); }

// Changes only the type field; callers then set that type's own fields and finish with
// apres_entree.
void set_type(uint8_t type) {
  cfg::TypeVoie.set(courante(), type);
}

// The channel sets shown and charted follow each other.
void apres_onoff() {
  // COHER_ONOFF makes the set consistent before it is stored and saved both as the screen set and
  // as the paper set, so the two end up equal.
  tOnOff s = cfg::OnOffEcran.get();
  COHER_ONOFF(s);
  cfg::OnOffEcran.set(s);
  cfg::OnOffEcran.save_all();
  cfg::OnOffPapierConf.set(s);
  cfg::OnOffPapierConf.save_all();
}

// Changes the screen set in memory only; apres_onoff is what checks and saves it.
void membre(int c, bool on) {
  tOnOff s = cfg::OnOffEcran.get();
  if (on) AJOUT_ONOFF(s, static_cast<unsigned>(c));
  else ENLEVE_ONOFF(s, static_cast<unsigned>(c));
  cfg::OnOffEcran.set(s);
}

// The value of channel c as the value panel shows it (relation mark,
// sign, digits, prefix and unit), without the "=" of a reading in range and
// without leading blanks: "2.500 V", "-0.125 V", ">10.00 V", "50.000  Hz".
std::string texte_valeur(int c) {
  // Example: a panel text "=  2.500 V" gives "2.500 V", while ">10.00 V" keeps its "&gt;".
  char t[64];
  MESSAGE_INSTANTANE(t, sizeof t, c);
  const char* p = t;
  std::string out;
  if (*p == '>' || *p == '<') out += *p++;
  else if (*p == '=') ++p;
  while (*p == ' ') ++p;
  return out + p;
}

// Fixed-width configuration text is padded; trailing blanks and NULs are dropped from the reply.
void trim_droite(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
}

// The system date and time are set through the shell; the values are the
// parser's range-checked integers.
void change_date_heure(const std::tm& t) {
  char line[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 for the shell's calendar
  // form.
  std::snprintf(line, sizeof line, "date -s \"%04d-%02d-%02d %02d:%02d:%02d\"", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  run_command(line);
  // Copies the new system time into the hardware clock so that it survives a restart.
  run_command("hwclock -w");
}

std::tm maintenant() {
  // The full local time fills the fields a setter does not change: RECEP_DATE keeps the current
  // time of day, and RECEP_HOURS keeps the current date.
  const std::time_t now = static_cast<std::time_t>(clock_now().sec);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

// --- FUNCtion, VALid, ONOff --------------------------------------------------

void RECEP_FUNCTION() { MOD_VALID_FONCTIONS(Argument_Itf[0] == 1); }

void EMIS_FUNCTION() { Argument_Itf[0] = cfg::ValidFonctions.get() ? 1 : 0; }


// "All" switches every channel on (plus the functions 36 to 41 when functions are valid) or
// empties the set. The logic channel only sets ValidLogique. Any other channel also becomes the
// current channel.
void RECEP_VALID() {
  const uint8_t c = INV_CAL_Mess_NumVoie(Argument_Itf[0]);
  const bool on = Argument_Itf[1] == 1;
  if (c == kVoieToutes) {
    tOnOff s{};
    if (on) {
      PLEIN_ONOFF(s);
      if (cfg::ValidFonctions.get())
        for (unsigned f = 36; f < 42; ++f) AJOUT_ONOFF(s, f);
    }
    cfg::OnOffEcran.set(s);
  } else if (c == kVoieLogique) {
    cfg::ValidLogique.store(on ? 1 : 0);
  } else {
    Entree_Courante = COHER_VOIE(c);
    membre(Entree_Courante, on);
  }
  apres_onoff();
}

void EMIS_VALID() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepValid;
}

void EMIS_VALID_TEXTE() {
  const tOnOff s = cfg::OnOffEcran.get();
  std::string out;
  // Each channel shown is listed with a trailing comma, and "LOG" is added last when the logic
  // channel is on.
  for (int c = 0; c < kNbVoies; ++c) {
    if (!TST_B_ONOFF(s, static_cast<unsigned>(c))) continue;
    out += nom_voie_remote(c);
    out += ',';
  }
  if (cfg::ValidLogique.get() == 1) out += "LOG";
  texte(out.c_str());
}

void RECEP_ONOFF() {
  membre(courante(), Argument_Itf[0] == 1);
  apres_onoff();
}

void EMIS_ONOFF() {
  Argument_Itf[0] = TST_B_ONOFF(cfg::OnOffEcran.get(), static_cast<unsigned>(courante())) ? 1 : 0;
}

// --- DATe, HOUrs -----------------------------------------------------------

void RECEP_DATE() {
  std::tm t = maintenant();
  t.tm_mday = Argument_Itf[0];
  t.tm_mon = Argument_Itf[1] - 1;
  // The two-digit year counts from 2000: 30 gives tm_year 130, i.e. 2030.
  t.tm_year = 100 + Argument_Itf[2];
  change_date_heure(t);
}

void EMIS_DATE() {
  const std::tm t = maintenant();
  Argument_Itf[0] = t.tm_mday;
  Argument_Itf[1] = t.tm_mon + 1;
  // Only the last two digits go back, matching the form RECEP_DATE takes.
  Argument_Itf[2] = t.tm_year % 100;
  LongChaineArg = 2;
}

void RECEP_HOURS() {
  std::tm t = maintenant();
  t.tm_hour = Argument_Itf[0];
  t.tm_min = Argument_Itf[1];
  t.tm_sec = Argument_Itf[2];
  change_date_heure(t);
}

void EMIS_HOURS() {
  const std::tm t = maintenant();
  Argument_Itf[0] = t.tm_hour;
  Argument_Itf[1] = t.tm_min;
  Argument_Itf[2] = t.tm_sec;
  LongChaineArg = 2;
}

// --- RECAll, STORe ---------------------------------------------------------

void RECEP_RECALL() {
  // A negative result from RECALL_CONF refuses the command.
  if (RECALL_CONF(Argument_Itf[0]) < 0) REFUS_ITF();
}

void RECEP_STORE() {
  // The slot directory has slots 1 to 15 only.
  if (Argument_Itf[0] < 1 || STORE_CONF(Argument_Itf[0], BufferNom, std::strlen(BufferNom)) < 0) REFUS_ITF();
}

// --- CHannel, NAMe, RDC ----------------------------------------------------

void RECEP_CHANNEL() {
  const uint8_t c = INV_CAL_Mess_NumVoie(Argument_Itf[0]);
  // "All" and the logic channel fall back to channel 0 before COHER_VOIE checks the choice.
  Entree_Courante = COHER_VOIE(c == kVoieToutes || c == kVoieLogique ? 0 : c);
}

void EMIS_CHANNEL() {
  // Replies with the channel's position, followed by the text entry "label,name,unit".
  Argument_Itf[0] = position_nom_voie(courante());
  NbMessReponse = 2;
  NumMessReponse[0] = kRepChannel;
  NumMessReponse[1] = kRepChannelTexte;
}

void EMIS_CHANNEL_TEXTE() {
  // Label, name and unit of the current channel.
  const int c = courante();
  char label[4];
  channel_label(static_cast<unsigned>(c), label);
  // The name field holds 26 characters; its padding is trimmed before it is joined.
  std::string name = cfg::NomVoie.text(c, true).substr(0, 26);
  trim_droite(name);
  char unit[16];
  CALC_UNITE(c, unit, sizeof unit);
  std::string out = std::string(label) + "," + name + "," + unit;
  texte(out.c_str());
}

void EMIS_RDC() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepRdc;
}

void EMIS_RDC_TEXTE() {
  std::string out;
  auto une = [&](int c) {
    out += nom_voie_remote(c);
    out += ':';
    out += texte_valeur(c);
    out += ',';
  };
  // Inputs up to entree_maximum come first, then the function channels from 36 when functions are
  // valid, then the 16 logic bits with bit 0 first: a logic word of 5 gives
  // "Log=1010000000000000".
  const int n = entree_maximum();
  for (int c = 0; c < n; ++c) une(c);
  if (cfg::ValidFonctions.get())
    for (int c = 36; c < kNbVoies; ++c) une(c);
  out += "Log=";
  const uint16_t logique = TabLecEntree[kLogicEntry].load(std::memory_order_relaxed);
  for (int b = 0; b < 16; ++b) out += (logique >> b) & 1 ? '1' : '0';
  texte(out.c_str());
}

void RECEP_NAME() {
  const int c = courante();
  char name[27];
  // The name is padded with spaces to the 26-byte field, and a longer BufferNom is cut at 26.
  std::memset(name, ' ', 26);
  const size_t n = std::min<size_t>(std::strlen(BufferNom), 26);
  std::memcpy(name, BufferNom, n);
  name[26] = ' ';
  for (size_t k = 0; k < 26; ++k) Config.set_u8(cfg::NomVoie.at(c) + k, static_cast<uint8_t>(name[k]));
  // COHER_STRING checks the stored field before it is saved.
  COHER_STRING(Block::config, cfg::NomVoie.at(c), 26);
  cfg::NomVoie.save(c);
}

void EMIS_NAME() {
  std::string name = cfg::NomVoie.text(courante(), true).substr(0, 26);
  trim_droite(name);
  // The channel name becomes the text reply, cut to the size of BufferNom.
  std::snprintf(BufferNom, sizeof BufferNom, "%s", name.c_str());
}

// --- RANGE, CALDEC, OFFAUto, FILter ----------------------------------------

void RECEP_RANGE() {
  range(ArgumentReel_Itf[0], ArgumentReel_Itf[1], static_cast<int8_t>(Argument_Itf[2]));
}

void EMIS_RANGE() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepRange;
}

void EMIS_RANGE_TEXTE() {
  const int c = courante();
  char b[64];
  // Span, offset and zero position of the current channel, the same three values RECEP_RANGE
  // takes.
  std::snprintf(b, sizeof b, "%-+10.3E,%-+10.3E,%3d", double(cfg::CalibreFloat.get(c)), double(cfg::DecalFloat.get(c)),
                int(cfg::PosZeroVoie.get(c)));
  texte(b);
}

// CALDEC sets span and offset with zero position 0.
void RECEP_CALDEC() { range(ArgumentReel_Itf[0], ArgumentReel_Itf[1], 0); }

void EMIS_CALDEC() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepCaldec;
}

void EMIS_CALDEC_TEXTE() {
  const int c = courante();
  char b[64];
  std::snprintf(b, sizeof b, "%-+10.3E,%-+10.3E", double(cfg::CalibreFloat.get(c)), double(cfg::DecalFloat.get(c)));
  texte(b);
}

// The input path has no automatic offset: OFF is what is in force and is
// kept; ON is refused rather than accepted and ignored.
void RECEP_OFFAUTO() {
  if (!VALID_ENTREE_REMOTE()) return;
  if (Argument_Itf[0] != 0) {
    REFUS_ITF();
    return;
  }
  const int c = courante();
  // Writes only when the stored value is not already 0.
  if (cfg::DecalAutoVoie.get(c) != 0) cfg::DecalAutoVoie.store(c, 0);
}

void EMIS_OFFAUTO() {
  if (!VALID_ENTREE_REMOTE_QUERY()) return;
  Argument_Itf[0] = cfg::DecalAutoVoie.get(courante());
}

void RECEP_FILTER() {
  if (!VALID_ENTREE_REMOTE()) return;
  cfg::FiltreVoie.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  apres_entree();
}

void EMIS_FILTER() {
  if (!VALID_ENTREE_REMOTE_QUERY()) return;
  Argument_Itf[0] = cfg::FiltreVoie.get(courante());
}

// --- TYPe and its sub-commands ---------------------------------------------

void EMIS_TYPE() {
  NbMessReponse = 1;
  if (!VALID_ENTREE_REMOTE_QUERY()) {
    // A refused query still answers, with the voltage entry and zeroed arguments.
    NumMessReponse[0] = kRepTypeParType[0];  // type 0 and zero arguments
    return;
  }
  EMIS_TYPE_ARGUMENTS();
  NumMessReponse[0] = kRepTypeParType[cfg::TypeVoie.get(courante()) & 7];
}

// Arguments by type: voltage gives the mode's low two bits; shunt gives mode 1 or 0 and the shunt;
// PT gives the sensor and the wire resistance, stored in hundredths (150 gives 1.50); a gauge
// factor is stored in thousandths above 2 (50 gives 2.05). Frequency and counter add nothing.
void EMIS_TYPE_ARGUMENTS() {
  const int c = courante();
  if (!VALID_ENTREE_REMOTE_QUERY()) return;
  switch (cfg::TypeVoie.get(c)) {
    case 0: Argument_Itf[0] = cfg::ModeVoie.get(c) & 3; break;
    case 1:
      Argument_Itf[0] = cfg::ModeVoie.get(c) == 1 ? 1 : 0;
      Argument_Itf[1] = cfg::ShuntVoie.get(c);
      break;
    case 2: case 7:
      Argument_Itf[0] = cfg::TypePT100.get(c);
      ArgumentReel_Itf[1] = cfg::ResisFilPT100.get(c) / 100.0f;
      break;
    case 3:
      Argument_Itf[0] = cfg::TypeThermo.get(c);
      Argument_Itf[1] = cfg::SoudureThermo.get(c);
      break;
    case 5:
      Argument_Itf[0] = cfg::PontJauge.get(c);
      Argument_Itf[1] = cfg::AlimJauge.get(c);
      ArgumentReel_Itf[2] = (cfg::FacteurJauge.get(c) + 2000) / 1000.0f;
      break;
    default: break;
  }
}

void RECEP_TYPE_VOLTAGE() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(0);
  cfg::ModeVoie.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  apres_entree();
}

void RECEP_TYPE_SHUNT() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(1);
  cfg::ModeVoie.set(courante(), Argument_Itf[0] == 0 ? 0 : 1);
  cfg::ShuntVoie.set(courante(), static_cast<uint8_t>(Argument_Itf[1]));
  apres_entree();
}

void RECEP_TYPE_FREQ() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(4);
  apres_entree();
}

void RECEP_TYPE_COUNTER() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(6);
  apres_entree();
}

namespace {
void type_pt(uint8_t type) {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(type);
  cfg::TypePT100.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  // Inverse of the query's scale: 1.5 is stored as 150.
  cfg::ResisFilPT100.set(courante(), static_cast<uint16_t>(std::lround(ArgumentReel_Itf[1] * 100.0)));
  apres_entree();
}
}  // namespace

void RECEP_TYPE_PT100() { type_pt(2); }
void RECEP_TYPE_PT1000() { type_pt(7); }

void RECEP_TYPE_THERMO() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(3);
  cfg::TypeThermo.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  cfg::SoudureThermo.set(courante(), static_cast<uint8_t>(Argument_Itf[1]));
  apres_entree();
}

void RECEP_TYPE_GAUGE() {
  if (!VALID_ENTREE_REMOTE()) return;
  set_type(5);
  cfg::PontJauge.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  cfg::AlimJauge.set(courante(), static_cast<uint8_t>(Argument_Itf[1]));
  // Inverse of the query's scale: 2.05 gives lround(2049.99... - 2000) = 50.
  cfg::FacteurJauge.set(courante(), static_cast<int16_t>(std::lround(ArgumentReel_Itf[2] * 1000.0 - 2000.0)));
  apres_entree();
}

void RECEP_UNIT() {
  if (!VALID_ENTREE_REMOTE()) return;
  cfg::UniteTemp.set(courante(), static_cast<uint8_t>(Argument_Itf[0]));
  apres_entree();
}

void EMIS_UNIT() {
  if (!VALID_ENTREE_REMOTE_QUERY()) return;
  Argument_Itf[0] = cfg::UniteTemp.get(courante());
}

// --- THREshold ---------------------------------------------------------------

void RECEP_THRESHOLD() {
  const int c = courante();
  const int k = Argument_Itf[0] & 1;
  // Each channel has two thresholds, at 2c and 2c+1; the low bit chooses which one, so channel 3's
  // second threshold is slot 7.
  cfg::ValidSeuil.set(2 * c + k, static_cast<uint8_t>(Argument_Itf[1]));
  cfg::SeuilVoie.set(2 * c + k, COHER_FLOAT(ArgumentReel_Itf[2]));
  cfg::ValidSeuil.save(2 * c + k);
  cfg::SeuilVoie.save(2 * c + k);
}

void EMIS_THRESHOLD() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepThreshold;
}

void EMIS_THRESHOLD_TEXTE() {
  const int c = courante();
  std::string out;
  for (int k = 0; k < 2; ++k) {
    out += k == 0 ? "S1," : "S2,";
    out += cfg::ValidSeuil.get(2 * c + k) ? "ON," : "OFF,";
    ajoute(out, "%-+10.3E", cfg::SeuilVoie.get(2 * c + k));
    out += ',';
  }
  texte(out.c_str());
}

// --- FUNCMATH, COEFf, UNITFunction -----------------------------------------

void RECEP_FUNCMATH() {
  if (!VALID_ENTREE_REMOTE()) return;
  const int c = courante();
  const int choix = Argument_Itf[0];
  if (choix == kFuncAdvdt || choix == kFuncAintv) {
    // The derivative and integral modes of a voltage input.
    set_type(0);
    cfg::FonctionVoie.set(c, 0);
    cfg::ModeVoie.set(c, choix == kFuncAdvdt ? 2 : 3);
  } else {
    cfg::FonctionVoie.set(c, static_cast<uint8_t>(choix));
    // A user function clears a derivative or integral mode, so EMIS_FUNCMATH does not report 9 or
    // 10 for it.
    if (cfg::TypeVoie.get(c) == 0 && cfg::ModeVoie.get(c) >= 2) cfg::ModeVoie.set(c, 0);
  }
  apres_entree();
}

void EMIS_FUNCMATH() {
  if (!VALID_ENTREE_REMOTE_QUERY()) return;
  const int c = courante();
  if (cfg::TypeVoie.get(c) == 0 && cfg::ModeVoie.get(c) == 2) Argument_Itf[0] = kFuncAdvdt;
  else if (cfg::TypeVoie.get(c) == 0 && cfg::ModeVoie.get(c) == 3) Argument_Itf[0] = kFuncAintv;
  else Argument_Itf[0] = cfg::FonctionVoie.get(c);
}

void RECEP_COEFF() {
  const int c = courante();
  const float v = COHER_FLOAT(ArgumentReel_Itf[1]);
  switch (Argument_Itf[0]) {
    case 0: case 5: case 7: cfg::CoefA.set(c, v); break;  // A, X2, Z
    case 1: case 3: case 8: cfg::CoefB.set(c, v); break;  // B, X1, K
    case 2: case 4: cfg::CoefC.set(c, v); break;          // C, Y1
    // Index 6 and any other value outside 0 to 8 go to CoefD.
    default: cfg::CoefD.set(c, v); break;                 // Y2
  }
  apres_entree();
}

void EMIS_COEFF() {
  NbMessReponse = 1;
  NumMessReponse[0] = kRepCoeff;
}

void EMIS_COEFF_AB() {
  ArgumentReel_Itf[0] = cfg::CoefA.get(courante());
  ArgumentReel_Itf[1] = cfg::CoefB.get(courante());
}

void EMIS_COEFF_TEXTE() {
  const int c = courante();
  // Inputs with function 0 or 1 show point pairs, read from the same fields RECEP_COEFF writes
  // (X1=B, Y1=C, X2=A, Y2=D); function channels always show A, B and C.
  const bool points = c < kNbEntrees && cfg::FonctionVoie.get(c) <= 1;
  struct Pair {
    const char* name;
    float v;
  };
  const Pair abc[3] = {{"A", cfg::CoefA.get(c)}, {"B", cfg::CoefB.get(c)}, {"C", cfg::CoefC.get(c)}};
  const Pair xy[4] = {{"X1", cfg::CoefB.get(c)}, {"Y1", cfg::CoefC.get(c)}, {"X2", cfg::CoefA.get(c)},
                      {"Y2", cfg::CoefD.get(c)}};
  std::string out;
  const Pair* list = points ? xy : abc;
  const int n = points ? 4 : 3;
  for (int k = 0; k < n; ++k) {
    out += list[k].name;
    out += ',';
    ajoute(out, "%-+10.3E", list[k].v);
    out += ',';
  }
  texte(out.c_str());
}

void RECEP_UNITFUNCTION() {
  const int c = courante();
  // The first six characters of BufferNom, padded with spaces.
  for (size_t k = 0; k < 6; ++k) {
    const char ch = k < std::strlen(BufferNom) ? BufferNom[k] : ' ';
    Config.set_u8(cfg::UniteVoie.at(c) + k, static_cast<uint8_t>(ch));
  }
  COHER_STRING(Block::config, cfg::UniteVoie.at(c), 6);
  cfg::UniteVoie.save(c);
}

void EMIS_UNITFUNCTION() {
  std::string u = cfg::UniteVoie.text(courante(), true).substr(0, 6);
  trim_droite(u);
  std::snprintf(BufferNom, sizeof BufferNom, "%s", u.c_str());
}

// --- FUNCXY, INITCOUNT -------------------------------------------------------

void RECEP_FUNCXY() {
  const int c = courante();
  // Only the function channels 36 to 41; f indexes them from 0, so channel 38 gives f = 2.
  if (c < 36 || c > 41) {
    REFUS_ITF();
    return;
  }
  const int f = c - 36;
  auto source = [&](int position) {
    const uint8_t s = INV_CAL_Mess_NumVoie(position);
    // As a source, "all" and the logic channel become channel 0 before VALID_VOIE_FXY checks it.
    return VALID_VOIE_FXY(static_cast<uint8_t>(f), s == kVoieToutes || s == kVoieLogique ? 0 : s);
  };
  cfg::FoncVoieX.set(f, source(Argument_Itf[0]));
  // Only the low two bits of the operator are kept.
  cfg::FoncOper.set(f, static_cast<uint8_t>(Argument_Itf[1] & 3));
  cfg::FoncVoieY.set(f, source(Argument_Itf[2]));
  cfg::FoncVoieX.save(f);
  cfg::FoncOper.save(f);
  cfg::FoncVoieY.save(f);
  // The function is recomputed once its three settings are saved.
  CALCUL_FONC_XY(f);
}

void EMIS_FUNCXY() {
  const int c = courante();
  if (c < 36 || c > 41) {
    reset_arguments();
    REFUS_ITF();
    return;
  }
  const int f = c - 36;
  Argument_Itf[0] = position_nom_voie(cfg::FoncVoieX.get(f));
  Argument_Itf[1] = cfg::FoncOper.get(f) & 3;
  Argument_Itf[2] = position_nom_voie(cfg::FoncVoieY.get(f));
}

void RECEP_INITCOUNT() { RESET_COMPTEUR_IMPULS(); }
