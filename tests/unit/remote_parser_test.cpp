// The remote parser, reply writer and status registers, driven through the
// receive ring exactly as the TCP/IP thread feeds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/modif_en.h"
#include "config/varconf.h"
#include "core/depart.h"
#include "config/eeprom.h"
#include "core/it_5ms.h"
#include "platform/root.h"
#include "records/gesfile.h"
#include "remote/itf_ieee.h"
#include "remote/itf_mess.h"
#include "remote/itf_pars.h"
#include "remote/tcpip.h"

namespace {

class RemoteParser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handlers that save (the instrument record) write into the program
    // directory: a private one.
    char tmpl[] = "/tmp/xx57_remote_unit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    set_root_dir(dir_);
    remote_reset_all();
    StatusFichierASignaler.store(0);  // no recording fault left to report
    cfb::TypeInterface.set(2);
    Remote.store(1);
    std::strcpy(M_TitreCartouch, "Chart title");
    MessOption[0] = 0;
    ConfApp.NumeroAppareil = 5;
  }
  void TearDown() override {
    remote_reset_all();
    restore_root_dir();
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  char old_cwd_[4096] = {};

  // Feeds bytes as received, runs the background loop's calls until every
  // counted message is done, and returns what would have been sent.
  std::string send(const std::string& bytes) {
    std::string out;
    size_t off = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      if (off < bytes.size())
        off += remote_recep_push(reinterpret_cast<const uint8_t*>(bytes.data()) + off, bytes.size() - off);
      TRAIT_MESSAGE_INTERF();
      out += take();
      if (off == bytes.size() && NbMessageInterf.load() <= 0 && TypeRecevoir.load() == 0) break;
      if (off == bytes.size() && TypeRecevoir.load() != 0 && NbMessageInterf.load() <= 0 &&
          remote_recep_room() == kTailleBufRecep - 1)
        break;  // an upload waiting for bytes that will not come
    }
    return out;
  }
  static std::string take() {
    static uint8_t buf[200000];
    size_t n = remote_take_output(buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
  }
  int error_of(const std::string& message) {
    send(message + "\n");
    std::string r = send("ERRor ?\n");
    EXPECT_EQ(r.substr(0, 7), ":ERROR ") << message;
    return std::atoi(r.c_str() + 7);
  }
};

struct ErrorCase {
  const char* message;
  int error;
};

TEST_F(RemoteParser, ErrorCodes) {
  const std::string s99(99, 'x');
  const std::string s98(98, 'x');
  const std::string h99(99, 'A');
  const std::vector<std::pair<std::string, int>> cases = {
      {"*CLS", 0},
      {"NOSUCHHEADER", 1},
      {"CH 3", 1},
      {"*IDN?\r", 1},  // the CR belongs to the header word
      {"MODe SIDEWAYS", 2},
      {"OUTSample 3", 3},
      {"CHA 3", 0},
      {"CHAN 3", 0},
      {"channel 3", 0},
      {"cHaNnElS 3", 1},
      {"RANGE 1,2", 4},
      {"RANGE", 4},
      {"*SRE", 4},
      {"DATe 1 2,3", 5},
      {"DATe 1;", 4},
      {"*SRE 1 2", 6},
      {"*SRE 1,", 6},
      {"CHART:TITle '" + s99 + "'", 7},
      {"CHART:TITle '" + s98 + "'", 0},
      {h99, 7},
      {"NAMe abc", 8},
      {"NAMe 'abc", 8},
      {"TYPe:FREQ?", 9},
      {"*RST?", 9},
      {"*SRE 256", 10},
      {"*SRE -1", 10},
      {"*SRE sixteen", 10},
      {"RANGE 0.0001,1,1", 10},
      {"STORe 1,'12345678901234567'", 11},
      {"*STB 5", 12},
      {"ERRor 3", 12},
      {"*OPC", 0},
      {"ADJust:VALid 1", 0},
      {"ADJust:GAIn 1,2", 3},
      {"ADJust:GAIn 37,2", 10},
      {"*OPC 1", 0},
      {"NAMe 'abc'", 0},
      {"NAMe \"abc\"", 0},
      {"NAMe 'abc\"", 8},  // a string ends at its own kind of quote
      {"STORe 1,''", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(error_of(c.first), c.second);
  }
}

TEST_F(RemoteParser, RepliesOfCommonCommands) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"*IDN?\n", " Chart title 3.3 (N:00005)\n"},
      {"*IDN ?\n", " Chart title 3.3 (N:00005)\n"},
      {"*STB?\n", "  16\n"},
      {"*TST?\n", " 0\n"},
      {"*IST?\n", " 0\n"},
      {"*OPC?\n", " 1\n"},
      {"*PRE 12.6\n*PRE?\n", "    13\n"},
      {"*SRE 255\n*SRE?\n", " 191\n"},
      {"*ESE 36\n*ESE?\n", "  36\n"},
      {"ERRor ?\n", ":ERROR  0\n"},
      {"erro ?\n", ":ERROR  0\n"},
      {"SRQ_ENABLE 300\nSRQ_ENABLE ?\n", ":SRQ_ENABLE   300\n"},
      {"SRQ_TYPE ?\n", ":SRQ_TYPE     0\n"},
      {"SERIal 12,34,56,78\nSERIA ?\n", ":SERIAL   12,  34,  56,  78\n"},
      {"UPGrade ?\n", ":UPGRADE null\n"},
      {"ERSTAtus?\n", "0\n"},
      {"RECord ?\n", ":RECORD OFF\n"},
      {"OUTSample 100\nOUTSample ?\n", ":OUTSAMPLE   100\n"},
  };
  send("*IDN?\n");  // sets the message-available bit first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(send(c.first), c.second);
  }
}

