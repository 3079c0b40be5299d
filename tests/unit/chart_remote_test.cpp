// Remote commands that change what the chart shows, through the parser as
// the TCP/IP thread feeds it.
#include <gtest/gtest.h>

#include "remote_support.h"

#include <cstring>
#include <string>

#include "chart_support.h"
#include "acquisition/xilinx.h"
#include "config/modif_en.h"
#include "core/depart.h"
#include "remote/itf_pars.h"

using namespace chart_test;

namespace {

class ChartRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are reset to the block that regler_config writes before the remote state is
    // cleared, so every command below acts on the same known chart settings.
    regler_config({});
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    TypeIHM.store(0);
    Entree_Courante = 0;
    Entree_Maximum.store(36);
    for (auto& k : PresenceCarte) k.store(2);
  }
  void TearDown() override {
    remote_reset_all();
    TypeIHM.store(0);
    FreezeEcran.store(0);
  }
  // send passes raw bytes, newline included, and returns the reply text; erreur passes a bare
  // message and returns its error code: 0 when accepted, 3 or 14 in the refusals below.
  std::string send(const std::string& bytes) { return remote_exchange(bytes); }
  int erreur(const std::string& message) { return remote_error_of(message); }
};

}  // namespace

// The loop ends on FT, so the query afterwards must read FT back.
TEST_F(ChartRemote, ScreenKind) {
  struct Cas {
    const char* choix;
    int type;
  };
  for (const Cas& k : {Cas{"XY", 1}, Cas{"TEXTe", 2}, Cas{"FT", 0}}) {
    EXPECT_EQ(erreur(std::string("SCREen ") + k.choix), 0);
    EXPECT_EQ(cfg::TypeAffichage.get(), k.type);
  }
  EXPECT_EQ(send("SCREen ?\n"), ":SCREEN FT\n");
}

TEST_F(ChartRemote, ScreenLayout) {
  // VER and BOUNON set AffOptions 0 and 1, FULLON sets GraphiqueComplet; the query echoes the same
  // three words, and the opposite words clear GraphiqueComplet again.
  EXPECT_EQ(erreur("SCREen:FT VER,BOUNON,FULLON"), 0);
  EXPECT_EQ(cfg::AffOptions.get(0), 1);
  EXPECT_EQ(cfg::AffOptions.get(1), 1);
  EXPECT_EQ(GraphiqueComplet, 1);
  EXPECT_EQ(send("SCREen:FT ?\n"), ":SCREEN:FT VER,BOUNON,FULLON\n");
  EXPECT_EQ(erreur("SCREen:FT HOR,BOUNOFF,FULLOFF"), 0);
  EXPECT_EQ(GraphiqueComplet, 0);
}

TEST_F(ChartRemote, ScreenXY) {
  // Inputs are given from 1 and stored from 0: 3 becomes 2, 14 becomes 13, and FA, the label
  // Mess_Voie gives input 36, becomes 36; ALL sets XYOption to 1, while a numeric second argument
  // clears it and becomes EntreeY.
  EXPECT_EQ(erreur("SCREen:XY 3,ALL"), 0);
  EXPECT_EQ(cfg::EntreeX.get(), 2);
  EXPECT_EQ(cfg::XYOption.get(), 1);
  EXPECT_EQ(erreur("SCREen:XY FA,14"), 0);
  EXPECT_EQ(cfg::EntreeX.get(), 36);
  EXPECT_EQ(cfg::XYOption.get(), 0);
  EXPECT_EQ(cfg::EntreeY.get(), 13) ;
}

TEST_F(ChartRemote, ScreenTimeBase) {
  struct Cas {
    const char* arg;
    int erreur, index;
  };
  // Each case gives the expected error and the index left afterwards: refused arguments (30,Sec
  // and 3,MILlisec) return 3 and keep the previous index 29, and accepted ones move it, e.g. 50 ms
  // to 14 and 100 µs to 6.
  const Cas cas[] = {{"50,MILlisec", 0, 14}, {"20,Sec", 0, 22}, {"50,MIn", 0, 28}, {"1,HOurs", 0, 29},
                     {"30,Sec", 3, 29},      {"3,MILlisec", 3, 29}, {"100,MICro", 0, 6}};
  for (const Cas& k : cas) {
    EXPECT_EQ(erreur(std::string("SCREen:TIMEBase ") + k.arg), k.erreur) << k.arg;
    EXPECT_EQ(cfg::BaseTempsEcran.get(), k.index) << k.arg;
  }
  // The expected cursor period is 10 × 1.8e9 / 1000 = 1.8e7, the same ten divisions over 1000
  // entries by which the ring tests get 2 µs per entry from 200 µs per division.
  EXPECT_EQ(erreur("SCREen:TIMEBase 50,MIn"), 0);
  EXPECT_EQ(send("SCREen:TIMEBase ?\n"), ":SCREEN:TIMEBASE  50,MIn\n");
  // The chart restarts with the period of the new time base: 30 min per
  // division over 1000 entries.
  EXPECT_FLOAT_EQ(BDT_Curseur, 10.0f * 1.8e9f / 1000.0f);
}

TEST_F(ChartRemote, RunOnlyOnTheLiveChart) {
  // RUN is refused with 14 while TypeIHM is 0 and accepted once it is 11; OFF only raises
  // FreezeEcran.
  EXPECT_EQ(erreur("SCREen:RUN OFF"), 14);
  EXPECT_EQ(FreezeEcran.load(), 0);
  TypeIHM.store(11);
  EXPECT_EQ(erreur("SCREen:RUN OFF"), 0);
  EXPECT_EQ(FreezeEcran.load(), 1);
  EXPECT_EQ(send("SCREen:RUN ?\n"), ":SCREEN:RUN OFF\n");
  EXPECT_EQ(erreur("SCREen:RUN ON"), 0);
  // The writer applies the restart, which clears the freeze request.
  uint16_t in[36] = {};
  // One all-zero sample is enough for the writer to take the restart that RUN ON asked for.
  cyc_sample(in, 0);
  EXPECT_EQ(FreezeEcran.load(), 0);
}

