// Remote commands that print: PRINT_BMP starts the page print on an
// instrument with an office printer; PRINT_Pict is refused.
#include <gtest/gtest.h>

#include "remote_support.h"

#include <cstdlib>
#include <string>

#include "chart_support.h"
#include "core/depart.h"
#include "paper/make_ps.h"
#include "remote/itf_pars.h"

namespace {

class PrintRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    chart_test::regler_config({});
    remote_reset_all();
    cfb::TypeInterface.set(2);
    Remote.store(1);
    TypeIHM.store(0);
    ImprimePrinter = 0;
  }
  void TearDown() override {
    remote_reset_all();
    ImprimePrinter = 0;
    ImprimanteExterne = 0;
  }
  std::string send(const std::string& bytes) { return remote_exchange(bytes); }
  int erreur(const std::string& message) { return remote_error_of(message); }
};

TEST_F(PrintRemote, PrintBmpStartsThePagePrint) {
  struct Cas {
    uint8_t externe;
    uint8_t etat_avant;
    int erreur;
    uint8_t etat_apres;
  };
  const Cas cas[] = {
      {1, 0, 0, 1},  // office printer, idle: the print is requested
      {1, 4, 3, 4},  // a print is running: refused, nothing changes
      {0, 0, 3, 0},  // thermal head only: no page to print
  };
  for (const auto& c : cas) {
    ImprimanteExterne = c.externe;
    ImprimePrinter = c.etat_avant;
    EXPECT_EQ(erreur("PRINT_BMP"), c.erreur) << int(c.externe) << " " << int(c.etat_avant);
    EXPECT_EQ(ImprimePrinter, c.etat_apres);
  }
}

TEST_F(PrintRemote, PrintPictIsRefused) {
  ImprimanteExterne = 1;
  EXPECT_EQ(erreur("PRINT_Pict"), 3);
  EXPECT_EQ(ImprimePrinter, 0);
}

}  // namespace