// Every entry without arguments, command or query, takes nothing after its
// header but spaces: more text is error 6 and the entry does nothing (no
// handler run, no reply). Entries with arguments still take theirs.
TEST_F(RemoteParser, TextAfterAnEntryWithoutArguments) {
  struct Case {
    const char* message;
    int error;
    const char* reply;  // what the message itself sends
  } cases[] = {
      {"*CLS 7", 6, ""},
      {"*CLS   ", 0, ""},
      {"CAPtion 1,2,3", 6, ""},
      {"RDC? junk", 6, ""},
      {"*IDN? x", 6, ""},
      {"*TST? 0", 6, ""},
      {"STAtus? ,", 6, ""},
      {"*RST now", 6, ""},
      {"TYPe:FREQ 1", 6, ""},
      {"*TST?  ", 0, " 0\n"},
      {"*TST?;*CLS x", 6, " 0\n"},
      {"*SRE 12", 0, ""},
      {"*IDN ?", 0, " Chart title 3.3 (N:00005)\n"},
      {"*OPC 1", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    send("*CLS\n");
    EXPECT_EQ(send(std::string(c.message) + "\n"), c.reply);
    EXPECT_EQ(send("ERRor ?\n"), std::string(":ERROR ") + (c.error < 10 ? " " : "") + std::to_string(c.error) + "\n");
  }
  // "*CLS 7" does not run *CLS: the alarm register keeps its bits.
  RegEtatAlarm.store(5);
  send("*CLS 7\n");
  EXPECT_EQ(RegEtatAlarm.load(), 5u);
  send("*CLS\n");
  EXPECT_EQ(RegEtatAlarm.load(), 0u);
}

TEST_F(RemoteParser, OptionsListTheBoards) {
  const uint8_t kinds[3] = {PresenceCarte[0].load(), PresenceCarte[1].load(), PresenceCarte[2].load()};
  const uint8_t counts[3] = {NbVoieParCarte[0].load(), NbVoieParCarte[1].load(), NbVoieParCarte[2].load()};
  const uint8_t pt1000 = Validite_PT1000;
  PresenceCarte[0] = 2;
  NbVoieParCarte[0] = 12;
  PresenceCarte[1] = 3;
  NbVoieParCarte[1] = 6;
  PresenceCarte[2] = 0;
  Validite_PT1000 = 1;
  EXPECT_EQ(send("*OPT?\n"), " InternalPrint:OFF;Board 1=12Chan ;Board 2=6Chan Gauge_PT1000;\n");
  PresenceCarte[0] = 0;  // the first absent board ends the list
  EXPECT_EQ(send("*OPT?\n"), " InternalPrint:OFF;\n");
  for (int i = 0; i < 3; ++i) {
    PresenceCarte[i] = kinds[i];
    NbVoieParCarte[i] = counts[i];
  }
  Validite_PT1000 = pt1000;
}

TEST_F(RemoteParser, SerialNumbersAreSaved) {
  send("SERIal 321,1,2,3\n");
  EXPECT_EQ(ConfApp.NumeroAppareil, 321);
  EXPECT_EQ(NumSerieCarte[2], 3);
  FILE* f = std::fopen("recappnew", "rb");
  ASSERT_NE(f, nullptr);
  uint8_t b[12] = {};
  EXPECT_EQ(std::fread(b, 1, 12, f), 12u);
  std::fclose(f);
  EXPECT_EQ(b[0] | b[1] << 8, 321);
  EXPECT_EQ(send("*IDN?\n"), " Chart title 3.3 (N:00321)\n");
}

TEST_F(RemoteParser, ComposedReplyHeadersAndFormats) {
  // Keywords shared with the previous reply entry's parents are left out.
  Argument_Itf[0] = 0;  // "OR", then 0 for the delay
  Argument_Itf[1] = 2;  // "Sec"
  std::strcpy(BufferNom, "abc");
  const uint8_t trig[] = {45, 46, 43};
  EMISSION_REPONSE(trig, 3, 45);
  EXPECT_EQ(take(), ":TRIG:COM OR;COM:DELTA   0,Sec;LOG 'abc'\n");
  // Reals: "%+.3E"; integers: width LongChaineArg.
  ArgumentReel_Itf[0] = 1.5f;
  ArgumentReel_Itf[1] = -2.0f;
  Argument_Itf[2] = 7;
  const uint8_t range[] = {21};
  EMISSION_REPONSE(range, 1, 21);
  EXPECT_EQ(take(), ":RANGE +1.500E+00,-2.000E+00,  7\n");
  // A sibling at the root after a deeper entry is written in full.
  const uint8_t mixed[] = {46, 110};
  Argument_Itf[0] = 1;
  Argument_Itf[1] = 0;
  EMISSION_REPONSE(mixed, 2, 46);
  EXPECT_EQ(take(), ":TRIG:COM:DELTA   1,MICro;:KEYBLOCK ON\n");
}

TEST_F(RemoteParser, FirstStbReportsZeroThenMessageBit) {
  EXPECT_EQ(send("*STB?\n"), "   0\n");
  EXPECT_EQ(send("*STB?\n"), "  16\n");
}

TEST_F(RemoteParser, StatusByteAfterSre16) {
  send("*SRE 16\n");
  send("*TST?\n");
  EXPECT_EQ(send("*STB?\n"), "  80\n");
}

TEST_F(RemoteParser, StandardEventSummary) {
  send("*ESE 32\n");
  send("BOGUS\n");
  EXPECT_EQ(RegEtatSTB.load() & 32, 32);
  EXPECT_EQ(send("*ESR?\n"), "  32\n");
  EXPECT_EQ(RegEtatSTB.load() & 32, 0);
  EXPECT_EQ(send("*ESR?\n"), "   0\n");
}

// *OPC sets the operation-complete event (bit 0), with its summary when
// enabled; *OPC? answers 1 and sets nothing.
TEST_F(RemoteParser, OperationComplete) {
  EXPECT_EQ(send("*OPC?\n"), " 1\n");
  EXPECT_EQ(RegEtatStd.load() & 1, 0);
  send("*ESE 1\n");
  EXPECT_EQ(RegEtatSTB.load() & 32, 0);
  send("CHannel 1;*OPC\n");
  EXPECT_EQ(RegEtatStd.load() & 1, 1);
  EXPECT_EQ(RegEtatSTB.load() & 32, 32);
  EXPECT_EQ(send("*ESR?\n"), "   1\n");
  EXPECT_EQ(send("*ESR?\n"), "   0\n");
  EXPECT_EQ(RegEtatSTB.load() & 32, 0);
  send("*OPC 1\n");
  EXPECT_EQ(send("*ESR?\n"), "   1\n");
}

TEST_F(RemoteParser, AnyEnableRaisesTheSummary) {
  send("*ESE 4\n");
  send("BOGUS\n");
  EXPECT_EQ(RegEtatStd.load(), 32);
  EXPECT_EQ(send("*STB?\n"), "  32\n");
}

TEST_F(RemoteParser, EseWithPendingEvents) {
  send("BOGUS\n");  // event 32, no enable: no summary
  EXPECT_EQ(RegEtatSTB.load() & 32, 0);
  send("*ESE 32\n");  // a newly enabled pending event raises the summary
  EXPECT_EQ(RegEtatSTB.load() & 32, 32);
  send("*ESE 4\n");  // no enabled event pending: the summary falls
  EXPECT_EQ(RegEtatSTB.load() & 32, 0);
}

TEST_F(RemoteParser, ClsClearsEventsAndAlarms) {
  send("*ESE 255\nSRQ_ENABLE 511\n");
  SET_SRQ_ALARM(64);
  send("BOGUS\n");
  EXPECT_EQ(RegEtatSTB.load() & 33, 33);
  send("*CLS\n");
  EXPECT_EQ(RegEtatSTB.load() & 33, 0);
  EXPECT_EQ(RegEtatStd.load(), 0);
  EXPECT_EQ(RegEtatAlarm.load(), 0u);
}

TEST_F(RemoteParser, AlarmEventAndServiceRequest) {
  send("SRQ_ENABLE 64\n*SRE 1\n");
  SET_SRQ_ALARM(64);
  EXPECT_EQ(RegEtatSTB.load() & 65, 65);
  EXPECT_EQ(send("SRQ_TYPE ?\n"), ":SRQ_TYPE    64\n");
  EXPECT_EQ(RegEtatSTB.load() & 65, 0);
}

TEST_F(RemoteParser, SreRecomputesServiceRequest) {
  send("*TST?\n");  // bit 4
  send("*SRE 16\n");
  EXPECT_EQ(RegEtatSTB.load(), 80);
  send("*SRE 1\n");
  EXPECT_EQ(RegEtatSTB.load(), 16);
}

TEST_F(RemoteParser, SummaryWithPowerOnPending) {
  INIT_REGISTRES_ITF(true);
  EXPECT_EQ(send("*STB?\n"), "   0\n");
  EXPECT_EQ(send("*ESE 32;*SRE 32;BOGUS;*STB?\n"), " 112\n");
}

TEST_F(RemoteParser, PowerOnEvent) {
  INIT_REGISTRES_ITF(true);
  EXPECT_EQ(send("*ESR?\n"), " 128\n");
}

TEST_F(RemoteParser, TreeRuleSiblingUnderTrig) {
  // While local, entries with arguments are matched but not executed, so the
  // header resolution shows through Erreur_Itf (0: resolved, 1: unknown).
  Remote.store(0);
  const std::vector<std::pair<std::string, int>> cases = {
      {"TRIG:COm OR;COm:DELta 10,Sec", 0},
      {"TRIG:COM OR;COM:DELTA 10,SEC", 0},
      {"trig:com or;com:delta 10,sec", 0},
      {"TRIG:COm OR;LOG 'x'", 0},
      {"COm:DELta 10,Sec", 1},             // at the root: unknown
      {"TRIG:COm OR;CHannel 3", 0},        // TRIG:CHannel, a sibling
      {"TRIG:COm OR;NAMe 'x'", 1},         // a root keyword needs ":" inside the tree
      {"TRIG:COm OR;:NAMe 'x'", 0},
      {"TRIG:COm OR;:COm:DELta 10,Sec", 1},
      {"TRIG:COm OR;:TRIG:COm:DELta 10,Sec", 0},
      {"TRIG:COm OR\nCOm:DELta 10,Sec", 1},  // LF returns to the root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    send(c.first + "\n");
    EXPECT_EQ(Erreur_Itf, c.second);
  }
  // Common commands are reachable anywhere in the tree.
  EXPECT_EQ(send("TRIG:COm OR;*TST?\n"), " 0\n");
}

TEST_F(RemoteParser, ErrorReturnsTreeToRoot) {
  EXPECT_EQ(error_of("TRIG:COm SIDEWAYS;COm:DELta 10,Sec"), 1);
}

TEST_F(RemoteParser, CommandsOnOneLineExecuteInOrder) {
  EXPECT_EQ(send("*SRE 4;*SRE?;*ESE 8;*ESE?\n"), "   4\n   8\n");
}

TEST_F(RemoteParser, KeywordMatching) {
  struct Case {
    const char* kw;
    const char* text;
    bool match;
  } cases[] = {
      {"CHannel", "CHA", true},       {"CHannel", "CHAN", true},    {"CHannel", "channel", true},
      {"CHannel", "CH", false},       {"CHannel", "CHANNELS", false}, {"CHannel", "CHANX", false},
      {"F10KHz", "F10KH", false},     {"F10KHz", "f10khz", true},   {"F10KHz", "F10K", false},
      {"*IDN?", "*idn?", true},       {"MM_H", "MM_H", true},       {"1", "10", false},
      {"MILlisec", "MILL", true},     {"MILlisec", "MIL", false},   {"MIn", "MIN", true},
      {"MIn", "MI", false},           {"ERRor", "ERR", false},      {"ERRor", "erro", true},
  };
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(COMPAR_MOT(c.kw, c.text, &n, ':'), c.match) << c.kw << " / " << c.text;
  }
  int n = 0;
  EXPECT_TRUE(COMPAR_MOT("TRIG", "trig:com", &n, ':'));
  EXPECT_EQ(n, 5);
}