TEST_F(ChartRemote, GridZonesAndGraticule) {
  Entree_Maximum.store(36);
  // 3 is the zone count; G5Coarse gives graticule type 1 with option 1.
  EXPECT_EQ(erreur("GRID 3,G5Coarse"), 0);
  EXPECT_EQ(Config.u8(cfg::ZonesPapier.offset), 3);
  EXPECT_EQ(cfg::TypeReticule.get(), 1);
  EXPECT_EQ(cfg::ReticuleOption.get(), 1);
  EXPECT_EQ(send("GRID ?\n"), ":GRID  3,G5Coarse\n");
  EXPECT_EQ(erreur("GRID 42,WOUT"), 0);
  EXPECT_EQ(Config.u8(cfg::ZonesPapier.offset), 1) << "not below the number of inputs: one zone";
  EXPECT_EQ(erreur("GRID 2,G10Fine"), 0);
  // Zones may not overlap: the first one is lowered first.
  EXPECT_EQ(erreur("GRID:LENGth 1,0,100"), 0);
  // Zone starts are stored one byte per zone from offset+1 and ends from offset+43, so zone 2's
  // 100 and 200 land at +2 and +44.
  EXPECT_EQ(erreur("GRID:LENGth 2,100,200"), 0);
  EXPECT_EQ(Config.u8(cfg::ZonesPapier.offset + 2), 100);
  EXPECT_EQ(Config.u8(cfg::ZonesPapier.offset + 44), 200);
  // Zone 3 from 0 to 10 is refused with error 3.
  EXPECT_EQ(erreur("GRID:LENGth 3,0,10"), 3);
  const std::string r = send("GRID:LENGth ?\n");
  EXPECT_NE(r.find(" 2,100,200;"), std::string::npos) << r;
  // G10 gives graticule type 2 and FIne clears the option.
  EXPECT_EQ(erreur("GRATicule G10,FIne"), 0);
  EXPECT_EQ(cfg::TypeReticule.get(), 2);
  EXPECT_EQ(cfg::ReticuleOption.get(), 0);
  EXPECT_EQ(send("GRATicule ?\n"), ":GRATICULE G10,FIne\n");
}

TEST_F(ChartRemote, GridChannelAndLogic) {
  EXPECT_EQ(erreur("GRID 2,G10Fine"), 0);
  // Channel 5 becomes current input 4; its zone goes to the per-channel byte at offset+85+4 and
  // its thickness to EpaisseurVoie 4, and the query pads zone and thickness to two places.
  EXPECT_EQ(erreur("GRID:CHannel 5,2,3"), 0);
  EXPECT_EQ(Entree_Courante, 4);
  EXPECT_EQ(Config.u8(cfg::ZonesPapier.offset + 85 + 4), 2);
  EXPECT_EQ(cfg::EpaisseurVoie.get(4), 3);
  EXPECT_EQ(send("GRID:CHannel ?\n"), ":GRID:CHANNEL 5, 2, 3\n");
  // 8 logic channels of height 40; DOWN is stored as LogiqueOption 1.
  EXPECT_EQ(erreur("GRID:LOG 8,40,DOWN"), 0);
  EXPECT_EQ(cfg::NbVoiesLogiques.get(), 8);
  EXPECT_EQ(cfg::HauteurLogique.get(), 40);
  EXPECT_EQ(cfg::LogiqueOption.get(), 1);
}

TEST_F(ChartRemote, Colours) {
  // COLOR acts on the current input, with components in percent; the 16-bit model has 5 blue bits,
  // so 50 % comes back as 48 in the query.
  Entree_Courante = 2;
  EXPECT_EQ(erreur("COLOR 100,0,50"), 0);
  uint8_t r, g, b;
  pixel_rgb(cfg::CouleurVoie.get(2), &r, &g, &b);
  EXPECT_GT(r, 240);
  EXPECT_EQ(g, 0);
  EXPECT_NEAR(b, 127, 8);
  EXPECT_EQ(send("COLOR ?\n"), ":COLOR 100,  0, 48\n");
  // Logic channel 1 is stored at index 0; green at 100 % and the quoted name go to CouleurLogique
  // and NomLogique.
  EXPECT_EQ(erreur("DEFLOG 1,0,100,0,\"Pump running\""), 0);
  pixel_rgb(cfg::CouleurLogique.get(0), &r, &g, &b);
  EXPECT_GT(g, 240);
  // 21 zeroed bytes so that the 20 bytes read stay terminated.
  char nom[21] = {};
  Config.read_bytes(cfg::NomLogique.offset, nom, 20);
  EXPECT_EQ(std::string(nom).substr(0, 12), "Pump running");
}

TEST_F(ChartRemote, StatusLines) {
  char lignes[4][65];
  chart_status(lignes);
  EXPECT_NE(std::string(lignes[1]).find("/div"), std::string::npos);
  Config.set_u8(cfg::BaseTempsEcran.offset, 16);
  chart_status(lignes);
  EXPECT_STREQ(lignes[1], "Time base: 200ms/div");
  const std::string r = send("STAtus?\n");
  EXPECT_EQ(send("ERRor ?\n"), ":ERROR  0\n");
  EXPECT_NE(r.find("Time base: 200ms/div\nChart: running\n"), std::string::npos) << r;
}
