// String arguments of remote commands: either kind of quote, the other kind
// kept as a plain character, a doubled quote standing for one, and the
// errors of an unterminated or too long string.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/varconf.h"
#include "core/depart.h"
#include "platform/root.h"
#include "remote/itf_pars.h"
#include "remote_support.h"

namespace {

class RemoteString : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file name command saves the settings: a private program directory.
    char tmpl[] = "/tmp/xx57_remote_string_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_);
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
  }
  void TearDown() override {
    remote_reset_all();
    restore_root_dir();
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  char old_cwd_[4096] = {};
};

struct Cas {
  const char* message;
  int erreur;
  const char* lu;    // the string argument as read (nullptr: not checked)
  const char* nom;   // the record file name kept (nullptr: not checked)
};

TEST_F(RemoteString, BothQuoteKindsAndDoubledQuotes) {
  const Cas cas[] = {
      {"FILE:NAMe SECURE,\"X\"", 0, "X", "X___________"},
      {"FILE:NAMe SECURE,'Y'", 0, "Y", "Y___________"},
      {"FILE:NAMe TEXte,\"ESSAI2\"", 0, "ESSAI2", "ESSAI2______"},
      {"FILE:NAMe TEXte,\"a'b\"", 0, "a'b", nullptr},
      {"FILE:NAMe TEXte,'a\"b'", 0, "a\"b", nullptr},
      {"FILE:NAMe TEXte,\"a\"\"b\"", 0, "a\"b", nullptr},
      {"FILE:NAMe TEXte,'a''b'", 0, "a'b", nullptr},
      {"FILE:NAMe TEXte,\"\"\"\"", 0, "\"", nullptr},
      {"FILE:NAMe TEXte,''", 0, "", nullptr},
      {"FILE:NAMe TEXte,\"abc", 8, nullptr, nullptr},    // no closing quote
      {"FILE:NAMe TEXte,\"abc'", 8, nullptr, nullptr},   // the other kind does not close
      {"FILE:NAMe TEXte,abc", 8, nullptr, nullptr},      // no quote at all
      {"FILE:NAMe TEXte,\"ab\"c", 6, nullptr, nullptr},  // text after the string
      {"FILE:NAMe TEXte,\"1234567890123\"", 11, nullptr, nullptr},
      {"WRIte \"Some text\"", -1, "Some text", nullptr},
      {"WRIte 'It''s'", -1, "It's", nullptr},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.message);
    BufferNom[0] = '#';
    BufferNom[1] = 0;
    const int e = remote_error_of(c.message);
    if (c.erreur >= 0) {
      EXPECT_EQ(e, c.erreur);
    }
    if (c.lu) {
      EXPECT_STREQ(BufferNom, c.lu);
    }
    if (c.nom) {
      EXPECT_EQ(cfg::NomFichierEnreg.text(0).substr(0, 12), c.nom);
    }
  }
}

// Replies carry user strings as IEEE 488.2 string data: a quote inside is
// doubled, so that the reply's text sent back as the argument sets the same
// string again.
TEST_F(RemoteString, QuotesInsideQuotedRepliesAreDoubled) {
  struct Cas {
    const char* commande;  // sets the string
    const char* requete;
    const char* reponse;
    const char* prefixe;   // what precedes the string when it is sent back
  } cas[] = {
      {"FILE:NAMe BINary,\"a_b'c\"", "FILE:NAMe ?", ":FILE:NAME BINary,'a_b''c_______'\n", "FILE:NAMe BINary,"},
      {"FILE:NAMe TEXte,\"''\"", "FILE:NAMe ?", ":FILE:NAME TEXte,'''''__________'\n", "FILE:NAMe TEXte,"},
      {"CHA 1;NAMe \"It's 'hot'\"", "CHA 1;NAMe ?", ":NAME 'It''s ''hot'''\n", "CHA 1;NAMe "},
      {"CHA 1;NAMe 'plain'", "CHA 1;NAMe ?", ":NAME 'plain'\n", "CHA 1;NAMe "},
      {"CHART:TITle \"Bob's test\"", "CHART:TITle ?", ":CHART:TITLE 'Bob''s test'\n", "CHART:TITle "},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.commande);
    ASSERT_EQ(remote_error_of(c.commande), 0);
    const std::string r = remote_exchange(std::string(c.requete) + "\n");
    EXPECT_EQ(r, c.reponse);
    // The quoted text of the reply, as it is, is a valid argument for the
    // same string.
    const std::string texte = r.substr(r.find('\''), r.rfind('\'') - r.find('\'') + 1);
    ASSERT_EQ(remote_error_of(c.prefixe + texte), 0);
    EXPECT_EQ(remote_exchange(std::string(c.requete) + "\n"), r);
  }
}

