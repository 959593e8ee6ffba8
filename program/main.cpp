/*
 * Fills the registries, then starts the editor, handing it a factory for the splash window.
 */
#include <memory>

#include "app/Startup.h"
#include "dialogs/frmSplash.h"
#include "program/Composition.h"

int main(int argc, char** argv) {
  program::ComposeProgram();
  return app::Startup(argc, argv, [](int& count, char** args) {
    return app::RunEditor(count, args, [] { return std::make_unique<dialogs::TSplashForm>(); });
  });
}