TEST_F(RemoteParser, QueryOfEntriesWithAndWithoutArguments) {
  Entree_Courante = 36;  // a function channel: per-input handlers refuse
  EXPECT_EQ(error_of("RANGE ?"), 0);    // a query, not error 4
  EXPECT_EQ(error_of("TYPe?"), 3);      // entry without arguments, queried with "?"
  EXPECT_EQ(error_of("STAtus?"), 0);    // entry without arguments, queried with "?"
  EXPECT_EQ(error_of("RANGE?"), 1);     // an entry with arguments needs " ?"
  EXPECT_EQ(error_of("TYPe:FREQ?"), 9);
  EXPECT_EQ(error_of("TYPe:FREQ"), 3);
}

// On a function channel the per-input query is refused.
TEST_F(RemoteParser, RefusedQuerySendsNothing) {
  Entree_Courante = 0;
  EXPECT_EQ(send("FUNCXY ?\n"), "");  // not a function channel
  EXPECT_EQ(Erreur_Itf, 3);
  // A per-input query off the inputs is refused too, but answers with zeros.
  Entree_Courante = 36;
  EXPECT_EQ(send("TYPe?\n"), ":TYPE:VOLTAGE DC\n");
  EXPECT_EQ(Erreur_Itf, 3);
}

TEST_F(RemoteParser, LocalState) {
  Remote.store(0);
  send("CHannel 3\n");
  EXPECT_EQ(Erreur_Itf, 0);  // ignored
  cfg::TypeDeclDepart.set(3);
  send("START:MANual\n");
  EXPECT_EQ(Erreur_Itf, 0);
  EXPECT_EQ(cfg::TypeDeclDepart.get(), 0);  // executed
  send("BOGUS\n");
  EXPECT_EQ(Erreur_Itf, 1);
  EXPECT_EQ(RegEtatStd.load(), 0);  // errors are not reported while local
  EXPECT_EQ(send("*TST?\n"), " 0\n");
  send("*REM\n");
  EXPECT_EQ(Remote.load(), 1);
  send("*LOC\n");
  EXPECT_EQ(Remote.load(), 0);
}

