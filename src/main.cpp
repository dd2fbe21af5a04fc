/*
 * Hands the command line to the application and returns its exit status.
 */
#include "lib/app_lib.h"

int main(int argc, char** argv) {
  return lumo::app_lib::run(argc, argv);
}