// A ";" or CR inside a quoted string is text, not a message end; a LF
// always ends the message. Each line is sent whole, then one byte at a time
// (the receive ring sees a string cut anywhere), and must give the same name
// and the same replies.
TEST_F(RemoteString, SeparatorsInsideQuotesAreText) {
  struct Cas {
    std::string envoi;     // one or more messages, LF included
    std::string nom;       // NAMe ? of channel 1 afterwards
    std::string reponses;  // what the messages themselves answered
    int erreur;            // ERRor ? afterwards
  } cas[] = {
      {"CHA 1;NAMe 'a;b'\n", ":NAME 'a;b'\n", "", 0},
      {"CHA 1;NAMe \"a;b\"\n", ":NAME 'a;b'\n", "", 0},
      {"CHA 1;NAMe ';'\n", ":NAME ';'\n", "", 0},
      {"CHA 1;NAMe ';;;'\n", ":NAME ';;;'\n", "", 0},
      {"CHA 1;NAMe 'it''s;x'\n", ":NAME 'it''s;x'\n", "", 0},
      {"CHA 1;NAMe \"it's;x\"\n", ":NAME 'it''s;x'\n", "", 0},
      {"CHA 1;NAMe 'say \"a;b\"'\n", ":NAME 'say \"a;b\"'\n", "", 0},
      {"CHA 1;NAMe \"'''';\"\n", ":NAME '" + std::string(8, '\'') + ";'\n", "", 0},
      // Messages after the string on the same line still run.
      {"CHA 1;NAMe 'x;y';NAMe ?\n", ":NAME 'x;y'\n", ":NAME 'x;y'\n", 0},
      {"CHA 1;NAMe 'p;q';*OPC?;*TST?\n", ":NAME 'p;q'\n", " 1\n 0\n", 0},
      {"CHA 1;NAMe 'a';NAMe 'b;c'\n", ":NAME 'b;c'\n", "", 0},
      // An unterminated string ends at the LF: the message is refused and
      // the next line is read as usual.
      {"CHA 1;NAMe 'Kept'\nCHA 1;NAMe 'open;x\n", ":NAME 'Kept'\n", "", 8},
      {"CHA 1;NAMe 'Kept'\nCHA 1;NAMe \"open;\nCHA 1;NAMe 'next;one'\n", ":NAME 'next;one'\n", "", 0},
  };
  for (const Cas& c : cas) {
    for (const bool octet_par_octet : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.envoi) + (octet_par_octet ? " byte by byte" : " whole"));
      remote_exchange("CHA 1;NAMe 'before'\n");
      std::string r;
      if (octet_par_octet) {
        for (const char ch : c.envoi) r += remote_exchange(std::string(1, ch));
      } else {
        r = remote_exchange(c.envoi);
      }
      EXPECT_EQ(r, c.reponses);
      EXPECT_EQ(std::atoi(remote_exchange("ERRor ?\n").c_str() + 7), c.erreur);
      EXPECT_EQ(remote_exchange("CHA 1;NAMe ?\n"), c.nom);
      EXPECT_EQ(NbMessageInterf.load(), 0);
    }
  }
}

// A record name with control bytes is refused like a name typed on the save
// page: error 3, and neither the name nor the format changes.
TEST_F(RemoteString, RecordNameWithControlBytesIsRefused) {
  ASSERT_EQ(remote_error_of("FILE:NAMe SECURE,'Kept'"), 0);
  const std::string noms[] = {
      std::string("x\x01"),
      std::string("x\x1b[2J\x7f"),
      std::string("tab\there"),
      std::string("\x7f"),
      std::string("bell\x07"),
  };
  for (const std::string& n : noms) {
    SCOPED_TRACE(::testing::PrintToString(n));
    EXPECT_EQ(remote_error_of("FILE:NAMe TEXte,'" + n + "'"), 3);
    EXPECT_EQ(cfg::NomFichierEnreg.text(0).substr(0, 12), "Kept________");
    EXPECT_EQ(cfg::TypeFichierTexte.get(), 2);
  }
  // Latin-1 letters are not control bytes.
  EXPECT_EQ(remote_error_of("FILE:NAMe TEXte,'\xE9t\xE9'"), 0);
}

}  // namespace
