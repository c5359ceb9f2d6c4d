// The test program: one window that finds a fiscal printer and shows it.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/u_fistor.h"
#include "platform/qt/InterfaceQt.h"

int main(int argc, char** argv) {
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((plataforma == nullptr || *plataforma == '\0') && (x11 == nullptr || *x11 == '\0') &&
      (wayland == nullptr || *wayland == '\0')) {
    std::fprintf(stderr,
                 "fistor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "the test window needs one.\n");
    return 1;
  }
  QApplication app(argc, argv);
  // The window is the main window: boxes and the wait window open over it.
  // It centres itself on the screen when it first shows.
  vorn::TfrmFistor frmFistor;
  vorn::qt::InstalaInterfaceQt(&frmFistor);
  frmFistor.show();
  return app.exec();
}
