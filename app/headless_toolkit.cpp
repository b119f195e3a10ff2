#include "app/headless_toolkit.h"

namespace tarrock {

void HeadlessToolkit::scriptText(std::string text) {
    scriptDialog([text = std::move(text)](DialogForm& dialog) {
        for (DialogControl* c : dialog.controls())
            if (c->Kind == ControlKind::Edit) c->Text = text;
        return ModalResult::OK;
    });
}

void HeadlessToolkit::messageBox(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption});
}

bool HeadlessToolkit::askYesNo(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption});
    return defaultAnswer;
}

ModalResult HeadlessToolkit::showModal(DialogForm& dialog) {
    dialogsShown.push_back(dialog.Name);
    if (dialogs_.empty()) return dialog.CloseBoxMeansOK ? ModalResult::OK : ModalResult::Cancel;
    DialogScript script = std::move(dialogs_.front());
    dialogs_.pop_front();
    const ModalResult result = script(dialog);
    if (result == ModalResult::None) return dialog.CloseBoxMeansOK ? ModalResult::OK : ModalResult::Cancel;
    return result;
}

std::optional<std::string> HeadlessToolkit::nextFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (files_.empty()) return std::nullopt;
    std::optional<std::string> path = std::move(files_.front());
    files_.pop_front();
    return path;
}

std::optional<std::string> HeadlessToolkit::openFileDialog(const FileDialogRequest& request) {
    return nextFile(request);
}

std::optional<std::string> HeadlessToolkit::saveFileDialog(const FileDialogRequest& request) {
    return nextFile(request);
}

void HeadlessToolkit::processPendingEvents() {
    ++pendingEventRounds;
    if (onProcessPendingEvents) onProcessPendingEvents();
}

}  // namespace tarrock
