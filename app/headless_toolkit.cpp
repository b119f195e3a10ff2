/*
 * Answers a Toolkit's dialogs, file choices and questions from queues filled before the code under
 * test runs, and records what was shown. showModal and nextFile each take the front of their
 * queue, so scripts are used in the order they were queued, and an empty queue falls back to the
 * close-box or cancel answer. Calls posted from any thread wait under postedMutex_ until
 * processPendingEvents runs them on the thread that calls it.
 */
#include "app/headless_toolkit.h"

namespace tarrock {

void HeadlessToolkit::scriptText(std::string text) {
    // Every edit control of the dialog gets the same text, and a dialog with no edit control still
    // closes with OK.
    scriptDialog([text = std::move(text)](DialogForm& dialog) {
        for (DialogControl* c : dialog.controls())
            if (c->Kind == ControlKind::Edit) c->Text = text;
        return ModalResult::OK;
    });
}

void HeadlessToolkit::messageBox(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption, std::this_thread::get_id()});
}

bool HeadlessToolkit::askYesNo(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption, std::this_thread::get_id()});
    return defaultAnswer;
}

ModalResult HeadlessToolkit::showModal(DialogForm& dialog) {
    dialogsShown.push_back(dialog.Name);
    if (dialogs_.empty()) return dialog.CloseBoxMeansOK ? ModalResult::OK : ModalResult::Cancel;
    DialogScript script = std::move(dialogs_.front());
    dialogs_.pop_front();
    const ModalResult result = script(dialog);
    // A script that returns None counts as the close box, the same outcome as an unscripted
    // dialog.
    if (result == ModalResult::None) return dialog.CloseBoxMeansOK ? ModalResult::OK : ModalResult::Cancel;
    return result;
}

std::optional<std::string> HeadlessToolkit::nextFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (files_.empty()) return std::nullopt;
    // A queued entry may itself be nullopt, a scripted cancel, which the caller cannot tell apart
    // from a queue that has run out.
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
    runPosted();
    if (onProcessPendingEvents) onProcessPendingEvents();
}

void HeadlessToolkit::post(std::function<void()> call) {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
}

void HeadlessToolkit::runPosted() {
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard lock(postedMutex_);
        // The swap takes the whole batch and leaves posted_ empty, so the lock is held only for
        // the swap and not while the calls run.
        calls.swap(posted_);
    }
    // Without the lock: a call may post again (it then runs next round).
    for (std::function<void()>& call : calls) call();
}

}  // namespace tarrock
