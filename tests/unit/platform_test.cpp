#include <gtest/gtest.h>

#include "platform/card.h"
#include "platform/root.h"

TEST(Root, ResolvesUnderRoot) {
  set_root_dir("/tmp/r/");
  EXPECT_EQ(root_path("/var/log/ret"), "/tmp/r/var/log/ret");
  EXPECT_EQ(root_path("//var//ftp//UsbKey//"), "/tmp/r/var/ftp/UsbKey/");
  EXPECT_EQ(root_path("name.dat"), "name.dat");
  set_root_dir("");
  EXPECT_EQ(root_path("/var/log/ret"), "/var/log/ret");
}

TEST(CardWindow, BoundsAreChecked) {
  CardWindow w;
  w.allocate(16);
  w.wr32(12, 0xDEADBEEF);
  EXPECT_EQ(w.rd32(12), 0xDEADBEEFu);
  EXPECT_EQ(w.rd8(12), 0xEF);
  w.wr32(13, 1);  // misaligned
  w.wr32(16, 1);  // past the end
  EXPECT_EQ(w.rd8(16), 0);
  EXPECT_EQ(w.rd32(SIZE_MAX - 1), 0u);
  EXPECT_EQ(w.faults(), 4u);
}

TEST(CardWindow, EmulatedBankRegisterSwitchesBanks) {
  card_open_emulation();
  for (size_t r = 0; r < 4; ++r) EXPECT_EQ(MemCPLD.rd8(kCpldKeyRows + r), 0xFF);
  MemCPLD.wr8(0, 18);
  MemCPLD.wr8(kCpldBank, 1);
  EXPECT_EQ(MemCPLD.rd8(0), 0);
  MemCPLD.wr8(0, 52);
  MemCPLD.wr8(kCpldBank, 0);
  EXPECT_EQ(MemCPLD.rd8(0), 18);
  MemCPLD.wr8(kCpldBank, 1);
  EXPECT_EQ(MemCPLD.rd8(0), 52);
  MemCPLD.wr8(kCpldBank, 0);
  EXPECT_EQ(card_bank_storage(1)[0], 52);
}
