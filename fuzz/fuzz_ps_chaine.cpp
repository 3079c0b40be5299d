// Any text written into the printed page comes back unchanged from the
// PostScript string literal (cut to its field), and the literal is plain
// 7-bit text whose only parentheses are its delimiters and escaped ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "paper/ps_function.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t max = data[0];
  std::string_view texte(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string lit = ps_chaine(texte, max);
  if (lit.size() < 2 || lit.front() != '(' || lit.back() != ')') std::abort();
  // Decode as a PostScript interpreter would.
  std::string retour;
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(lit[i]);
    if (c < 32 || c > 126) std::abort();
    if (c == '(' || c == ')') std::abort();  // unescaped
    if (c != '\\') {
      retour.push_back(char(c));
      continue;
    }
    if (++i + 1 >= lit.size()) std::abort();  // a backslash escaping the delimiter
    const char e = lit[i];
    if (e >= '0' && e <= '7') {
      if (i + 3 > lit.size() - 1) std::abort();
      int v = 0;
      for (int k = 0; k < 3; ++k, ++i) v = v * 8 + (lit[i] - '0');
      --i;
      retour.push_back(char(v));
    } else {
      retour.push_back(e);
    }
  }
  std::string attendu(texte.substr(0, std::min(max, texte.size())));
  if (auto nul = attendu.find('\0'); nul != std::string::npos) attendu.resize(nul);
  if (retour != attendu) std::abort();
  return 0;
}