TEST_F(RemoteParser, LocDropsPendingOutput) {
  remote_recep_push(reinterpret_cast<const uint8_t*>("*TST?\n*LOC\n*TST?\n"), 17);
  for (int i = 0; i < 3; ++i) TRAIT_MESSAGE_INTERF();
  EXPECT_EQ(DemandeViderEmis.load(), 1);
  // The TCP/IP thread applies the drop up to the mark: only the reply made
  // after *LOC remains.
  DemandeViderEmis.store(0);
  remote_output_drop_loc();
  EXPECT_EQ(take(), " 0\n");
}

// A block reply queued before *LOC is dropped with its text; one published
// after it (once *REM gave the remote state back) still goes out.
TEST_F(RemoteParser, LocDropsTheBlocksBeforeItOnly) {
  for (size_t i = 0; i < kConfigSize; ++i) Config.set_u8(i, static_cast<uint8_t>(i * 3 + 2));
  const std::string frame = send("READSETup?\n");
  ASSERT_EQ(frame.size(), 1 + kConfigSize + 6);
  const std::string batch = "READSETup?\n*LOC\n*REM\nREADSETup?\n";
  remote_recep_push(reinterpret_cast<const uint8_t*>(batch.data()), batch.size());
  for (int i = 0; i < 10; ++i) TRAIT_MESSAGE_INTERF();
  EXPECT_EQ(NbMessageInterf.load(), 0);
  EXPECT_EQ(blocs_en_attente(), 2u);
  ASSERT_EQ(DemandeViderEmis.exchange(0), 1);
  remote_output_drop_loc();
  EXPECT_EQ(blocs_en_attente(), 1u);
  EXPECT_EQ(take(), frame);
}

