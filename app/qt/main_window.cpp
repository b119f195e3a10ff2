/*
 * Builds the main window's widgets around a TForm1 and keeps them in step with it. The constructor
 * creates the memo and status bar, then the form, then the control groups and menus. Each pairing
 * of a form state with its widget is recorded in controls_, edits_ or actions_, and refresh()
 * walks those lists to copy captions, enabled and visible flags, texts, lists and check marks into
 * the widgets. Clicks, selections and menu picks call the form's handlers through pointers to
 * members, and a 10 ms timer runs the form's loop while no run is active. The window's size
 * follows the form's stored size plus the production group's share of the height, and the
 * destructor removes the gang view before the form it draws from.
 */
#include "app/qt/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt/gang_view.h"
#include "app/qt/result_panel_widget.h"

namespace tarrock {

namespace {

// Converts from UTF-8, as QString::fromStdString does.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// How often the idle window runs what is due in the form's loop: the period of its
// finest timer (the link's 10 ms delay counter).
constexpr std::chrono::milliseconds kIdleDispatchInterval{10};

// The captions of the identity rows, in the order of IdentityColumn's fields.
constexpr const char* kIdentityRows[] = {"Software version number:", "Software type number:",
                                         "Hardware type number:",    "Stored checksum:",
                                         "Calculated checksum:",     "KelmCC protocol version:"};
// Object-name stems for the identity labels: buildVersionInfo prefixes "t" for the target column
// and "f" for the file column, giving names such as "tFBVer" and "fFBVer".
constexpr const char* kIdentityNames[] = {"FBVer", "FBType", "HWType", "StoredCsum", "CalcCsum", "ProtVer"};

// Pointers into `c`, in the same order as the two arrays above; refresh() indexes this vector by
// label index, so all three lists must keep six entries in matching order.
std::vector<const std::string*> identityValues(const IdentityColumn& c) {
    return {&c.FBVer, &c.FBType, &c.HWType, &c.StoredCsum, &c.CalcCsum, &c.ProtVer};
}

// The file boxes only display names: drawn in the colour of the window around them.
void giveMenuColour(QLineEdit* edit) {
    // Base is the background of the text field; giving it the Window colour makes the box blend
    // into the group around it.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

// The items are cleared and refilled only when their texts differ from those shown, so an
// unchanged list is left alone on every refresh.
void mirrorList(QComboBox* box, const ListBoxState& state) {
    QStringList items;
    for (const std::string& item : state.Items) items.append(qs(item));
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown.append(box->itemText(i));
    if (items != shown) {
        box->clear();
        box->addItems(items);
    }
    // An index at or past the item count shows no selection: with three items, an ItemIndex of 3
    // becomes -1.
    box->setCurrentIndex(state.ItemIndex < box->count() ? state.ItemIndex : -1);
    box->setEnabled(state.Enabled);
}

}  // namespace

// toolkit_ is declared before form_, so it is built first and can be handed to the form below.
MainWindow::MainWindow(Clock& clock, std::filesystem::path appDir) : toolkit_(*this) {
    // CustomizeWindowHint turns off the default decorations, so the frame shows only the title,
    // system menu, minimise, maximise and close buttons listed here.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(8, 0, 8, 8);
    auto* bevel = new QFrame;
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Raised);
    // The bevel spans both columns in row 0, above the two control columns in row 1.
    grid->addWidget(bevel, 0, 0, 1, 2);

    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    grid->addLayout(left, 1, 0);
    grid->addLayout(right, 1, 1);
    // A larger window gives its extra room to the transcript.
    grid->setColumnStretch(0, 1);
    // Row 1 holds both columns and takes any extra height; row 2, the production group, does not.
    grid->setRowStretch(1, 1);

