// Opening outside files: regular files only, never through a link in the
// last name, never waiting on a pipe; and the root boundary of open files.
// Every case is a real file system object (FIFO, link, folder, device).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/root.h"
#include "platform/safe_open.h"

namespace {

class SafeOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/safe_open_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ecrire(dir_ + "/file", "regular content");
    ASSERT_EQ(symlink((dir_ + "/file").c_str(), (dir_ + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    ancienne_racine_ = root_dir();
  }
  void TearDown() override {
    set_root_dir(ancienne_racine_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  static void ecrire(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string dir_;
  std::string ancienne_racine_;
};

struct Cas {
  const char* nom;  // under the test folder, or an absolute path
  int erreur;       // 0: opened
};

const Cas kCas[] = {
    {"file", 0},          {"link", ELOOP},         {"fifo", EINVAL},
    {"folder", EISDIR},   {"missing", ENOENT},     {"/dev/null", EINVAL},
};

TEST_F(SafeOpen, OnlyRegularFilesNamedDirectlyOpen) {
  for (const Cas& c : kCas) {
    const std::string path = c.nom[0] == '/' ? std::string(c.nom) : dir_ + "/" + c.nom;
    for (int flags : {O_RDONLY, O_RDWR}) {
      SCOPED_TRACE(std::string(c.nom) + (flags == O_RDWR ? " read-write" : " read-only"));
      errno = 0;
      const int fd = open_regular_file(path, flags);
      if (c.erreur) {
        EXPECT_EQ(fd, -c.erreur);
        EXPECT_EQ(errno, c.erreur);
        continue;
      }
      ASSERT_GE(fd, 0);
      // Blocking again, closed on exec, and the access asked for.
      const int fl = fcntl(fd, F_GETFL);
      EXPECT_EQ(fl & O_NONBLOCK, 0);
      EXPECT_EQ(fl & O_ACCMODE, flags);
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      close(fd);
    }
    std::string texte = "left over";
    EXPECT_EQ(read_regular_file(path, texte, 1000), c.erreur) << c.nom;
    EXPECT_EQ(texte, c.erreur ? "" : "regular content") << c.nom;
    errno = 0;
    FILE* f = fopen_regular_file(path);
    EXPECT_EQ(f != nullptr, c.erreur == 0) << c.nom;
    if (f) {
      std::fclose(f);
    } else {
      EXPECT_EQ(errno, c.erreur) << c.nom;
    }
  }
  // The link and the fifo are still there, untouched.
  struct stat st {};
  ASSERT_EQ(lstat((dir_ + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir_ + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SafeOpen, FifoWithAWriterIsRefusedToo) {
  // A writer holding the pipe open: the open would not block, but it is
  // still not a file.
  const int w = open((dir_ + "/fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(w, 0);
  ASSERT_EQ(write(w, "x", 1), 1);
  std::string texte;
  EXPECT_EQ(read_regular_file(dir_ + "/fifo", texte, 10), EINVAL);
  EXPECT_TRUE(texte.empty());
  close(w);
}

TEST_F(SafeOpen, ReadStopsAtTheCap) {
  std::string texte;
  EXPECT_EQ(read_regular_file(dir_ + "/file", texte, 7), 0);
  EXPECT_EQ(texte, "regular");
  EXPECT_EQ(read_regular_file(dir_ + "/file", texte, 0), 0);
  EXPECT_EQ(texte, "");
}

TEST_F(SafeOpen, RootBoundaryIsThatOfTheOpenFile) {
  // root/inside: a file of the root; root/away: a folder link to a folder
  // outside the root; root/../file: outside.
  ASSERT_EQ(mkdir((dir_ + "/root").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/outside").c_str(), 0700), 0);
  ecrire(dir_ + "/root/inside", "in");
  ecrire(dir_ + "/outside/secret", "out");
  ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (dir_ + "/root/away").c_str()), 0);
  set_root_dir(dir_ + "/root");
  struct Limite {
    const char* chemin;
    bool dedans;
  } const cas[] = {{"/root/inside", true}, {"/root/away/secret", false}, {"/file", false}};
  for (const Limite& c : cas) {
    const int fd = open_regular_file(dir_ + c.chemin);
    ASSERT_GE(fd, 0) << c.chemin;
    EXPECT_EQ(fd_within_root(fd), c.dedans) << c.chemin;
    close(fd);
  }
  // A root named through a link is the folder it names.
  ASSERT_EQ(symlink((dir_ + "/root").c_str(), (dir_ + "/rootlink").c_str()), 0);
  set_root_dir(dir_ + "/rootlink");
  int fd = open_regular_file(dir_ + "/root/inside");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fd_within_root(fd));
  close(fd);
  // The root "/" holds everything.
  set_root_dir("");
  fd = open_regular_file(dir_ + "/root/away/secret");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fd_within_root(fd));
  close(fd);
}

}  // namespace
