#include "ui/desktop_app.h"

#include <QApplication>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/desktop_rules.h"
#include "app/session.h"
#include "base/program_folder.h"
#include "ui/desktop_user_interface.h"
#include "ui/main_window.h"

namespace quorlin::ui {

int RunDesktop(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();  // the program itself
  std::vector<std::string> rest;
  for (const QString& a : arguments) rest.push_back(a.toStdString());
  // From the desktop menu: QUORLIN.QLS and QUORLIN.CFG in the user's own folder, created when
  // missing; a folder that cannot be made leaves the working folder as it is.
  if (TakeUserFolderOption(rest)) {
    const std::string folder = UserFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (folder.empty() || ec || ::chdir(folder.c_str()) != 0)
      std::fprintf(stderr, "quorlin: cannot work in the user folder %s\n", folder.empty() ? "(no HOME)" : folder.c_str());
  }
  const std::string picture = CommandLinePath(rest);

  // The running executable's folder (from /proc/self/exe), which holds the plug-in folder
  // and the manual.
  const std::string programFolder = ProgramFolder();
  const std::string programPath = QCoreApplication::applicationFilePath().toStdString();

  DesktopUserInterface ui;
  Session::Options options;
  options.programFolder = programFolder;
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
