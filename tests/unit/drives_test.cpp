// The drives: the listing of which drive is there and its room, the recycle
// folder made on each present drive (never through a link), and the
// current folder of each storage selection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/coherenc.h"
#include "config/savconf.h"
#include "config/varconf.h"
#include "harness.h"
#include "platform/root.h"
#include "records/disques.h"
#include "records/gesfile.h"

namespace fs = std::filesystem;

namespace {

class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = xx57test::make_temp_dir("xx57-drives");
    set_root_dir(root_);
    gesfile_test::espace_libre(-2);
    Config.fill(0);
    ConfBase.fill(0);
    reset_settings_mirror();
    REINITIALISER_CONFIG();
    cfg::RepertoireEnreg.set_text(0, "/FolderREC/");
  }
  void TearDown() override {
    restore_root_dir();
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(Drives, TheListingSaysWhichDriveIsThereAndItsRoom) {
  struct Cas {
    bool disque, cle;
  } cas[] = {{true, true}, {true, false}, {false, false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(std::to_string(c.disque) + std::to_string(c.cle));
    fs::remove_all(root_ + "/var");
    fs::remove_all(root_ + "/cle");
    if (c.disque) fs::create_directories(root_ + "/var/ftp/HD");
    if (c.cle) fs::create_directories(root_ + "/cle");
    LEC_DISQUEDUR();
    const bool presents[kNbDisques] = {c.disque, c.cle};
    for (int d = 0; d < kNbDisques; ++d) {
      EXPECT_EQ(EtatDisques[d].present, presents[d]) << d;
      if (presents[d]) EXPECT_GT(EtatDisques[d].libre, 0) << d;
      else EXPECT_EQ(EtatDisques[d].libre, -1) << d;
    }
  }
}

TEST_F(Drives, EachPresentDriveGetsItsRecycleFolderNeverThroughALink) {
  fs::create_directories(root_ + "/var/ftp/HD");
  // No key: nothing is made where it would be.
  DEPART_POUBELLE();
  EXPECT_TRUE(fs::is_directory(root_ + "/var/ftp/HD/Recycled"));
  EXPECT_TRUE(EtatDisques[0].poubelle);
  EXPECT_FALSE(fs::exists(root_ + "/cle"));
  EXPECT_FALSE(EtatDisques[1].poubelle);
  // Twice is harmless, and the listing sees it.
  DEPART_POUBELLE();
  LEC_DISQUEDUR();
  EXPECT_TRUE(EtatDisques[0].poubelle);

  // A key whose "Recycled" is a link out of the root: left alone.
  const std::string dehors = xx57test::make_temp_dir("xx57-drives-outside");
  fs::create_directories(root_ + "/cle");
  fs::create_directory_symlink(dehors, root_ + "/cle/Recycled");
  DEPART_POUBELLE();
  EXPECT_FALSE(EtatDisques[1].poubelle);
  EXPECT_TRUE(fs::is_symlink(root_ + "/cle/Recycled"));
  EXPECT_TRUE(fs::is_empty(dehors));
  // A plain file of that name is left alone too.
  fs::remove(root_ + "/cle/Recycled");
  std::ofstream(root_ + "/cle/Recycled") << "keep";
  DEPART_POUBELLE();
  EXPECT_FALSE(EtatDisques[1].poubelle);
  EXPECT_EQ(xx57test::read_file(root_ + "/cle/Recycled"), "keep");
  fs::remove_all(dehors);
}

TEST_F(Drives, EachSelectionGoesToItsFolder) {
  fs::create_directories(root_ + "/var/ftp/HD/FolderREC");
  fs::create_directories(root_ + "/cle");
  struct Cas {
    uint8_t support, disque_enreg, disque_copie, disque_courant;
    const char* dossier;
  } cas[] = {
      {1, 0, 0, 0, "/var/ftp/HD/FolderREC/"},
      {1, 1, 0, 0, "/cle/"},  // the key has no recording folder: its root
      {2, 0, 1, 0, "/cle/"},
      {2, 1, 0, 0, "/var/ftp/HD/FolderREC/"},
      {0, 0, 0, 1, "/cle/"},
      {0, 1, 1, 0, "/var/ftp/HD/"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.dossier);
    cfg::DisqueEnreg.set(c.disque_enreg);
    cfb::DisqueCopie.set(c.disque_copie);
    cfb::DisqueCourant.set(c.disque_courant);
    cfb::SupportCourant.set(c.support);
    ALLER_VER();
    EXPECT_EQ(DossierSupport[c.support], c.dossier);
  }
  // A folder setting that would climb out stays at the drive's root.
  cfg::RepertoireEnreg.set_text(0, "/../../etc/");
  cfg::DisqueEnreg.set(0);
  cfb::SupportCourant.set(1);
  ALLER_VER();
  EXPECT_EQ(DossierSupport[1], "/var/ftp/HD/");
}

}  // namespace
