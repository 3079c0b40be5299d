/*
 * Program entry: hands argc and argv to xx57_main and returns its result.
 */
#include "core/depart.h"

int main(int argc, char** argv) { return xx57_main(argc, argv); }
