// The session's "Export Data..." command.
#include "app/data_export_files.h"
#include "app/session.h"

namespace quorlin {

// Nothing comes back while no preview holding video memory is on view; otherwise the dialog's
// model starts from that preview's video memory, its setting and the file path of the source entry
// it was made from.
std::optional<DataExportDialogModel> Session::DataExportModel() const {
  const PreviewSlot* shown = ShownPreview();
  if (shown == nullptr) return std::nullopt;
  return DataExportDialogModel(*shown->vram, shown->setting, sources_.Entry(shown->source).path);
}

CommandResult Session::ExportData(const DataExportRequest& request) {
  const PreviewSlot* slot = ShownPreview();
  // With nothing on view the command returns an empty result: no file dialog and no messages.
  if (slot == nullptr) return {};
  CommandResult result;
  // Messages shown from here until the command returns are kept in `result`, so the caller sees
  // them along with the outcome.
  KeepMessages keep(ui_, result);
  result.previewSlot = slots_.currentSlot();
  const std::string picture = sources_.Entry(slot->source).path;
  const std::optional<std::string> path =
      ui_.AskFileName(DataExportPrompt(request.format, picture));
  if (!path) {
    result.Finish(CommandStatus::kCancelled);
    return result;
  }
  // The tables of binary output come in place together, or none does.
  FileSet files;
  std::vector<std::string> written;
  // An early return here never reaches Publish, so none of the staged tables is put in place.
  const FailureKind failure =
      SaveDataExportAt(ui_, *path, picture, *slot->vram, slot->setting, request, written, &files);
  if (failure != FailureKind::kNone) {
    result.Fail(failure);
    return result;
  }
  const std::vector<FileSet::Unpublished> lost = files.Publish();
  // Each file that could not be put in place adds its own reason as a detail, and then a single
  // "Write error" follows for all of them.
  for (const FileSet::Unpublished& file : lost) ui_.NoteMessageDetail(file.failure);
  if (!lost.empty()) {
    ui_.ShowMessage(MessageKind::kError, "Write error");
    result.Fail(FailureKind::kWrite);
    return result;
  }
  result.Finish(CommandStatus::kConverted);
  // `written` is only filled in on success; a cancelled or failed export reports no files.
  result.written = written;
  return result;
}

}  // namespace quorlin