// Block replies queue two deep: the parser builds the next while the one
// before is still being sent, stops at the third, and every reply goes out
// in the order of the queries, text and blocks alike, however the sending
// side cuts the bytes.
TEST_F(RemoteParser, BlockRepliesQueueInOrderUntilEveryBufferWaits) {
  for (size_t i = 0; i < kConfigSize; ++i) Config.set_u8(i, static_cast<uint8_t>(i * 7 + 1));
  // One block more than there are buffers, text replies between them.
  std::vector<std::string> queries;
  for (uint32_t b = 0; b <= kBlocsRecup; ++b) {
    queries.push_back("READSETup?\n");
    queries.push_back(b % 2 ? "*IDN?\n" : "*TST?\n");
  }
  queries.push_back("ERRor ?\n");
  std::string expected, batch;
  for (const std::string& q : queries) {
    batch += q;
    expected += send(q);
  }
  for (const size_t morceau : {size_t(1), size_t(7), size_t(1000), size_t(4096)}) {
    remote_recep_push(reinterpret_cast<const uint8_t*>(batch.data()), batch.size());
    for (int i = 0; i < 40; ++i) TRAIT_MESSAGE_INTERF();
    // Every buffer holds a block; the last block's query waits for room
    // and the two messages after it wait behind it (the count holds one
    // more while a query waits, as it did with two buffers).
    EXPECT_EQ(blocs_en_attente(), kBlocsRecup);
    EXPECT_EQ(NbMessageInterf.load(), 4);
    std::string out;
    uint8_t buf[4096];
    for (int guard = 0; guard < 1000000 && (NbMessageInterf.load() > 0 || !remote_output_empty()); ++guard) {
      out.append(reinterpret_cast<char*>(buf), remote_take_output(buf, morceau));
      TRAIT_MESSAGE_INTERF();
    }
    EXPECT_EQ(out, expected) << "sent " << morceau << " bytes at a time";
  }
}

TEST_F(RemoteParser, PreviousErrorSkipsEmptyMessages) {
  send("BOGUS\r\n");  // the CR also counts a (empty) message
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  1\n");
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
}

TEST_F(RemoteParser, DebugCopyOfTheMessage) {
  send("BOGUS_HEADER_WITH_A_LONG_NAME_THAT_GOES_ON_AND_ON 1,2\n");
  EXPECT_STREQ(DerMessRecu, "BOGUS_HEADER_WITH_A_LONG_NAME_THAT_GOES");
}

TEST_F(RemoteParser, ThousandPipelinedQueriesInOrder) {
  std::string in, expect;
  for (int i = 0; i < 1000; ++i) {
    in += (i % 2) ? "*SRE?\n" : "*TST?\n";
    expect += (i % 2) ? "   0\n" : " 0\n";
  }
  EXPECT_EQ(send(in), expect);
}

TEST_F(RemoteParser, LongReplyOverflowsIntoBlockBuffer) {
  std::memset(MessOption, 'O', 500);
  MessOption[500] = 0;
  // Leave 510 bytes of room in the reply ring: the rest of the reply goes
  // to the block buffer and is sent after it, in order.
  const std::string pad(kTailleBufEmis - 1 - 510, 'p');
  uint16_t w = static_cast<uint16_t>(pad.size());
  std::memcpy(BufEmisInterf, pad.data(), pad.size());
  pEcrBufEmis.store(w);
  std::string out = send("*IDN?\n");
  std::string expect = pad + " Chart title 3.3" + std::string(500, 'O') + " (N:00005)\n";
  EXPECT_EQ(out, expect);
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
}

