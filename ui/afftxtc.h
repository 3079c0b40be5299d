// Multilingual message objects, their lookup, string building, pop-up
// message boxes and help boxes, and the change of language.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A message object: NUL-terminated entries back to back, six per line in the
// order French, English, German, Spanish, Italian, Swedish (or one entry per
// item for a language-independent list). Help objects start with a byte
// giving their number of lines. The bytes are built from the data files the
// first time any message is looked up.
struct tMess {
  const char* name;
  uint8_t kind;        // 0 message, 1 help (count byte first), 2 list
  std::string bytes;   // the entries, ISO 8859-1
  const char* data() const;  // loads the tables if needed
  size_t size() const;
};

#define MSG(n) extern tMess n;
#define HELP(n) extern tMess n;
#define LIST(n) extern tMess n;
#include "ui/messages_list.h"
#undef MSG
#undef HELP
#undef LIST

inline constexpr int kNbLangues = 6;

// Language of the interface (ConfBase byte 0), brought into 0..5.
int LangueIHM();

// (Re)loads every message object from the data files in `dir` (the
// assets/lang folder by default). Returns the number of problems found
// (unknown keys, bad lines); the objects are complete in any case.
int charger_messages(const std::string& dir = {});
// Object by name (nullptr if unknown).
tMess* message_par_nom(const std::string& name);

// ---- Lookup ----
const char* POS_MESS_NT(const tMess* m, int n, int* offset, int* length);
const char* POS_MESS_N(const tMess& m, int n);
const char* POINTEUR_MESSAGE(const tMess& m, int n);
const char* POS_MESS(const tMess& m);
const char* POS_MESS_C(const tMess& m, int k);
const char* POINT_TABMESS_LANGUE(const tMess& m, int k, int* offset, int* length);
// Number of entries of an object (lines x 6 for a message).
int nombre_entrees(const tMess& m);
// Number of lines of a message or help object.
int nombre_lignes(const tMess& m);

void ECR_TEXTELANGUE(const tMess& m);
void AFF_NIEME_MESS_LANGUE(const tMess& m, int k);
void AFF_NIEME_MESS(const tMess& m, int n);
void ECR_TEXTE_FIN(const char* text, int offset);

// ---- String building (caller buffers of at least 256 bytes) ----
void AJOUT_TEXTE(char* dst, const char* src, int offset);
void AJOUT_NIEME_TEXTE(char* dst, const tMess& m, int n);
void AJOUT_BLANC(char* dst, int n);
void AJOUT_CAR(char* dst, char c);
void AJOUT_BLANC_DEBUT(char* dst);
void CAL_MESS_INT(char* dst, int width, int value);
void CAL_MESS_BYTE_ZERO(char* dst, int value);
void ELIM_CAR(char* dst, char c);
void ELIM_BLANC(char* dst);
void ELIM_DEBUT_BLANC(char* dst);
void ELIM_BLANC_TOTAL(char* dst);
void JUSTIF_CENTRE(char* dst, int width);
void NORMER_MESSAGE(char* dst, int pixels);

// ---- Drawing helpers ----
void CENTRER_MESSAGE(const char* text, int width);
void Ecrire_Caractere(char c);
void Ecrire_N_Caractere(char c, int n);
void Efface_Longueur(int x);
void EcrJusqua(int x);
void ECRIRE_GROS_BLANC(int n);

// ---- Message tables and boxes ----
struct tTabMessage {
  uint8_t lignes;
  int8_t position;
  const tMess* message;
};

extern const tTabMessage Tab_bmp_mono_faux, Tab_bmp_24_faux, Tab_AttenteSVP, Tab_FichierBMP, Tab_FichierBMPMenu,
    Tab_pas_d_acquisition, Tab_DisqueProtege, Tab_ErreurFile, Tab_FichierExiste, Tab_FichierNomFaux,
    Tab_FichierPlein, Tab_DisquePlein, Tab_FichierTexte, Tab_Erreur_FileName, Tab_PasdEffacement, Tab_Confirmer,
    Tab_Confirmer_Repertoire, Tab_Init_Fini, Tab_pas_de_fichier, Tab_SaveFileOK, Tab_EtatZero, Tab_ErrSauve,
    Tab_SauvEnCours, Tab_cArTracModFlp, Tab_Erreur_Vitesse_Mixte, Tab_Erreur_Papier, Tab_Load_Set_Up,
    Tab_ConfigFausse, Tab_Modif_Ethernet, Tab_ModeEPAToucheImp, Tab_ErreurUSB, Tab_ErMixte_Papier,
    Tab_ErMixte_Vitesse, Tab_ErreurEntree, Tab_Capteur, Tab_Gain, Tab_Pt100, Tab_Jauge, Tab_EtalEnCours,
    Tab_M_Attente_Eth0, Tab_ErSampleTooFast, Tab_cMessageEPA, Tab_Valid_Modif_Mode_EPA, Tab_cModeEPAImpossible,
    Tab_cModeDirect, Tab_cModeMemoire, Tab_cModeGabarit, Tab_cModeFichier, Tab_ToucheInactive, Tab_M_Printconf,
    Tab_CopierFichier, Tab_AttenteLectureFichier, Tab_CartoucheEnCours, Tab_AbortCartouche, Tab_RecupUsine,
    Tab_ErreurNotice, Tab_PasdeFichier, Tab_FichierModif, Tab_PasdeFichierRelease, Tab_PrinterWait, Tab_PrinterTimeout,
    Tab_PasBesoinPatch, Tab_RazJauge, Tab_RelanceRazJauge, Tab_PasdeDisque, Tab_MontageOK, Tab_AutoSetEnCours,
    Tab_Etal_Coeff, Tab_NonDisponible;

extern const tTabMessage* TabMessage;  // message being shown (nullptr: none)
extern tTabMessage TabAide;
extern std::string MessageStat;        // lines of the last message, each ended by "\n"
extern uint8_t ModeAide;               // 0 nothing, 1 help box, 2 message box
extern int16_t DebutAideX, DebutAideY, LargeurAide, HauteurAide;
extern int16_t DecalAffMessageX;
extern uint8_t AffMessageMalloc;

void AFF_MESSAGE();
void AFF_MESS_SANS_MALLOC();
void VRAI_AFF_MESSAGE(int save);
void CALCUL_TABMESSAGE();
void AFFICH_MESSAGE(const tTabMessage* table, int x);
void REAFFICHE_WARNING();
void EFFACE_MESSAGE_CENTRE();
void AFFICH_AIDE(const tMess* help);
void ARRET_AIDE();
int TEST_AIDE();

// Geometry of the message box (CREE_FICHIER_BMP writes into it).
int message_centre_x();
int message_top(const tTabMessage* table);

// ---- Language ----
void MOD_LANGUE(int n);
void MOD_LANGUE_FR();
void MOD_LANGUE_AN();
void MOD_LANGUE_ALL();
void MOD_LANGUE_ESP();
void MOD_LANGUE_ITA();
void MOD_LANGUE_Suedois();
// Rewrites the keyboard layout in an X configuration text; returns false
// when the text holds no "XkbLayout" (then it is left unchanged).
bool changer_layout_xorg(std::string* text, int langue);

// ---- Paper head character set ----
void CALCUL_TEXTE_DOS(char* text);
