// Trigger conditions and evaluation.
#pragma once
#include <atomic>
#include <cstdint>

// 1 while the trigger is tested at every sample.
extern std::atomic<uint8_t> Valid_Decl_200_micro;

void DECLENCH_5msec();
void TEST_DECL_200_micro();
void CHERCHE_DEUX_TRIGGER();
void INIT_VAR_DECLENCHEMENT();
void INIT_ATTENTE_TRIGGER();
void FORCE_DECLENCHEMENT();
void T_DECLEN();
