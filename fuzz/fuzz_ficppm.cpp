// Icons (PPM), pictures (BMP) and message text files from outside: the first
// byte picks the reader, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/varconf.h"
#include "display/ficppm.h"
#include "display/graphbas.h"
#include "platform/root.h"
#include "private_root.h"
#include "ui/afftxtc.h"

namespace {
// Returns the fuzz root, preparing it only on the first call: the static initialiser creates the
// directories down to var/ftp/HD and sets the colour model before any reader runs.
std::string base() {
  static const std::string dir = [] {
    const std::string d = fuzz_root();
    make_parent_dirs(d + "/var/ftp/HD/x");
    set_colour_model(16, 0xF800, 0x07E0, 0x001F);
    return d;
  }();
  return dir;
}

// If the file cannot be opened, nothing is written and the reader that follows finds no new file.
void write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string dir = base();
  // The first byte picks the reader: for example, 7 % 4 gives 3, the message text. That byte is
  // then dropped, so each reader sees only the rest.
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 0) {
    write(dir + "/i.ppm", data, size);
    tXicone icon(dir + "/i.ppm");
    CHARGER_ICONE_AVEC_NOM(&icon, 1);
    // The background colour is changed only with an icon that the loader accepted.
    if (icon.loaded()) CHANGER_COULFONDFENTRE(0x1234, &icon);
  } else if (kind == 1) {
    write(dir + "/var/ftp/HD/f.bmp", data, size);
    cfg::RepertoireBMP.set_text(0, "");
    cfg::NomFichierBMP.set_text(0, "f");
    OUVERTURE_FICHIER_BMP();
  } else if (kind == 2) {
    write(dir + "/c.bmp", data, size);
    tXicone icon("c");
    charger_bmp_couleur(dir + "/c.bmp", &icon);
  } else {
    write(dir + "/fr.txt", data, size);
    charger_messages(dir);
    // Reads positions 0 to 19 of one message from the texts just loaded.
    for (int n = 0; n < 20; ++n) POS_MESS_C(M_TypeDisque, n);
  }
  return 0;
}
