// Message objects built from the language files: lookup with its fallbacks,
// completeness of the tables, string building, message boxes, the change of
// language and the head character conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/varconf.h"
#include "core/depart.h"
#include "display/graphbas.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "support/harness.h"
#include "ui/afftxtc.h"
#include "ui/tch_fi.h"

namespace {
// Byte 0 of ConfBase is the LangueIHM field in the layout test, and the message lookup reads it at
// each call; these tests use languages 0 to 5.
void langue(int l) { ConfBase.set_u8(0, uint8_t(l)); }

// Every test runs on a stepped clock and starts and ends in language 0, so a test that switches
// language does not pass it on to the next one.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock(&clock_);
    langue(0);
  }
  void TearDown() override {
    set_clock(nullptr);
    langue(0);
  }
  SteppedClock clock_;
};
}  // namespace

// A result of 0 means no problem was counted while loading; the translator-format test shows the
// count rising for bad lines, unknown keys and missing files.
TEST_F(Messages, DataFilesLoadWithoutProblems) { EXPECT_EQ(charger_messages(), 0); }

TEST_F(Messages, FrenchAndEnglishAreComplete) {
  // For each line k of these messages, languages 0 and 1 must give a non-empty text.
  for (const char* name : {"M_ErrorFile", "M_FicBMP", "M_EtatZero", "Help_Aide", "M_TabLangue", "M_ErreurPapier"}) {
    tMess* m = message_par_nom(name);
    ASSERT_NE(m, nullptr) << name;
    for (int k = 0; k < nombre_lignes(*m); ++k)
      for (int l : {0, 1}) {
        int off = 0, len = 0;
        // Entries run six per line, one per language, so line k in language l is entry 6 * k + l.
        POS_MESS_NT(m, 6 * k + l, &off, &len);
        EXPECT_GT(len, 0) << name << " line " << k;
      }
  }
}

// Each case fixes one lookup by its language, line and expected text; the last two show that
// languages 6 and 200 both fall back to the English text.
TEST_F(Messages, ExamplesOfTheLookupRules) {
  struct Case {
    const tMess* m;
    int lang, line;
    const char* text;
  };
  const Case cases[] = {
      {&M_ErrorFile, 0, 0, "Erreur Disque"},  {&M_ErrorFile, 4, 0, "Errore su disco"},
      {&TexteTrig, 4, 0, "TRIG."},            {&TexteTrig, 2, 0, "TRIG."},
      {&TexteTrig, 5, 0, "TRIG"},             {&M_Epaisseur1, 5, 0, "Width 1"},
      {&M_Sans, 2, 1, "mit"},                 {&M_Sans, 5, 0, "Av"},
      {&M_Sans, 5, 1, "P\xE5"},              {&M_NonDisponible, 5, 0, "Sidan finns inte \xE4n"},
      {&M_TypeDisque, 4, 0, "HD"},            {&M_TypeDisque, 2, 1, "USB Key"},
      {&M_Couleur, 3, 0, "Color  :"},         {&M_Erreur, 1, 0, "Errors :"},
      {&MesNombreDeVoie, 1, 0, "No. Channels :"}, {&M_Install, 0, 0, "Installation"},
      {&M_Confirmer, 0, 1, "l'effacement du fichier"},
      {&M_ErrorFile, 6, 0, "Disk Error"},     {&M_ErrorFile, 200, 0, "Disk Error"},  // out of range: English
  };
  // The language is set before each lookup because POS_MESS_C takes it from the settings at call
  // time, not as an argument.
  for (const Case& c : cases) {
    langue(c.lang);
    EXPECT_STREQ(POS_MESS_C(*c.m, c.line), c.text) << c.m->name << " lang " << c.lang;
  }
}

TEST_F(Messages, HelpObjectsCarryTheirLineCount) {
  // The first data byte of a help object holds its line count, and nombre_lignes reports the same
  // value.
  EXPECT_EQ(uint8_t(Help_nohelp.data()[0]), 1);
  EXPECT_EQ(nombre_lignes(Help_nohelp), 1);
  EXPECT_STREQ(POS_MESS(Help_nohelp), "Pas d'aide pour cette touche");
  langue(1);
  EXPECT_STREQ(POS_MESS_C(Help_Aide, 3), "Help again to leave");
  EXPECT_EQ(nombre_lignes(Help_Aide), 4);
}

