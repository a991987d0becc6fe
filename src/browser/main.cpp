// vmk-atlas: the archive browser and the shell verbs' entry point.

#include "browser/StartUp.h"

int main(int argc, char** argv) { return browser::RunProgram(argc, argv); }
