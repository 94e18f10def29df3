#include "ui/desktop_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/desktop_rules.h"
#include "app/session.h"
#include "base/program_folder.h"
#include "ui/desktop_user_interface.h"
#include "ui/main_window.h"

namespace quorlin::ui {

int RunDesktop(int argc, char** argv) {
  // Answered before any window system is asked for: they need no display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--version") {
      std::printf("quorlin %s\n", QUORLIN_VERSION);
      return 0;
    }
    if (a == "--help" || a == "-h") {
      std::printf(
          "Usage: quorlin [--user-folder] [PICTURE]\n"
          "The QUORLIN desktop program: converts PICTURE (BMP, PNG, JPEG, GIF, WebP or an MSX\n"
          "screen file) into an MSX screen image and shows it as the MSX shows it.\n\n"
          "  --user-folder  keep QUORLIN.QLS and QUORLIN.CFG in $XDG_CONFIG_HOME/quorlin\n"
          "                 (~/.config/quorlin) instead of the working folder\n"
          "  --help         show this text\n"
          "  --version      show the version\n\n"
          "quorlin-cli(1) converts without a window; quorlin(1) has the rest.\n");
      return 0;
    }
  }
  QApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();  // the program itself
  std::vector<std::string> rest;
  for (const QString& a : arguments) rest.push_back(a.toStdString());
  const bool userFolder = TakeUserFolderOption(rest);
  std::string picture = CommandLinePath(rest);
  // A picture named relative to the folder the program was started in stays that picture
  // after the change of folder below.
  if (userFolder && !picture.empty() && picture.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(picture, ec);
    if (!ec) picture = absolute.string();
  }
  // From the desktop menu: QUORLIN.QLS and QUORLIN.CFG in the user's own folder, created when
  // missing; a folder that cannot be made leaves the working folder as it is.
  if (userFolder) {
    const std::string folder = UserFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (folder.empty() || ec || ::chdir(folder.c_str()) != 0)
      std::fprintf(stderr, "quorlin: cannot work in the user folder %s\n",
                   folder.empty() ? "(no HOME)" : folder.c_str());
  }

  // The running executable's folder (from /proc/self/exe), which holds the plug-in folder
  // and the manual.
  const std::string programFolder = ProgramFolder();
  const std::string programPath = QCoreApplication::applicationFilePath().toStdString();

  DesktopUserInterface ui;
  Session::Options options;
  options.programFolder = programFolder;
  // The user folder is hidden: Open begins in the user's pictures (or home) folder instead.
  if (userFolder) {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty() || !QFileInfo(pictures).isDir())
      pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    options.openFolder = pictures.toStdString();
  }
  Session session(ui, options);
  MainWindow window(session, programPath);
  ui.SetOwner(&window);
  ui.SetSession(&session);
  session.SetView(&window);
  // The files are read and the command-line picture converted before the window first shows.
  window.NoteResult(session.Startup(picture));
  window.show();
  app.exec();
  return 0;
}

}  // namespace quorlin::ui