TEST_F(Messages, LanguageIndependentLists) {
  // These lists are read by plain entry index with no language step; M_TabVit has ten entries, 0
  // to 9.
  EXPECT_STREQ(POS_MESS_N(M_TabVit, 3), "10");
  EXPECT_STREQ(POS_MESS_N(M_TabVit, 9), "500");
  EXPECT_STREQ(POS_MESS_N(M_TabVit_1, 2), "mm/s");
  EXPECT_STREQ(POS_MESS_N(M_TabPeriodeUnite, 2), " s");
  EXPECT_STREQ(POS_MESS_N(M_TabPeriodeUnite, 0), "\xB5s");
  EXPECT_EQ(nombre_entrees(M_TabVit), 10);
}

TEST_F(Messages, EntryWalkNeverLeavesTheObject) {
  // Seven bytes, with NUL between entries: "A" at 0, "^" at 2, "B" at 4, then an empty entry at 6.
  // The "^" entry, the empty entry and an index past the end each return the nearest text before
  // them.
  tMess m{"test", 0, std::string("A\0^\0B\0\0", 7)};
  int off = -1, len = -1;
  EXPECT_STREQ(POS_MESS_NT(&m, 0, &off, &len), "A");
  EXPECT_STREQ(POS_MESS_NT(&m, 1, &off, &len), "A");  // "^" stands for no text
  EXPECT_STREQ(POS_MESS_NT(&m, 2, &off, &len), "B");
  // off and len locate the returned text in the bytes: "A" and its NUL fill 0 and 1, "^" and its
  // NUL fill 2 and 3, so "B" starts at 4.
  EXPECT_EQ(off, 4);
  EXPECT_EQ(len, 1);
  EXPECT_STREQ(POS_MESS_NT(&m, 3, &off, &len), "B");  // empty
  EXPECT_STREQ(POS_MESS_NT(&m, 4000, &off, &len), "B");  // past the end
  // Even for index 4000 the walk stops at the last entry, so off stays inside the object.
  EXPECT_LT(off, int(m.bytes.size()));
  // Here entry 0 is empty at byte 0 with no earlier text, so it returns the empty text at offset
  // 0; entry 2 is "C" at byte 2.
  tMess empty{"empty", 0, std::string("\0\0C\0", 4)};
  EXPECT_STREQ(POS_MESS_NT(&empty, 0, &off, &len), "");
  EXPECT_EQ(off, 0);
  EXPECT_STREQ(POS_MESS_NT(&empty, 2, &off, &len), "C");
  // A null object gives a null result and sets len to 0.
  EXPECT_EQ(POS_MESS_NT(nullptr, 0, &off, &len), nullptr);
  EXPECT_EQ(len, 0);
  langue(5);
  EXPECT_STREQ(POINT_TABMESS_LANGUE(m, 42, &off, &len), "A");  // (6 x 42 + 5) mod 256 = entry 1
}

