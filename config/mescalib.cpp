/*
 * Builds the display texts of channel values and units. UNITE_BASE gives an input's fixed unit
 * from its type, unite_utilisateur gives the six-character unit the user typed, and CALC_UNITE
 * picks between them. CALCUL_MESSAGE formats a value that lies within the channel's minimum and
 * maximum, using the stored power-of-thousand exponent and decimal count; any other value goes to
 * CALCUL_MESS_BASE, which chooses its own exponent. Both write a sign or blank, the digits and,
 * unless AffSansUnite is set, a prefix or E-exponent and the unit.
 */
#include "config/mescalib.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/calfonc.h"
#include "config/voie_env.h"

// Texts are Latin-1, like the instrument's fonts: 0xB0 degree, 0xB5 micro.
const char* const TabFormat[9] = {"p", "n", "\xB5", "m", " ", "K", "M", "G", "T"};
const char* const M_FoncThermo[3] = {"C", "F", "K"};
uint8_t NombreDigit6;
uint8_t AffSansUnite;
float ValeurFloatReglage;

namespace {
// Appends only when a byte is free after the text; snprintf cuts s to fit.
void append(char* texte, size_t taille, const char* s) {
  size_t l = std::strlen(texte);
  if (l + 1 >= taille) return;
  std::snprintf(texte + l, taille - l, "%s", s);
}

const char* prefixe(int e) {
  // The exponent counts powers of a thousand and is clamped to -4..4: -4 gives p, 0 gives a blank
  // and 4 gives T.
  if (e < -4) e = -4;
  if (e > 4) e = 4;
  return TabFormat[e + 4];
}

// The user unit: the first six characters without their blanks.
void unite_utilisateur(int c, char* texte, size_t taille) {
  char u[8];
  size_t n = 0;
  for (int k = 0; k < 6; ++k) {
    char ch = static_cast<char>(Config.u8(cfg::UniteVoie.at(c) + k));
    // Blanks and zero bytes are dropped anywhere in the six characters, so "k W" gives "kW".
    if (ch != ' ' && ch != 0) u[n++] = ch;
  }
  u[n] = 0;
  std::snprintf(texte, taille, "%s", u);
}

void exposant(char* texte, size_t taille, int e) {
  char s[8];
  // The exponent is shown as a power of ten: e = -2 gives E-6.
  std::snprintf(s, sizeof s, "E%c%d", e < 0 ? '-' : '+', std::abs(3 * e));
  append(texte, taille, s);
}

void unite_apres(char* texte, size_t taille, int c, int e) {
  // Format kind 2 shows an E-exponent instead of a prefix, but shows a blank prefix at e = 0.
  if (load_relaxed(VraiFormatISO[c]) == 2 && e != 0) exposant(texte, taille, e);
  else append(texte, taille, prefixe(e));
  char u[16];
  if (c < kNbEntrees && !voie_a_fonction(c)) UNITE_BASE(c, u, sizeof u);
  else unite_utilisateur(c, u, sizeof u);
  append(texte, taille, u);
}

// "%5.3f" cut to five characters.
void cinq(char* out, size_t taille, double m) {
  char tmp[64];
  std::snprintf(tmp, sizeof tmp, "%5.3f", m);
  // This cuts rather than rounds: 12.3456 gives "12.346" and then "12.34".
  tmp[5] = 0;
  std::snprintf(out, taille, "%s", tmp);
}
}  // namespace

void UNITE_BASE(int c, char* texte, size_t taille) {
  if (taille == 0) return;
  texte[0] = 0;
  if (c >= kNbEntrees) {
    unite_utilisateur(c, texte, taille);
    return;
  }
  switch (cfg::TypeVoie.get(c)) {
    case 0: {
      uint8_t m = CAL_DC_RMS(c);
      std::snprintf(texte, taille, "%s", m == 2 ? "V/s" : (m == 3 ? "Vs" : "V"));
      break;
    }
    case 1: std::snprintf(texte, taille, "A"); break;
    case 2: case 3: case 7: {
      uint8_t u = cfg::UniteTemp.get(c);
      // An out-of-range unit code falls back to the first entry.
      std::snprintf(texte, taille, "\xB0%s", M_FoncThermo[u < 3 ? u : 0]);
      break;
    }
    case 4: std::snprintf(texte, taille, "Hz"); break;
    case 5: std::snprintf(texte, taille, "\xB5S"); break;
    default: std::snprintf(texte, taille, " "); break;
  }
}

void CALC_UNITE(int c, char* texte, size_t taille) {
  if (taille == 0) return;
  // Inputs carrying a function show the user unit only for types 0 and 1.
  const bool utilisateur = c >= kNbEntrees || (voie_a_fonction(c) && cfg::TypeVoie.get(c) <= 1);
  if (utilisateur) unite_utilisateur(c, texte, taille);
  else UNITE_BASE(c, texte, taille);
}

void CALCUL_UNIT_VOIE(int c, char* texte, size_t taille) { CALC_UNITE(c, texte, taille); }