    // The memo and the status bar exist before the form: constructing the form
    // loads the default project, which already writes transcript lines. The other
    // widgets bind to the form's controls, so they are built after it.
    memo_ = new QPlainTextEdit;
    // Object names match the form's control names, so widgets can be found by the form's names.
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wide enough for a time-stamped line of the usual length.
    memo_->setMinimumSize(460, 225);
    setCentralWidget(central);
    statusText_ = new QLabel;
    statusText_->setObjectName("SystemResult");
    statusBar()->setSizeGripEnabled(true);
    // Stretch 1 lets the label fill the status bar beside the size grip.
    statusBar()->addWidget(statusText_, 1);

    // While this runs, form_ is still null, so any refresh() the form triggers returns early.
    form_ = std::make_unique<TForm1>(toolkit_, clock, std::move(appDir));

    left->addWidget(buildMainControl());
    left->addWidget(buildStartRow());
    // The memo takes the left column's remaining height.
    left->addWidget(memo_, 1);
    right->addWidget(buildVersionInfo());
    TForm1& f = *form_;
    // Each file group ties a frame, a button and a name box to their form states, plus the handler
    // the button calls.
    right->addWidget(buildFileGroup({f.GroupBox1, "GroupBox1", f.cfgRdFileButton, "cfgRdFileButton", f.CfgRdFileBox,
                                     "CfgRdFileBox", &TForm1::cfgRdFileButtonClick}));
    right->addWidget(buildFileGroup({f.GroupBox3, "GroupBox3", f.cfgWrFileButton, "cfgWrFileButton", f.CfgWrFileBox,
                                     "CfgWrFileBox", &TForm1::cfgWrFileButtonClick}));
    right->addWidget(buildFileGroup({f.GroupBox4, "GroupBox4", f.HexFileButton, "HexFileButton", f.HexFileBox,
                                     "HexFileBox", &TForm1::HexFileButtonClick}));
    right->addStretch(1);
    // The production group spans both columns in row 2, under everything else.
    grid->addWidget(buildProductionGroup(), 2, 0, 1, 2);
    // Menus are built from the form's MainMenu(), so they need the form to exist.
    buildMenus();

    // Outside a run nothing waits in the form's loop, yet its timers (the link's
    // tick, delay and seed counters) keep time as they do during a run; a run
    // dispatches the loop itself, also while it unwinds after Stop.
    auto* idleDispatch = new QTimer(this);
    idleDispatch->setObjectName("idleDispatch");
    QObject::connect(idleDispatch, &QTimer::timeout, this, [this] {
        if (!form_->RunFlag && !form_->RunActive()) form_->loop.dispatchPending();
    });
    idleDispatch->start(kIdleDispatchInterval);

    // This local reference named `connect` hides the member function, which is why the next line
    // calls QObject::connect explicitly.
    DialogWidget& connect = toolkit_.dialogFor(form_->ConnectDialog);
    // Any way the dialog finishes, accepted or rejected, reaches the form as a cancel.
    QObject::connect(&connect, &QDialog::finished, this, [this] { form_->ConnectDialogCancelClick(); });