TEST_F(RemoteParser, OverflowBeyond500IsError13) {
  std::memset(MessOption, 'O', 510);
  MessOption[510] = 0;
  // Reply ring full (the client reads nothing): the reply cannot be held.
  pEcrBufEmis.store(kTailleBufEmis - 1);
  pLecBufEmis.store(0);
  NumMessCourant = 141;
  Erreur_Itf = 0;
  GESTION_EMISSION_ITF();
  EXPECT_EQ(Erreur_Itf, 13);
  EXPECT_EQ(blocs_en_attente(), 0u);
}

TEST_F(RemoteParser, BinaryFrameOfTheSetup) {
  for (size_t i = 0; i < kConfigSize; ++i) Config.set_u8(i, static_cast<uint8_t>(i * 7 + 1));
  std::string out = send("READSETup?\n");
  // The reply's terminator, then the frame.
  ASSERT_EQ(out.size(), 1 + kConfigSize + 6);
  EXPECT_EQ(out[0], '\n');
  const uint8_t* p = reinterpret_cast<const uint8_t*>(out.data()) + 1;
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24, static_cast<int>(kConfigSize + 6));
  uint16_t sum = 0;
  for (size_t i = 0; i < kConfigSize; ++i) {
    sum = static_cast<uint16_t>(sum + p[6 + i]);
    ASSERT_EQ(p[6 + i], Config.u8(i));
  }
  EXPECT_EQ(p[4] | p[5] << 8, sum);
  // The binary reply also sets the message-available bit.
  EXPECT_EQ(RegEtatSTB.load() & 16, 16);
}

std::string frame_of(const std::vector<uint8_t>& payload, int sum_delta = 0) {
  std::string f(6, '\0');
  uint32_t len = static_cast<uint32_t>(payload.size() + 6);
  uint16_t sum = 0;
  for (uint8_t b : payload) sum = static_cast<uint16_t>(sum + b);
  sum = static_cast<uint16_t>(sum + sum_delta);
  f[0] = char(len & 0xFF);
  f[1] = char(len >> 8 & 0xFF);
  f[2] = char(len >> 16 & 0xFF);
  f[3] = char(len >> 24 & 0xFF);
  f[4] = char(sum & 0xFF);
  f[5] = char(sum >> 8);
  f.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  return f;
}

std::vector<uint8_t> setup_image() {
  std::vector<uint8_t> img(kConfigSize);
  Config.read_bytes(0, img.data(), kConfigSize);
  img[cfg::SousEchantSortie] = 6;
  // Bytes that look like message ends must not be taken as messages.
  img[100] = '\n';
  img[101] = ';';
  img[102] = '\r';
  return img;
}

TEST_F(RemoteParser, SetupUploadGood) {
  Config.set_u8(cfg::SousEchantSortie, 0);
  auto img = setup_image();
  std::string out = send("SENDSETup\n" + frame_of(img) + "*TST?\n");
  EXPECT_EQ(out, " 0\n");
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 6);
  EXPECT_EQ(Config.u8(100), '\n');
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
  EXPECT_EQ(NbMessageInterf.load(), 0);
}

TEST_F(RemoteParser, SetupUploadInPieces) {
  Config.set_u8(cfg::SousEchantSortie, 0);
  auto img = setup_image();
  std::string f = frame_of(img);
  send("SENDSETup\n" + f.substr(0, 3000));
  EXPECT_EQ(TypeRecevoir.load(), 1);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
  send(f.substr(3000));
  EXPECT_EQ(TypeRecevoir.load(), 0);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 6);
}

TEST_F(RemoteParser, SetupUploadBadSum) {
  Config.set_u8(cfg::SousEchantSortie, 0);
  auto img = setup_image();
  send("SENDSETup\n" + frame_of(img, 1));
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR 15\n");
  EXPECT_EQ(RegEtatStd.load() & 32, 32);
}

TEST_F(RemoteParser, SetupUploadBadLength) {
  std::vector<uint8_t> small(100, 1);
  send("SENDSETup\n" + frame_of(small));
  EXPECT_EQ(TypeRecevoir.load(), 0);
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR 15\n");
}

TEST_F(RemoteParser, SetupUploadTooLate) {
  Config.set_u8(cfg::SousEchantSortie, 0);
  auto img = setup_image();
  std::string f = frame_of(img);
  send("SENDSETup\n" + f.substr(0, 100));
  EXPECT_EQ(TypeRecevoir.load(), 1);
  EXPECT_EQ(AttenteTCPIP.load(), 1000);
  EXPECT_FALSE(remote_upload_late());
  AttenteTCPIP.store(0);  // the 5 ms tick ran 1000 times
  // The TCP/IP thread now leaves new bytes in the socket ...
  EXPECT_TRUE(remote_upload_late());
  TRAIT_MESSAGE_INTERF();
  // ... until the parser has dropped the partial frame, even though no more
  // bytes came.
  EXPECT_FALSE(remote_upload_late());
  EXPECT_EQ(TypeRecevoir.load(), 0);
  EXPECT_EQ(Erreur_Itf, 15);
  EXPECT_EQ(Remote.load(), 1);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
  EXPECT_EQ(NbMessageInterf.load(), 0);
  // The connection goes on: what is sent after the window is parsed, a late
  // rest of the frame included (an unknown header now).
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR 15\n");
  EXPECT_EQ(send(std::string(50, 'x') + "\n*TST?\n"), " 0\n");
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
  EXPECT_EQ(send(std::string(7000, '\n') + "*IDN?\n").substr(0, 12), " Chart title");
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
}