void AJOUTER_UNITE(char* texte, size_t taille, int c) { unite_apres(texte, taille, c, load_relaxed(ExpoFormatage[c])); }

void CALCUL_MESSAGE(char* texte, size_t taille, double v, int c, int style) {
  if (taille == 0) return;
  texte[0] = 0;
  if (c < 0 || c >= kNbVoies) return;
  const double mn = load_relaxed(MinVoie[c]), mx = load_relaxed(MaxVoie[c]);
  // The negated test also sends NaN to the fallback, and min and max may be stored in either
  // order.
  if (!(v >= std::fmin(mn, mx) && v <= std::fmax(mn, mx))) {
    CALCUL_MESS_BASE(texte, taille, v, c, style);
    return;
  }
  const int e = load_relaxed(ExpoFormatage[c]);
  int decimales = load_relaxed(PositionPointFormatage[c]);
  int largeur = decimales == 0 ? 4 : 5;
  if (style == 2) largeur = 5;
  if (NombreDigit6 == 1) { ++largeur; ++decimales; }
  // Example: v = 12345, e = 1 and 1 decimal give m = 12.345; "%#5.1f" gives " 12.3", which is
  // shown as "  12.3" with prefix K and the unit.
  const double m = v / std::pow(10.0, 3 * e);
  char fmt[16], chiffres[64];
  std::snprintf(fmt, sizeof fmt, style == 2 ? "%%0%d.%df" : "%%#%d.%df", largeur, decimales);
  std::snprintf(chiffres, sizeof chiffres, fmt, std::fabs(m));
  // Style 1 drops trailing zeros and a bare point: "12.50" gives "12.5" and "3.000" gives "3".
  if (style == 1 && std::strchr(chiffres, '.')) {
    size_t l = std::strlen(chiffres);
    while (l > 0 && chiffres[l - 1] == '0') chiffres[--l] = 0;
    if (l > 0 && chiffres[l - 1] == '.') chiffres[--l] = 0;
  }
  std::snprintf(texte, taille, "%c%s", m < 0 ? '-' : ' ', chiffres);
  if (!AffSansUnite) unite_apres(texte, taille, c, e);
}

void CALCUL_MESS_BASE(char* texte, size_t taille, double v, int c, int style) {
  if (taille == 0) return;
  texte[0] = 0;
  if (c < 0 || c >= kNbVoies) return;
  double m = std::fabs(v);
  // This is the power of ten at or below |v| (0.0456 gives 0.01), or 1 for zero, infinity or NaN.
  ValeurFloatReglage = m > 0 && std::isfinite(m) ? static_cast<float>(std::pow(10.0, std::floor(std::log10(m)))) : 1.0f;
  const int classe = TEST_TYPENTREE(c);
  const uint8_t kind = load_relaxed(VraiFormatISO[c]);
  const bool fixe = classe == 4 ||
                    (style == 1 && (c >= kNbEntrees || voie_a_fonction(c)) && (kind == 1 || kind == 3));
  int e = 0;
  char chiffres[64];
  if (classe == 2) {
    cinq(chiffres, sizeof chiffres, m);
    // Blanks the cut point: 1234.567 gives "1234." and then "1234 ".
    if (m > 1000 && std::strlen(chiffres) >= 5) chiffres[4] = ' ';
  } else if (fixe) {
    const char* fmt = m >= 1000 ? "%-8.0f" : (m >= 100 ? "%-5.1f" : (m >= 10 ? "%-5.2f" : "%-5.3f"));
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, fmt, m);
    size_t n = 0;
    for (const char* p = tmp; *p && n + 1 < sizeof chiffres; ++p)
      if (*p != ' ') chiffres[n++] = *p;
    chiffres[n] = 0;
  } else if (classe == 5) {
    std::snprintf(chiffres, sizeof chiffres, "%.0f", std::floor(m));
  } else {
    if (m != 0) {
      // At most three steps up and four down keep e in -4..3. For example, 0.000472 becomes 472
      // with e = -2 and is shown as "472.0" with the micro prefix.
      for (int k = 0; k < 3 && m >= 1000; ++k) { m /= 1000; ++e; }
      for (int k = 0; k < 4 && m < 1; ++k) { m *= 1000; --e; }
    }
    cinq(chiffres, sizeof chiffres, m);
  }
  std::snprintf(texte, taille, "%c%s", v < 0 ? '-' : ' ', chiffres);
  if (AffSansUnite) return;
  // Style 0 shows the prefix and the type's unit, style 1 follows the rules of unite_apres, and
  // any other style shows only an E-exponent when e is not 0.
  if (style == 0) {
    append(texte, taille, prefixe(e));
    char u[16];
    UNITE_BASE(c, u, sizeof u);
    append(texte, taille, u);
  } else if (style == 1) {
    unite_apres(texte, taille, c, e);
  } else if (e != 0) {
    exposant(texte, taille, e);
  }
}