    // The window is measured with its captions in place and without the production
    // group; showing the group makes it taller by the group's share, as the form's
    // height says.
    refresh();
    // The grid adds its vertical spacing above the group when the group is shown, so the group
    // plus that spacing adds exactly kProductionGroupHeight.
    productionGroup_->setFixedHeight(kProductionGroupHeight - grid->verticalSpacing());
    productionGroup_->hide();
    // Applies the style before measuring, so sizeHint() uses the final fonts and margins.
    ensurePolished();
    normalSize_ = sizeHint();
    // With normalSize_ now valid, this refresh runs applySize() and sets the minimum and current
    // size.
    refresh();
}

MainWindow::~MainWindow() {
    // The view's Qt parent is this window, so Qt would delete it only in the base destructor,
    // after form_ is gone; deleting it here keeps its panel reference valid while it is destroyed.
    delete gangView_;  // it draws the form's gang panel
    gangView_ = nullptr;
    // The form goes while the widgets it reports to still exist; refresh() sees
    // no form from here on.
    const std::unique_ptr<TForm1> form = std::move(form_);
}

void MainWindow::showGangView() {
    // Built once, on the first call, and reused after that; later calls only show and raise it.
    if (!gangView_) gangView_ = new GangView(*form_, this);
    gangView_->show();
    gangView_->raise();
    gangView_->activateWindow();
}

QWidget* MainWindow::gangView() const { return gangView_; }

template <class W>
W* MainWindow::mirrored(ControlState& state, const char* name) {
    // The widget starts without a parent and is owned by whatever layout it is added to; controls_
    // keeps only a pointer so each refresh() can copy enabled, visible and caption.
    auto* widget = new W;
    widget->setObjectName(name);
    controls_.emplace_back(&state, widget);
    return widget;
}

QCheckBox* MainWindow::mainCheckBox(ControlState& state, const char* name, void (TForm1::*click)(bool)) {
    auto* box = mirrored<QCheckBox>(state, name);
    // clicked fires only on the operator's action, not on setChecked, so refreshCheckBoxes() does
    // not call back into the form.
    connect(box, &QCheckBox::clicked, this, [this, click](bool checked) { (form_.get()->*click)(checked); });
    return box;
}

QWidget* MainWindow::buildMainControl() {
    auto* group = mirrored<QGroupBox>(form_->MainCtrl, "MainCtrl");
    auto* grid = new QGridLayout(group);
    readConfigBox_ = mainCheckBox(form_->ReadConfigBox, "ReadConfigBox", &TForm1::ReadConfigBoxClick);
    writeConfigBox_ = mainCheckBox(form_->WriteConfigBox, "WriteConfigBox", &TForm1::WriteConfigBoxClick);
    writeFirmwareBox_ = mainCheckBox(form_->WriteFirmwareBox, "WriteFirmwareBox", &TForm1::WriteFirmwareBoxClick);
    readConfigProgress_ = new QProgressBar;
    writeConfigProgress_ = new QProgressBar;
    writeFirmwareProgress_ = new QProgressBar;
    // Each check box is paired with its progress bar and shares its grid row, with the bar aligned
    // to the right.
    const std::pair<QCheckBox*, QProgressBar*> rows[] = {{readConfigBox_, readConfigProgress_},
                                                         {writeConfigBox_, writeConfigProgress_},
                                                         {writeFirmwareBox_, writeFirmwareProgress_}};
    const char* barNames[] = {"ReadConfigProgress", "WriteConfigProgress", "WriteFirmwareProgress"};
    for (int row = 0; row < 3; ++row) {
        auto [box, bar] = rows[row];
        bar->setObjectName(barNames[row]);
        bar->setRange(0, 100);
        bar->setTextVisible(true);  // an empty bar reads "0%", never as an empty field
        bar->setFixedSize(188, 16);
        grid->addWidget(box, row, 0);
        grid->addWidget(bar, row, 1, Qt::AlignRight);
    }
    return group;
}

QWidget* MainWindow::buildStartRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QVBoxLayout;
    // The start button's caption comes from the form's SSButton state on every refresh.
    auto* start = mirrored<QPushButton>(form_->SSButton, "SSButton");
    QFont bold = start->font();
    bold.setBold(true);
    start->setFont(bold);
    start->setMinimumWidth(73);
    connect(start, &QPushButton::clicked, this, [this] { form_->SSButtonClick(); });
    repeatBox_ = mainCheckBox(form_->repeatBox, "repeatBox", &TForm1::repeatBoxClick);
    buttons->addWidget(start);
    buttons->addWidget(repeatBox_);
    layout->addLayout(buttons);
    resultPanel_ = new ResultPanelWidget;
    layout->addWidget(resultPanel_, 1);
    return row;
}

