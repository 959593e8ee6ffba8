/*
 * Passes the command line to Startup and returns its result as exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return app::Startup(argc, argv); }
