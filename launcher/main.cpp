/*
 * Hands control to LauncherMain, whose result becomes the process's exit status.
 */
#include "launcher/startup.h"

int main(int argc, char** argv) { return LauncherMain(argc, argv); }