// A refused frame never reaches the parser: whatever its announced length,
// and however it is cut into reads, the commands hidden in it are dropped
// and the messages after it (once the frame or the time-out is over) run.
TEST_F(RemoteParser, RefusedUploadFeedsNothingToTheParser) {
  const std::string injected = "\nCHA 1;NAMe 'INJECTED'\n";
  auto head = [](uint32_t len) {
    std::string h(6, '\0');
    for (int i = 0; i < 4; ++i) h[size_t(i)] = char(len >> (8 * i) & 0xFF);
    return h;
  };
  struct Case {
    const char* name;
    std::string frame;  // what follows "SENDSETup\n"
    size_t split;       // bytes of the frame in the first read
    bool until_timeout; // the length cannot be a frame: all is dropped until the time-out
  } cases[] = {
      {"zero length, commands after the head", head(0) + injected, std::string::npos, true},
      {"length below a frame head", head(5) + injected, 3, true},
      {"length beyond any frame", head(0xFFFFFFFFu) + injected, 10, true},
      {"short frame in two reads", head(6 + 100) + injected + std::string(100 - injected.size(), 'x'), 50, false},
      {"frame one byte too long", head(6907) + std::string(6901 - injected.size(), ';') + injected, 4000, false},
      {"head itself split", head(106) + injected + std::string(100 - injected.size(), '\n'), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    send("CHA 1;NAMe 'ORIGINAL'\n");
    ASSERT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
    const size_t cut = c.split < c.frame.size() ? c.split : c.frame.size();
    send("SENDSETup\n" + c.frame.substr(0, cut));
    send(c.frame.substr(cut));
    if (c.until_timeout) {
      EXPECT_EQ(TypeRecevoir.load(), kRecevoirRefus);
      // Still dropping: a message now is part of what is thrown away.
      EXPECT_EQ(send("CHA 1;NAMe 'LATE'\n"), "");
      AttenteTCPIP.store(0);
      TRAIT_MESSAGE_INTERF();
    }
    EXPECT_EQ(TypeRecevoir.load(), 0);
    EXPECT_EQ(Remote.load(), 1);
    EXPECT_EQ(send("ERRor ?\n"), ":ERROR 15\n");
    EXPECT_EQ(send("CHA 1;NAMe ?\n"), ":NAME 'ORIGINAL'\n");
    EXPECT_EQ(send("*TST?\n"), " 0\n");
  }
}

TEST_F(RemoteParser, SetupUploadOutsideTcp) {
  cfb::TypeInterface.set(0);
  EXPECT_EQ(error_of("SENDSETup"), 15);
  EXPECT_EQ(TypeRecevoir.load(), 0);
}

TEST_F(RemoteParser, OutSampleSeries) {
  send("OUTSample 100\n");
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 6);
  EXPECT_EQ(error_of("OUTSample 10000"), 0);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 12);
  EXPECT_EQ(error_of("OUTSample 3"), 3);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
}

TEST_F(RemoteParser, KeyBlock) {
  send("KEYBlock ON\n");
  EXPECT_EQ(ConfBase.get<uint16_t>(cfb::VerrouClavier), 1941);
  send("BLOCclav OFF\n");
  EXPECT_EQ(ConfBase.get<uint16_t>(cfb::VerrouClavier), 0);
}

TEST_F(RemoteParser, TableShape) {
  EXPECT_EQ(kNbMessageItf, 207);
  const int reserved[] = {169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 181, 182,
                          183, 184, 185, 186, 187, 188, 189, 190, 202, 203, 205, 206};
  for (int r : reserved) EXPECT_TRUE(Liste_Message_Itf[r].Flags & ITF_RESERVED) << r;
  EXPECT_STREQ(Liste_Message_Itf[140].Mot[0], "*IDN");
  EXPECT_STREQ(Liste_Message_Itf[204].Mot[0], "*REM");
  EXPECT_STREQ(Liste_Message_Itf[179].Mot[0], "BLOCclav");
  EXPECT_STREQ(Liste_Message_Itf[46].Mot[2], "DELta");
  EXPECT_EQ(Liste_Message_Itf[82].NbArg, 5);
  EXPECT_EQ(Liste_Message_Itf[62].NbArg, 6);
  // Every reachable entry has a handler for what it can be asked.
  for (int i = 1; i < kNbMessageItf; ++i) {
    const tMessageItf& e = Liste_Message_Itf[i];
    if (e.NbMot == 0) continue;
    uint8_t kind = e.Flags & ITF_KIND_MASK;
    if (kind != ITF_QUERY && i != 97 && i != 109 && i != 39) { EXPECT_NE(e.Recep, nullptr) << i; }
    if (kind != ITF_CMD && i != 97 && i != 109) { EXPECT_NE(e.Emis, nullptr) << i; }
  }
}