QWidget* MainWindow::buildVersionInfo() {
    auto* group = mirrored<QGroupBox>(form_->GroupBox2, "GroupBox2");
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("From target")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("From file")), 0, 2);
    // Row 0 holds the column headings, so identity row n is placed in grid row n + 1.
    for (int row = 0; row < 6; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(kIdentityRows[row])), row + 1, 0);
        auto* target = new QLabel;
        auto* file = new QLabel;
        target->setObjectName(QStringLiteral("t") + QString::fromLatin1(kIdentityNames[row]));
        file->setObjectName(QStringLiteral("f") + QString::fromLatin1(kIdentityNames[row]));
        grid->addWidget(target, row + 1, 1);
        grid->addWidget(file, row + 1, 2);
        targetLabels_.push_back(target);
        fileLabels_.push_back(file);
    }
    // Room for the widest value shown, a 32-bit checksum in hexadecimal.
    const int valueWidth = group->fontMetrics().horizontalAdvance(QStringLiteral("0x00000000"));
    // Both value columns get the same minimum, so target and file values line up.
    grid->setColumnMinimumWidth(1, valueWidth);
    grid->setColumnMinimumWidth(2, valueWidth);
    return group;
}

QWidget* MainWindow::buildFileGroup(const FileGroup& parts) {
    // The frame and button are mirrored; the edit box is bound through edits_ instead, with
    // `shown` empty to match the new empty box.
    auto* frame = mirrored<QGroupBox>(parts.group, parts.groupName);
    auto* layout = new QHBoxLayout(frame);
    auto* pick = mirrored<QPushButton>(parts.button, parts.buttonName);
    pick->setMaximumWidth(60);
    // The member pointer is captured by value, because `parts` does not outlive this call.
    connect(pick, &QPushButton::clicked, this, [this, click = parts.click] { (form_.get()->*click)(); });
    auto* edit = new QLineEdit;
    edit->setObjectName(parts.boxName);
    edit->setMinimumWidth(209);
    giveMenuColour(edit);
    edits_.push_back({&parts.box, edit, std::string()});
    layout->addWidget(pick);
    layout->addWidget(edit, 1);
    return frame;
}

QWidget* MainWindow::buildProductionGroup() {
    // Kept in a member because the constructor fixes its height and hides it; afterwards its
    // visibility comes from the form's state like any mirrored control.
    productionGroup_ = mirrored<QGroupBox>(form_->ProductionGroup, "ProductionGroup");
    auto* grid = new QGridLayout(productionGroup_);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("Select product")), 0, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Select pre-programming")), 0, 1, Qt::AlignHCenter);
    productBox_ = new QComboBox;
    productBox_->setObjectName("ProductBox");
    preprogrammingBox_ = new QComboBox;
    preprogrammingBox_->setObjectName("PreprogrammingBox");
    grid->addWidget(productBox_, 1, 0);
    grid->addWidget(preprogrammingBox_, 1, 1);
    // The product box gets three times the width given to the pre-programming box.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    // activated fires only on the operator's choice, not on the setCurrentIndex calls in
    // mirrorList, so refresh() never calls these handlers.
    connect(productBox_, &QComboBox::activated, this, [this](int index) { form_->ProductBoxChange(index); });
    connect(preprogrammingBox_, &QComboBox::activated, this,
            [this](int index) { form_->PreprogrammingBoxChange(index); });
    return productionGroup_;
}

// Recurses through the menu tree: separators are added as they are, items with children become
// submenus, and leaves become actions; every non-separator is recorded in actions_ for refresh().
void MainWindow::addMenuItems(QMenu* menu, const std::vector<MenuItem*>& items) {
    for (MenuItem* item : items) {
        if (item->isSeparator()) {
            menu->addSeparator();
        } else if (!item->Items.empty()) {
            QMenu* sub = menu->addMenu(qs(item->Caption));
            sub->menuAction()->setObjectName(qs(item->Name));
            actions_.push_back({item, sub->menuAction()});
            addMenuItems(sub, item->Items);
        } else {
            QAction* action = menu->addAction(qs(item->Caption));
            action->setObjectName(qs(item->Name));
            actions_.push_back({item, action});
            connect(action, &QAction::triggered, this, [this, item] {
                // An item without a handler still refreshes.
                if (item->OnClick) item->OnClick();
                // Qt toggles a check mark by itself; the form decides it.
                refresh();
            });
        }
    }
}

