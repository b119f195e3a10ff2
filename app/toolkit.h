#pragma once
// What the main window needs from a real windowing toolkit. The Qt front end
// implements it with widgets; HeadlessToolkit (tests, tarrock-cli) with scripted
// answers. Every call comes from the thread that owns the main window, except
// post(), which exists to bring a call from another thread over to it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "base/display.h"

namespace tarrock {

// One file open or save dialog.
struct FileDialogRequest {
    std::string InitialDir;  // may name a file; the toolkit then starts in its folder
    std::string FileName;    // preset name (the program always passes "")
    std::string DefaultExt;  // without dot: "hex", "cfg", "prj"
    // "Description|*.A;*.B" pairs separated by '|', as "Config files (*.cfg)|*.cfg";
    // patterns match without regard to case.
    std::string Filter;
};

class Toolkit : public MessageBoxes {
public:
    // Shows `dialog` modally (centred over the main window when it asks so) and
    // lets the operator edit its controls. Returns the result: the ModalResult of
    // the button pressed, or for the close box OK when dialog.CloseBoxMeansOK,
    // else Cancel.
    virtual ModalResult showModal(DialogForm& dialog) = 0;

    // The chosen path, or nullopt when the operator cancels.
    virtual std::optional<std::string> openFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileDialog(const FileDialogRequest& request) = 0;

    // The main window's state changed (controls, menus, status bar, caption,
    // height, the Connect dialog's visibility): mirror it.
    virtual void stateChanged() = 0;

    // Memo1 (the transcript view) gained a line, had echoed text appended (where
    // '\n' ends the last line and a new line starts only once text follows), or
    // was emptied. TForm1::Memo1 holds the same text.
    virtual void memoLineAdded(const std::string& line) = 0;
    virtual void memoTextAppended(std::string_view text) = 0;
    virtual void memoCleared() = 0;

    // Handles the window events that are waiting, once, and returns (a run calls
    // this between its steps and while it waits).
    virtual void processPendingEvents() = 0;

    // Ends the application: the window closes and is destroyed, after which the
    // front end calls TForm1::formExit().
    virtual void terminateApplication() = 0;

    // Shows the gang view (TForm1::Gang) and brings it to the front.
    virtual void showGangView() = 0;

    // Any thread: runs `call` on the window's thread with its pending events (soon,
    // and never within this call). Calls made before the window goes may never run.
    virtual void post(std::function<void()> call) = 0;
};

}  // namespace tarrock
