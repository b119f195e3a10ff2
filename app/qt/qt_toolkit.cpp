#include "app/qt/qt_toolkit.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "app/port_names.h"
#include "app/qt/file_filter.h"
#include "app/qt/main_window.h"

namespace tarrock {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The folder a file dialog starts in: the named folder, or the folder of the named file.
QString startFolder(const std::string& initialDir) {
    std::error_code ec;
    const std::filesystem::path path(initialDir);
    if (initialDir.empty() || std::filesystem::is_directory(path, ec)) return qs(initialDir);
    return QString::fromStdString(path.parent_path().string());
}

}  // namespace

void QtToolkit::messageBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, qs(caption), qs(text), QMessageBox::Ok, &window_);
    box.exec();
}

bool QtToolkit::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, qs(caption), qs(text), QMessageBox::Yes | QMessageBox::No, &window_);
    return box.exec() == QMessageBox::Yes;
}

DialogWidget& QtToolkit::dialogFor(DialogForm& form) {
    QPointer<DialogWidget>& widget = dialogs_[&form];
    if (widget) return *widget;
    widget = new DialogWidget(form, &window_);
    if (window_.hasForm() && &form == &window_.form().CommunicationDialogForm) {
        // On POSIX "COMn" is a name for a device; show which one beside each port.
        const std::filesystem::path project = window_.form().DefaultProjectPath();
        widget->setItemNote("ComPortBox",
                            [project](const std::string& port) { return resolvePortDevice(project, port); });
    }
    return *widget;
}

ModalResult QtToolkit::showModal(DialogForm& dialog) {
    // Over the window the operator works in: the main window or the gang view.
    const QWidget* over = QApplication::activeWindow();
    return dialogFor(dialog).runModal(over ? *over : window_);
}

std::optional<std::string> QtToolkit::fileDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(&window_, save ? QStringLiteral("Save As") : QStringLiteral("Open"),
                       startFolder(request.InitialDir), toQtFilter(request.Filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The filter shows its description as given; choosing a file to write to
    // writes nothing yet, so there is nothing to confirm.
    dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(qs(request.DefaultExt));
    if (!request.FileName.empty()) dialog.selectFile(qs(request.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtToolkit::openFileDialog(const FileDialogRequest& request) {
    return fileDialog(request, false);
}

std::optional<std::string> QtToolkit::saveFileDialog(const FileDialogRequest& request) {
    return fileDialog(request, true);
}

void QtToolkit::stateChanged() { window_.refresh(); }

void QtToolkit::memoLineAdded(const std::string& line) { window_.addMemoLine(line); }

void QtToolkit::memoTextAppended(std::string_view text) { window_.appendMemoText(text); }

void QtToolkit::memoCleared() { window_.clearMemo(); }

void QtToolkit::processPendingEvents() { QApplication::processEvents(QEventLoop::AllEvents); }

void QtToolkit::showGangView() { window_.showGangView(); }

void QtToolkit::post(std::function<void()> call) {
    // Qt queues the call for the window's thread, whichever thread posts it.
    QMetaObject::invokeMethod(&window_, std::move(call), Qt::QueuedConnection);
}

void QtToolkit::terminateApplication() {
    window_.close();
    QApplication::quit();
}

}  // namespace tarrock
