#pragma once
// A Toolkit without windows, for tests and the command line: dialogs, file choices
// and questions are answered from scripts queued beforehand; message boxes and the
// memo are recorded. An unscripted dialog closes as if by its close box (OK for
// option dialogs, Cancel otherwise); an unscripted file dialog is cancelled; an
// unscripted question is answered `defaultAnswer`. Calls posted from other
// threads run in processPendingEvents(), on the thread that calls it.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/memo_lines.h"
#include "app/toolkit.h"

namespace tarrock {

class HeadlessToolkit : public Toolkit {
public:
    // Edits the dialog's controls as an operator would and returns how it closes.
    using DialogScript = std::function<ModalResult(DialogForm&)>;

    struct Message {
        std::string Text;
        std::string Caption;
        std::thread::id Thread;  // that showed it
    };

    // Queues the answer to the next modal dialog.
    void scriptDialog(DialogScript script) { dialogs_.push_back(std::move(script)); }
    // Queues the text typed into the next text dialog, closed with OK.
    void scriptText(std::string text);
    // Queues the next file dialog's choice (nullopt: cancelled).
    void scriptFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }

    bool defaultAnswer = false;
    std::vector<Message> messages;                    // every message box and question
    std::vector<std::string> dialogsShown;            // DialogForm::Name of each modal dialog
    std::vector<FileDialogRequest> fileRequests;      // every file dialog
    MemoLines memo;                                   // the memo as a front end would show it
    int stateChanges = 0;
    int pendingEventRounds = 0;
    int gangViewShown = 0;
    bool terminated = false;
    // Called by processPendingEvents(), e.g. to press Stop in the middle of a run.
    std::function<void()> onProcessPendingEvents;

    void messageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    ModalResult showModal(DialogForm& dialog) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
    void stateChanged() override { ++stateChanges; }
    void memoLineAdded(const std::string& line) override { memo.addLine(line); }
    void memoTextAppended(std::string_view text) override { memo.appendText(text); }
    void memoCleared() override { memo.clear(); }
    void processPendingEvents() override;
    void terminateApplication() override { terminated = true; }
    void showGangView() override { ++gangViewShown; }
    void post(std::function<void()> call) override;

private:
    std::optional<std::string> nextFile(const FileDialogRequest& request);
    void runPosted();

    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;

    std::deque<DialogScript> dialogs_;
    std::deque<std::optional<std::string>> files_;
};

}  // namespace tarrock