TEST_F(RemoteParser, MessageWithoutEndFillingTheRing) {
  // 10000 bytes without a message end: taken as one message, not a stall.
  std::string junk(kTailleBufRecep - 1, 'z');
  size_t n = remote_recep_push(reinterpret_cast<const uint8_t*>(junk.data()), junk.size());
  EXPECT_EQ(n, junk.size());
  EXPECT_EQ(NbMessageInterf.load(), 1);
  TRAIT_MESSAGE_INTERF();
  EXPECT_EQ(Erreur_Itf, 7);
  EXPECT_EQ(remote_recep_room(), kTailleBufRecep - 1);
}

TEST_F(RemoteParser, RingNeverOverwritesUnparsedBytes) {
  std::string a(6000, 'a');
  std::string b(6000, 'b');
  EXPECT_EQ(remote_recep_push(reinterpret_cast<const uint8_t*>(a.data()), a.size()), 6000u);
  EXPECT_EQ(remote_recep_push(reinterpret_cast<const uint8_t*>(b.data()), b.size()), kTailleBufRecep - 1 - 6000);
}

TEST_F(RemoteParser, TestLog) {
  send("MODe TCPTEST\n");
  EXPECT_EQ(ModeTestTCPIP.load(), 1);
  std::string path = journal_tcpip_path();
  EXPECT_NE(path.find("/var/ftp/HD/REMOTE"), std::string::npos);
  send("*CLS\n");
  send("*LOC\n");
  EXPECT_EQ(ModeTestTCPIP.load(), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string log(buf, n);
  EXPECT_NE(log.find("Process *CLS\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(2, 1), ":");
  EXPECT_EQ(path.rfind(dir_, 0), 0u);  // under the private root
}

// The remote-control thread never writes ConfBase: a new connection is a
// request that the main thread applies (interface type TCP/IP, ring emptied).
TEST_F(RemoteParser, NewConnectionIsAppliedByTheMainThread) {
  cfb::TypeInterface.set(0);
  const std::string stale = "*TST?\n*TST?\n";
  remote_recep_push(reinterpret_cast<const uint8_t*>(stale.data()), stale.size());
  DemandeViderRecep.store(1);
  DemandeRemote.store(1);
  Remote.store(0);
  TRAIT_MESSAGE_INTERF();
  EXPECT_EQ(cfb::TypeInterface.get(), 2);
  EXPECT_EQ(DemandeViderRecep.load(), 0);
  EXPECT_EQ(DemandeRemote.load(), 0);
  EXPECT_EQ(Remote.load(), 1);
  EXPECT_EQ(NbMessageInterf.load(), 0);
  EXPECT_EQ(take(), "");  // the previous client's messages were dropped
  EXPECT_EQ(send("*TST?\n"), " 0\n");
}

TEST_F(RemoteParser, TestLogStopsAtItsCap) {
  send("MODe TCPTEST\n");
  ASSERT_EQ(ModeTestTCPIP.load(), 1);
  const std::string path = journal_tcpip_path();
  const std::string line(999, 'x');
  // Long lines and the parser's own "Process" lines.
  for (int guard = 0; guard < 40000 && ModeTestTCPIP.load(); ++guard) {
    JOURNAL_TCPIP(line.data(), line.size());
    send("*CLS\n");
  }
  EXPECT_EQ(ModeTestTCPIP.load(), 0);
  auto size_of = [&] {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1L;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
  };
  const long full = size_of();
  EXPECT_LE(full, long(kJournalTcpipMax));
  EXPECT_GT(full, long(kJournalTcpipMax) - 2048);
  // Nothing more is written, even when asked again.
  send("MODe TCPTEST\n");
  EXPECT_EQ(ModeTestTCPIP.load(), 0);
  JOURNAL_TCPIP(line.data(), line.size());
  send("*CLS\n");
  EXPECT_EQ(size_of(), full);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, full - 64, SEEK_SET);
  char tail[65] = {};
  ASSERT_EQ(std::fread(tail, 1, 64, f), 64u);
  std::fclose(f);
  EXPECT_NE(std::string(tail).find(" log full (16 MB): logging stopped\r\n"), std::string::npos) << tail;
  send("*LOC\n");
  EXPECT_STREQ(journal_tcpip_path(), "");
}

TEST_F(RemoteParser, ResetRestoresTheDefaults) {
  send("OUTSample 100\n");
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 6);
  EXPECT_EQ(error_of("*RST"), 0);
  EXPECT_EQ(Config.u8(cfg::SousEchantSortie), 0);
  EXPECT_EQ(Config.u8(cfg::NomFichierEnreg), 'F');
}

}  // namespace
