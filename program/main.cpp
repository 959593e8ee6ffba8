#include "app/Startup.h"
#include "program/Composition.h"

int main(int argc, char** argv) {
  program::ComposeProgram();
  return app::Startup(argc, argv);
}
