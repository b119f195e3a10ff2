#pragma once
// The Toolkit of the main window carried out with Qt: modal dialogs, message
// boxes, file dialogs, processing pending events, and passing the form's state
// changes and transcript lines on to the window.

#include <QPointer>
#include <map>

#include "app/qt/dialog_widget.h"
#include "app/toolkit.h"

namespace tarrock {

class MainWindow;

class QtToolkit final : public Toolkit {
public:
    explicit QtToolkit(MainWindow& window) : window_(window) {}

    void messageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    ModalResult showModal(DialogForm& dialog) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
    void stateChanged() override;
    void memoLineAdded(const std::string& line) override;
    void memoTextAppended(std::string_view text) override;
    void memoCleared() override;
    void processPendingEvents() override;
    void terminateApplication() override;
    void showGangView() override;
    void post(std::function<void()> call) override;

    // The widget of `form`, built on first use and kept for the window's lifetime.
    DialogWidget& dialogFor(DialogForm& form);

private:
    std::optional<std::string> fileDialog(const FileDialogRequest& request, bool save);

    MainWindow& window_;
    std::map<const DialogForm*, QPointer<DialogWidget>> dialogs_;
};

}  // namespace tarrock
