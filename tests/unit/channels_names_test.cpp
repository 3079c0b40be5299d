// Channel names of the remote commands.
#include "channels_fixture.h"
#include "remote/itf_nomvoie.h"

namespace {

TEST_F(ChannelsTest, BoardLettersFollowTheBoardsInputCounts) {
  // Boards of kinds 1, 3, 3: six inputs each.
  EXPECT_EQ(INV_CAL_Mess_NumVoie(49), 6);  // "B1"
  EXPECT_EQ(DecalNombreVoie, 36);
  EXPECT_STREQ(nom_voie_remote(6), "B1");
  EXPECT_EQ(INV_CAL_Mess_NumVoie(7), 6);  // "7"
  EXPECT_EQ(DecalNombreVoie, 0);
  EXPECT_STREQ(nom_voie_remote(6), "7");
  EXPECT_EQ(INV_CAL_Mess_NumVoie(61), 12);  // "C1"
  EXPECT_EQ(INV_CAL_Mess_NumVoie(73), 36);  // "FA"
  EXPECT_STREQ(nom_voie_remote(41), "FF");
  EXPECT_EQ(INV_CAL_Mess_NumVoie(0), kVoieToutes);
  EXPECT_EQ(INV_CAL_Mess_NumVoie(79), kVoieLogique);
  // Letters count 12 per board, less 6 per earlier board of 6: "A7" is the
  // seventh input, named "B1"; "B7" is "C1".
  EXPECT_EQ(INV_CAL_Mess_NumVoie(43), 6);
  EXPECT_STREQ(nom_voie_remote(6), "B1");
  EXPECT_EQ(INV_CAL_Mess_NumVoie(55), 12);
  EXPECT_STREQ(nom_voie_remote(12), "C1");
  // Beyond the 18 inputs: brought back into range.
  EXPECT_EQ(COHER_VOIE(INV_CAL_Mess_NumVoie(67)), 0);  // "C7"
}

TEST_F(ChannelsTest, TwelveInputBoard) {
  set_board_kinds(2, 1, 0);
  EXPECT_EQ(INV_CAL_Mess_NumVoie(49), 12);  // "B1"
  EXPECT_EQ(INV_CAL_Mess_NumVoie(48), 11);  // "A12"
  EXPECT_STREQ(nom_voie_remote(17), "B6");
  EXPECT_EQ(COHER_VOIE(INV_CAL_Mess_NumVoie(61)), 0);  // no third board
}

TEST_F(ChannelsTest, ChannelRule) {
  EXPECT_EQ(COHER_VOIE(43), 0);
  EXPECT_EQ(COHER_VOIE(42), 41);
  EXPECT_EQ(COHER_VOIE(20), 0);  // 18 inputs present
  EXPECT_EQ(COHER_VOIE(17), 17);
  EXPECT_EQ(COHER_VOIE(38), 38);
}

}  // namespace