void MainWindow::buildMenus() {
    for (MenuItem* top : form_->MainMenu()) {
        // A top-level entry without children becomes an action directly on the menu bar.
        if (top->Items.empty()) {
            // A top-level command without a submenu ("&About").
            QAction* action = menuBar()->addAction(qs(top->Caption));
            action->setObjectName(qs(top->Name));
            actions_.push_back({top, action});
            connect(action, &QAction::triggered, this, [this, top] {
                if (top->OnClick) top->OnClick();
                refresh();
            });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(qs(top->Caption));
        menu->setObjectName(qs(top->Name));
        // Both the menu and the action that opens it carry the name, so either can be looked up by
        // it.
        menu->menuAction()->setObjectName(qs(top->Name));
        actions_.push_back({top, menu->menuAction()});
        addMenuItems(menu, top->Items);
    }
}

void MainWindow::refreshCheckBoxes() {
    const SessionOptions& o = form_->Options;
    // The check marks come from the form's Options, not from the controls' ControlState.
    readConfigBox_->setChecked(o.ReadConfigBox);
    writeConfigBox_->setChecked(o.WriteConfigBox);
    writeFirmwareBox_->setChecked(o.WriteFirmwareBox);
    repeatBox_->setChecked(o.repeatBox);
}

void MainWindow::refreshConnectDialog() {
    DialogWidget& dialog = toolkit_.dialogFor(form_->ConnectDialog);
    // The dialog is loaded and shown only when it switches from hidden to visible; a refresh while
    // it is open leaves its fields alone.
    if (form_->ConnectDialog.Visible && !dialog.isVisible()) {
        dialog.load();
        if (form_->ConnectDialog.CentreOverMainWindow) dialog.centreOver(*this);
        dialog.show();
    } else if (!form_->ConnectDialog.Visible && dialog.isVisible()) {
        dialog.hide();
    }
}

void MainWindow::refresh() {
    if (!form_) return;  // the form reports changes while it is being constructed
    const TForm1& f = *form_;
    setWindowTitle(qs(f.Caption));
    // Only buttons (check boxes included) and group boxes take a caption.
    for (auto& [state, widget] : controls_) {
        widget->setEnabled(state->Enabled);
        widget->setHidden(!state->Visible);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(qs(state->Caption));
        if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(qs(state->Caption));
    }
    refreshCheckBoxes();
    readConfigProgress_->setValue(f.Progress.ReadConfigProgress);
    writeConfigProgress_->setValue(f.Progress.WriteConfigProgress);
    writeFirmwareProgress_->setValue(f.Progress.WriteFirmwareProgress);
    const auto target = identityValues(f.FromTarget);
    const auto file = identityValues(f.FromFile);
    for (std::size_t i = 0; i < targetLabels_.size(); ++i) {
        targetLabels_[i]->setText(qs(*target[i]));
        fileLabels_[i]->setText(qs(*file[i]));
    }
    for (BoundEdit& e : edits_) {
        e.edit->setEnabled(e.state->Enabled);
        e.edit->setReadOnly(e.state->ReadOnly);
        // Writing only when the form's text changed keeps text the operator typed, as BoundEdit
        // intends.
        if (e.state->Text != e.shown) {
            e.edit->setText(qs(e.state->Text));
            e.edit->setToolTip(qs(e.state->Text));
            e.shown = e.state->Text;
        }
    }
    mirrorList(productBox_, f.ProductBox);
    mirrorList(preprogrammingBox_, f.PreprogrammingBox);
    for (const BoundAction& a : actions_) {
        a.action->setText(qs(a.item->Caption));
        a.action->setEnabled(a.item->Enabled);
        // An item that is not checked is not checkable either, so it shows no check mark.
        a.action->setCheckable(a.item->Checked);
        a.action->setChecked(a.item->Checked);
    }
    statusText_->setText(qs(f.SystemResult));
    resultPanel_->showPanel(f.Result);
    // Skipped while the constructor has not yet measured normalSize_.
    if (normalSize_.isValid()) applySize();
    refreshConnectDialog();
}

int MainWindow::productionGroupHeight() const {
    // The client height beyond the design without the group; for instance, with a designed height
    // of 400 and a group of 60, a ClientHeight of 340 gives 0 and 400 gives 60.
    return form_->ClientHeight - (kDesignedClientHeight - kProductionGroupHeight);
}

void MainWindow::applySize() {
    const TForm1& f = *form_;
    const int extraHeight = productionGroupHeight();
    // The minimum grows by the group's share while the group is shown.
    setMinimumSize(normalSize_.width(), normalSize_.height() + extraHeight);
    // Takes the larger of the stored and the designed size, then adds the group: designed 600x400,
    // stored 500x450 and a group of 60 give 600x510.
    const QSize wanted(std::max(f.WindowWidth, normalSize_.width()),
                       std::max(f.WindowHeight, normalSize_.height()) + extraHeight);
    // A maximised or full-screen window keeps its size; an equal size skips the call, so
    // resizeEvent() is not triggered again.
    if (!isMaximized() && !isFullScreen() && size() != wanted) resize(wanted);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The operator's size is kept for the next start; a maximised window keeps the
    // size it returns to.
    if (!form_ || !normalSize_.isValid() || isMaximized() || isFullScreen()) return;
    form_->WindowWidth = width();
    // The stored height leaves out the group's share, which applySize() adds back: a height of 510
    // with a group of 60 stores 450.
    form_->WindowHeight = height() - productionGroupHeight();
}

void MainWindow::addMemoLine(const std::string& line) {
    memo_->appendPlainText(qs(line));
    // Clearing the flag lets echoed text that follows without a newline continue this new line.
    echoLineEnded_ = false;
    showLastLine();
}

void MainWindow::showLastLine() {
    // The cursor at the start of the last line keeps the time stamps in view; at
    // its end the memo would scroll along a long line.
    QTextCursor cursor = memo_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    memo_->setTextCursor(cursor);
}

void MainWindow::appendMemoText(std::string_view text) {
    // Each piece after the first follows a newline, so it marks the last line as ended. For
    // example, with "A" last and the flag clear, "bc\nd" gives "Abc" and then a new line "d".
    const QStringList pieces = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) echoLineEnded_ = true;
        // A trailing newline only sets the flag, so the next text opens the new line; repeated
        // newlines therefore leave no blank lines.
        if (pieces[i].isEmpty()) continue;
        if (echoLineEnded_ || memo_->document()->isEmpty()) {
            memo_->appendPlainText(pieces[i]);
        } else {
            // A cursor of its own writes at the document's end wherever the view's cursor is;
            // showLastLine() then moves the view.
            QTextCursor cursor(memo_->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(pieces[i]);
        }
        echoLineEnded_ = false;
    }
    showLastLine();
}

void MainWindow::clearMemo() {
    // With the flag clear, the next echoed text becomes the first line of the empty memo.
    memo_->clear();
    echoLineEnded_ = false;
}

// Whether Qt may close the window depends only on what FormClose() returns; an ignored event
// leaves the window shown.
void MainWindow::closeEvent(QCloseEvent* event) {
    // A run still on the stack is stopped; the window closes once it has returned.
    if (form_->FormClose())
        event->accept();
    else
        event->ignore();
}

}  // namespace tarrock
