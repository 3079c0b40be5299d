// Files the real program creates: never writable by every user, and settings
// files that cannot be used are kept aside and reported, never lost.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/savconf.h"
#include "harness.h"

using namespace xx57test;

namespace {

// Every file and folder under dir (symbolic links are not followed) that
// anybody may write.
void world_writable(const std::string& dir, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (st.st_mode & S_IWOTH) out->push_back(path);
    if (S_ISDIR(st.st_mode)) world_writable(path, out);
  }
  closedir(d);
}

bool mode_of(const std::string& path, mode_t* mode) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  *mode = st.st_mode;
  return true;
}

// The harness's own files follow this process's mask: make it the usual
// one, so that only what the program creates is judged.
class FilesE2E : public ::testing::Test {
 protected:
  void SetUp() override { old_mask_ = umask(022); }
  void TearDown() override { umask(old_mask_); }
  mode_t old_mask_ = 0;
};

TEST_F(FilesE2E, NothingTheProgramCreatesIsWorldWritable) {
  Instrument inst;
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_port(15000)) << inst.output();
  TcpClient c;
  ASSERT_TRUE(c.connect(inst.port(), 3000));
  bool ok = false;
  // The test log, an internal setup (the store), a setup change.
  ASSERT_TRUE(c.send("MODe TCPTEST;*OPC?\n"));
  c.read_line(5000, &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(c.send("STORe 2,'perm';CHannel 1;NAMe 'Probe';*OPC?\n"));
  c.read_line(5000, &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(c.send("MODe NOTEST;*OPC?\n"));
  c.read_line(5000, &ok);
  EXPECT_TRUE(ok);
  c.close();
  const std::string dir = inst.program_dir();
  ASSERT_TRUE(inst.wait_for_file(dir + "/" + kEmulStoreFile, 10000)) << inst.output();
  ASSERT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();

  // What the program made: markers, the store, the setup written at exit,
  // the recording folder.
  for (const std::string& p : {inst.root_file("/var/log/demarok"), inst.root_file("/var/log/ret"),
                               dir + "/" + kEmulStoreFile, dir + "/" + kEmulCnfFile,
                               inst.root_file("/var/ftp/HD/FolderREC")}) {
    mode_t m = 0;
    ASSERT_TRUE(mode_of(p, &m)) << p;
    EXPECT_EQ(m & S_IWOTH, 0u) << p;
    EXPECT_EQ(m & S_IWGRP, 0u) << p;
  }
  std::vector<std::string> bad;
  world_writable(inst.root(), &bad);
  std::string list;
  for (const auto& b : bad) list += b + "\n";
  EXPECT_TRUE(bad.empty()) << list;
}

TEST_F(FilesE2E, DamagedSettingsAreKeptAsideAndReported) {
  // A store cut short (as by a full disk) and a setup file of the wrong
  // size: neither can be used; both must still be there afterwards.
  const std::string store(5000, 'S');
  const std::string cnf(100, 'C');
  InstrumentOptions o;
  o.files.push_back({kEmulStoreFile, store});
  o.files.push_back({kEmulCnfFile, cnf});
  Instrument inst(o);
  inst.keep_directories(true);
  ASSERT_TRUE(inst.start());
  ASSERT_TRUE(inst.wait_for_port(15000)) << inst.output();
  const std::string dir = inst.program_dir();
  // The factory settings are in force and written to a new store.
  ASSERT_TRUE(wait_until([&] { return file_exists(dir + "/" + kEmulStoreFile) &&
                                      read_file(dir + "/" + kEmulStoreFile).size() != store.size(); },
                         10000))
      << inst.output();
  ASSERT_EQ(inst.stop(SIGTERM, 5000), 0) << inst.output();
  EXPECT_EQ(read_file(dir + "/xx57_settings.sto.damaged"), store);
  EXPECT_EQ(read_file(dir + "/5093.cnf.damaged"), cnf);
  const std::string out = inst.output();
  EXPECT_NE(out.find("settings: xx57_settings.sto is damaged, kept as xx57_settings.sto.damaged"),
            std::string::npos) << out;
  EXPECT_NE(out.find("5093.cnf is damaged, kept as"), std::string::npos) << out;
  EXPECT_NE(out.find("settings: loaded factory settings"), std::string::npos) << out;
  // The setup written at exit is a whole one again.
  EXPECT_EQ(read_file(dir + "/" + kEmulCnfFile).size(), 6900u);

  // The next start finds the good store and says so; the copies stay.
  Instrument again(InstrumentOptions{}, inst.root());
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.wait_for_port(15000)) << again.output();
  ASSERT_EQ(again.stop(SIGTERM, 5000), 0) << again.output();
  // (The output log of the program directory goes on from the first run.)
  std::string second = again.output();
  if (second.compare(0, out.size(), out) == 0) second = second.substr(out.size());
  EXPECT_NE(second.find("settings: loaded xx57_settings.sto"), std::string::npos) << second;
  EXPECT_EQ(second.find("damaged"), std::string::npos) << second;
  EXPECT_EQ(read_file(dir + "/xx57_settings.sto.damaged"), store);
  EXPECT_EQ(read_file(dir + "/5093.cnf.damaged"), cnf);
  remove_tree(inst.root());
}

}  // namespace
