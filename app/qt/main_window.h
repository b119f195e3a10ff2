#pragma once
// The main window drawn with Qt Widgets. It owns the toolkit-free TForm1, which
// holds every piece of state and every rule; this class lays out the controls,
// mirrors the form's state into them whenever the form reports a change
// (refresh), and forwards the operator's clicks, selections and menu picks to the
// form's handlers.

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "app/qt/qt_toolkit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarrock {
class GangView;
class ResultPanelWidget;
}

namespace tarrock {

class MainWindow final : public QMainWindow {
public:
    // Builds the window, then the form (which loads the default project from
    // `appDir`). Widgets are named after the form's controls (objectName).
    MainWindow(Clock& clock, std::filesystem::path appDir);
    ~MainWindow() override;

    TForm1& form() { return *form_; }
    // False while the form is still being constructed.
    bool hasForm() const { return form_ != nullptr; }
    QtToolkit& toolkit() { return toolkit_; }
    // Shows the gang view (built on first use) and brings it to the front.
    void showGangView();
    // The gang view, or nullptr before it was first shown.
    QWidget* gangView() const;

    // Copies the form's state into the widgets.
    void refresh();

    // Memo1.
    void addMemoLine(const std::string& line);
    void appendMemoText(std::string_view text);
    void clearMemo();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct BoundAction {
        MenuItem* item;
        QAction* action;
    };
    // An edit box and the state text it showed last, so that text the operator
    // typed stays until the form changes the box.
    struct BoundEdit {
        EditBoxState* state;
        QLineEdit* edit;
        std::string shown;
    };

    void buildMenus();
    void addMenuItems(QMenu* menu, const std::vector<MenuItem*>& items);
    QWidget* buildMainControl();
    QWidget* buildStartRow();
    QWidget* buildVersionInfo();
    // A "file ->" group: frame, button and file-name box, with their control names.
    struct FileGroup {
        ControlState& group;
        const char* groupName;
        ControlState& button;
        const char* buttonName;
        EditBoxState& box;
        const char* boxName;
        void (TForm1::*click)();
    };
    QWidget* buildFileGroup(const FileGroup& parts);
    QWidget* buildProductionGroup();
    // A new widget named `name` that shows `state` (caption, enabled, visible).
    template <class W>
    W* mirrored(ControlState& state, const char* name);
    QCheckBox* mainCheckBox(ControlState& state, const char* name, void (TForm1::*click)(bool));
    void refreshCheckBoxes();
    void refreshConnectDialog();
    // The height the production group adds now (0 while it is hidden).
    int productionGroupHeight() const;
    // At least the designed size (with the production group when shown), else the
    // operator's size as the form keeps it.
    void applySize();
    void showLastLine();

    QtToolkit toolkit_;
    std::unique_ptr<TForm1> form_;
    QSize normalSize_;  // the designed window with the production group hidden: the least size

    std::vector<BoundAction> actions_;
    std::vector<BoundEdit> edits_;
    std::vector<std::pair<ControlState*, QWidget*>> controls_;  // enabled, visible, caption mirrored
    QCheckBox* readConfigBox_ = nullptr;
    QCheckBox* writeConfigBox_ = nullptr;
    QCheckBox* writeFirmwareBox_ = nullptr;
    QCheckBox* repeatBox_ = nullptr;
    QProgressBar* readConfigProgress_ = nullptr;
    QProgressBar* writeConfigProgress_ = nullptr;
    QProgressBar* writeFirmwareProgress_ = nullptr;
    std::vector<QLabel*> targetLabels_;  // tFBVer ... tProtVer
    std::vector<QLabel*> fileLabels_;    // fFBVer ... fProtVer
    QPlainTextEdit* memo_ = nullptr;
    bool echoLineEnded_ = false;  // echoed text ended the memo's last line (see Toolkit)
    QGroupBox* productionGroup_ = nullptr;
    QComboBox* productBox_ = nullptr;
    QComboBox* preprogrammingBox_ = nullptr;
    QLabel* statusText_ = nullptr;
    ResultPanelWidget* resultPanel_ = nullptr;
    GangView* gangView_ = nullptr;  // a window of its own, owned here
};

}  // namespace tarrock
