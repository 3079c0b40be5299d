// One mapping of a failed file operation's errno to the file status every
// record writer reports, and one builder of the title note every record's
// trailer carries.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config/varconf.h"
#include "records/entete.h"
#include "records/gesfile.h"

namespace {

TEST(RecordStatus, ErrnoToFileStatus) {
  struct Case {
    int err;
    uint8_t status;
  };
  const Case cases[] = {
      {ENOENT, kFicNomFaux},       {ENOTDIR, kFicNomFaux},     {ENAMETOOLONG, kFicNomFaux},
      {EEXIST, kFicExiste},        {EROFS, kFicProtege},       {EACCES, kFicProtege},
      {EPERM, kFicProtege},        {ENOSPC, kFicDisquePlein},  {EDQUOT, kFicDisquePlein},
      {EFBIG, kFicDisquePlein},    {EIO, kFicErreur},          {EINVAL, kFicErreur},
      {EBADF, kFicErreur},         {0, kFicErreur},
  };
  for (const Case& c : cases) EXPECT_EQ(status_fichier_errno(c.err), c.status) << "errno " << c.err;
}

TEST(RecordStatus, TitleNote) {
  struct Case {
    std::string champ;  // the bytes of the title field
    char bourrage;      // what fills the rest of the field
    std::string note;
  };
  const std::string long_titre(124, 'A');
  const Case cases[] = {
      {"Bench test", ' ', "Bench test"},
      {"Bench test   ", '\0', "Bench test"},
      {"", ' ', ""},
      {"", '\0', ""},
      {"  Lead", ' ', "  Lead"},
      {std::string("Cut  \0after", 11), ' ', "Cut"},
      {"Caf\xe9 \xb0" "C", ' ', "Caf\xe9 \xb0" "C"},
      {long_titre, ' ', std::string(123, 'A')},
      {std::string(122, 'B') + "  ", ' ', std::string(122, 'B')},
  };
  Config.fill(0);
  cfg::CouleurAnnotation.set(0x00ff8000u);
  for (const Case& c : cases) {
    cfg::TitreChart.set_text(0, c.champ, c.bourrage);
    const rec::Annotation n = NOTE_TITRE_ENREG();
    EXPECT_EQ(n.texte, c.note) << "title [" << c.champ << "]";
    EXPECT_EQ(n.position, 2000u);
    EXPECT_EQ(n.genre, 2u);
    EXPECT_EQ(n.vertical, 20);
    EXPECT_EQ(n.trait, 0);
    EXPECT_EQ(n.couleur, 0x00ff8000u);
  }
}

}  // namespace