TEST_F(Messages, StringBuilding) {
  struct Case {
    const char* in;
    int width;
    const char* out;
  };
  // JUSTIF_CENTRE trims blanks, cuts to the width and pads to exactly the width, with the extra
  // space on the right: "a" in 4 gives one space before and two after, "" in 2 gives two spaces,
  // "abcdef" in 4 keeps "abcd".
  for (const Case& c : {Case{"ab", 5, " ab  "}, Case{"  ab ", 5, " ab  "}, Case{"abc", 3, "abc"},
                        Case{"abcdef", 4, "abcd"}, Case{"", 2, "  "}, Case{"a", 4, " a  "}}) {
    char buf[256];
    std::strcpy(buf, c.in);
    JUSTIF_CENTRE(buf, c.width);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char buf[256] = "x";
  // ELIM_CAR removes trailing copies of the character: "12000" loses its three zeros, while a lone
  // "x" is left as it is.
  ELIM_CAR(buf, 'x');
  EXPECT_STREQ(buf, "x");
  std::strcpy(buf, "12000");
  ELIM_CAR(buf, '0');
  EXPECT_STREQ(buf, "12");
  std::strcpy(buf, "  mid  ");
  // ELIM_BLANC_TOTAL strips blanks at both ends; AJOUT_BLANC_DEBUT then puts one blank back at the
  // start and AJOUT_CAR appends one character.
  ELIM_BLANC_TOTAL(buf);
  EXPECT_STREQ(buf, "mid");
  AJOUT_BLANC_DEBUT(buf);
  AJOUT_CAR(buf, '!');
  EXPECT_STREQ(buf, " mid!");
  std::string longtext(300, 'y');
  buf[0] = 0;
  // One AJOUT_TEXTE call adds at most 100 characters of the 300 here.
  AJOUT_TEXTE(buf, longtext.c_str(), 0);
  EXPECT_EQ(std::strlen(buf), 100u);
  AJOUT_TEXTE(buf, longtext.c_str(), 0);
  AJOUT_TEXTE(buf, longtext.c_str(), 0);
  EXPECT_EQ(std::strlen(buf), 255u);  // lengths stay below 256
  // CAL_MESS_INT writes the number right-aligned and padded with spaces to the width;
  // CAL_MESS_BYTE_ZERO writes two digits with a leading zero.
  CAL_MESS_INT(buf, 4, 42);
  EXPECT_STREQ(buf, "  42");
  CAL_MESS_BYTE_ZERO(buf, 7);
  EXPECT_STREQ(buf, "07");
  buf[0] = 0;
  langue(1);
  // AJOUT_NIEME_TEXTE appends text taken from the message in the current language to what the
  // buffer already holds.
  AJOUT_NIEME_TEXTE(buf, M_ErrorFile, 1);
  EXPECT_STREQ(buf, "Disk Error");
}

TEST_F(Messages, MessageBoxGeometryAndStatusText) {
  setenv("DISPLAY", ":599", 1);
  TypeEcr.store(2);
  INIT_ECRAN();
  DEFINI_COULEUR();
  TypeIHM.store(3);
  langue(1);
  // A box of three lines placed at 10: its top is 10 character heights plus 104, and its height is
  // five character heights, two more than its lines.
  const tTabMessage three{3, 10, &M_ErreurPapier};
  TabMessage = &three;
  AFF_MESSAGE();
  EXPECT_EQ(DebutAideY, 10 * HauteurCarac + 104);
  EXPECT_EQ(ModeAide, 2);
  // MessageStat gathers the box lines in the current language, English here, each ending with a
  // newline.
  EXPECT_EQ(MessageStat, "Paper Error : \nClose the door \nor replace paper\n");
  EXPECT_EQ(HauteurAide, 5 * HauteurCarac);
  // REAFFICHE_WARNING closes the message box: the help mode returns to 0 and TabMessage is
  // cleared.
  REAFFICHE_WARNING();
  EXPECT_EQ(ModeAide, 0);
  EXPECT_EQ(TabMessage, nullptr);
  // A help box closes a message box.
  TabMessage = &Tab_AttenteSVP;
  AFF_MESS_SANS_MALLOC();
  // Opening help replaces the shown message box: the mode becomes 1, where a message box gave 2.
  AFFICH_AIDE(nullptr);
  EXPECT_EQ(ModeAide, 1);
  // Once help is stopped, both the mode and TEST_AIDE report nothing open.
  ARRET_AIDE();
  EXPECT_EQ(ModeAide, 0);
  EXPECT_EQ(TEST_AIDE(), 0);
}

TEST_F(Messages, KeyboardLayoutInTheXConfiguration) {
  // The sample holds one XkbLayout option inside an InputClass section; each language rewrites its
  // value, and languages 1 and 5 both give "us".
  const std::string conf = "Section \"InputClass\"\n  Option \"XkbLayout\" \"fr\"\nEndSection\n";
  struct Case {
    int lang;
    const char* layout;
  };
  for (const Case& c : {Case{0, "fr"}, Case{1, "us"}, Case{2, "de"}, Case{3, "es"}, Case{4, "it"}, Case{5, "us"}}) {
    std::string t = conf;
    ASSERT_TRUE(changer_layout_xorg(&t, c.lang));
    EXPECT_NE(t.find(std::string("\"XkbLayout\" \"") + c.layout + "\""), std::string::npos) << t;
  }
  // Text without an XkbLayout option gives false and is left byte for byte unchanged.
  std::string none = "Section \"Screen\"\nEndSection\n";
  EXPECT_FALSE(changer_layout_xorg(&none, 5));
  EXPECT_EQ(none, "Section \"Screen\"\nEndSection\n");
}

TEST_F(Messages, LanguageChangeRewritesOnlyTheFileUnderTheRoot) {
  setenv("DISPLAY", ":599", 1);
  INIT_ECRAN();
  DelaiAffMenuMs = 0;
  std::string root = xx57test::make_temp_dir("lang");
  // The root is redirected to a temporary tree, so the language change rewrites etc/X11/xorg.conf
  // there and nowhere else.
  set_root_dir(root);
  const std::string path = root + "/etc/X11/xorg.conf";
  make_parent_dirs(path);
  xx57test::write_file(path, "Option \"XkbLayout\" \"fr\"\n");
  // Choosing language 5 stores 5 in ConfBase byte 0 and rewrites the layout to "us", and no ".tmp"
  // file is left behind.
  MOD_LANGUE_Suedois();
  EXPECT_EQ(ConfBase.u8(0), 5);
  EXPECT_EQ(xx57test::read_file(path), "Option \"XkbLayout\" \"us\"\n");
  EXPECT_FALSE(xx57test::file_exists(path + ".tmp"));
  MOD_LANGUE(6);  // out of range: nothing changes
  EXPECT_EQ(ConfBase.u8(0), 5);
  MOD_LANGUE_ALL();
  EXPECT_EQ(xx57test::read_file(path), "Option \"XkbLayout\" \"de\"\n");
  // The root is restored before the tree is removed.
  restore_root_dir();
  xx57test::remove_tree(root);
}

TEST_F(Messages, TranslatorFileFormat) {
  std::string dir = xx57test::make_temp_dir("texts");
  xx57test::write_file(dir + "/fr.txt",
                       "# comment\nM_ErrorFile = Erreur\nM_TypeDisque.1 = \"  clé  \"\nnot a line\nM_Unknown = x\n");
  xx57test::write_file(dir + "/en.txt", "M_ErrorFile = Error\n");
  xx57test::write_file(dir + "/de.txt", "M_ErrorFile = \"\"\n");
  // In lists.txt "|" separates the entries of a list, and quotes keep the blanks of " b ".
  xx57test::write_file(dir + "/lists.txt", "M_TabVit = a | \" b \" | c\n");
  EXPECT_EQ(charger_messages(dir), 2 + 3);  // a bad line, an unknown key, three missing files
  langue(2);
  EXPECT_STREQ(POS_MESS(M_ErrorFile), "Error");  // empty German: the preceding language
  langue(3);
  EXPECT_STREQ(POS_MESS(M_ErrorFile), "Error");  // missing Spanish ("?"): English
  langue(0);
  // The quoted value keeps its leading and trailing blanks, and its non-ASCII letter is stored as
  // a single byte.
  EXPECT_STREQ(POS_MESS_C(M_TypeDisque, 1), "  cl\xE9  ");
  EXPECT_STREQ(POS_MESS_N(M_TabVit, 1), " b ");
  xx57test::remove_tree(dir);
}

TEST_F(Messages, HeadCharacterConversion) {
  // The conversion works in place byte by byte: ASCII letters stay as they are, while the test
  // checks set bytes above 127 becoming other fixed values, and byte 255 staying 255.
  char t[] = "\xE9t\xE9 \xB0" "C \x8A\xFF";
  CALCUL_TEXTE_DOS(t);
  EXPECT_EQ(uint8_t(t[0]), 130);
  EXPECT_EQ(t[1], 't');
  EXPECT_EQ(uint8_t(t[2]), 130);
  EXPECT_EQ(uint8_t(t[4]), 248);
  EXPECT_EQ(uint8_t(t[7]), 181);  // 138 -> 181, converted once only
  EXPECT_EQ(uint8_t(t[8]), 255);
}
