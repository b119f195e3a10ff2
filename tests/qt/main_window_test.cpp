// The window mirrors the toolkit-free form and forwards the operator's actions.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/qt/qt_fixture.h"

namespace tarrock::testing {
namespace {

// Turns a menu's actions into their texts, with "-" for separators, so that a whole menu compares
// as one list.
QStringList actionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* a : actions) texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

using MainWindowTest = QtWindowTest;

TEST_F(MainWindowTest, StartsWithCaptionMenusStatusBarAndItsDesignedSize) {
    MainWindow& w = start();
    EXPECT_EQ(w.windowTitle().toStdString(), "Kelm Tarrock Utility  Ver 3.2.18  ");
    EXPECT_EQ(actionTexts(w.menuBar()->actions()),
              QStringList({"&File", "&Setup", "&Security", "&Tools", "&About"}));
    EXPECT_EQ(actionTexts(find<QMenu>("FileMenu")->actions()),
              QStringList({"&Open Project...", "&Save Project...", "-", "E&xit"}));
    EXPECT_EQ(actionTexts(find<QMenu>("SetupMenu")->actions()),
              QStringList({"&Communication...", "&Gang ports...", "-", "&Firmware update options...", "-", "&VX update options...", "-",
                           "Config &read options...", "Config &write options...", "Config &target options...", "-",
                           "&Debug options"}));
    EXPECT_EQ(actionTexts(find<QAction>("DebugOptions")->menu()->actions()),
              QStringList({"Debug level...", "Log to file"}));
    EXPECT_EQ(actionTexts(find<QMenu>("ToolsMenu")->actions()),
              QStringList({"&Create SFD file...", "Create SF&B file...", "Create legacy mode SFL file...",
                           "&Production mode", "-", "&Gang view..."}));
    EXPECT_EQ(find<QLabel>("SystemResult")->text().toStdString(), "COM1 ");
    EXPECT_EQ(find<QPushButton>("SSButton")->text(), "Start");
    EXPECT_TRUE(find<QPushButton>("SSButton")->font().bold());
    EXPECT_EQ(find<QLabel>("tHWType")->text(), "---");
    EXPECT_TRUE(find<QWidget>("ProductionGroup")->isHidden());
    EXPECT_EQ(w.size(), w.minimumSize());  // the designed layout is the least size
    // The width may still grow beyond the designed size.
    EXPECT_GT(w.maximumWidth(), w.width());
    EXPECT_EQ(find<QLabel>("ResultHeadline")->text(), "READY");
    EXPECT_EQ(find<QProgressBar>("WriteFirmwareProgress")->text(), "0%");  // a bar, not an empty field
    const auto* memo = find<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MainWindowTest, ExpertLevelEnablesCreateItemsAndShowsInStatusBar) {
    start();
    struct Case {
        int level;
        bool createEnabled;
        const char* status;
    };
    // Only level 2 enables the three create actions. Levels 1 and 2 add an expert note after the
    // port in the status bar, while level 0 leaves just the port.
    for (const Case c : {Case{2, true, "COM1 Kelm Expert mode level 2  "}, Case{1, false, "COM1 Kelm Expert mode level 1  "},
                         Case{0, false, "COM1 "}}) {
        form().SetExpertLevel(c.level);
        for (const char* item : {"CreateSFD", "CreateSFB", "CreateLegacySFL"})
            EXPECT_EQ(find<QAction>(item)->isEnabled(), c.createEnabled) << item << " at level " << c.level;
        EXPECT_EQ(find<QLabel>("SystemResult")->text().toStdString(), c.status);
    }
}

TEST_F(MainWindowTest, ProductionModeShowsTheGroupAndMakesTheWindow90PixelsTaller) {
    // writeCatalogue supplies the product list from which production mode fills ProductBox.
    writeCatalogue();
    MainWindow& w = start();
    const int normalHeight = w.height();
    // Production mode adds exactly 90 pixels of height for its group, and Start and the firmware
    // file button stay disabled until a product is chosen.
    find<QAction>("Productionmode")->trigger();
    EXPECT_EQ(w.height(), normalHeight + 90);
    EXPECT_FALSE(find<QWidget>("ProductionGroup")->isHidden());
    EXPECT_TRUE(find<QAction>("Productionmode")->isChecked());
    EXPECT_EQ(find<QComboBox>("ProductBox")->itemText(0), "12345-R3 Field unit");
    EXPECT_EQ(find<QComboBox>("PreprogrammingBox")->currentText(), "None");
    EXPECT_FALSE(find<QPushButton>("SSButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("HexFileButton")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("WriteFirmwareBox")->isChecked());

    // Choosing the product (no pre-programming files) lets Start be pressed.
    w.show();
    QComboBox* products = find<QComboBox>("ProductBox");
    products->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt fires only for user choices, so the
    // signal is emitted by hand to reach the form.
    emit products->activated(0);
    EXPECT_TRUE(find<QPushButton>("SSButton")->isEnabled());

    find<QAction>("Productionmode")->trigger();
    EXPECT_EQ(w.height(), normalHeight);
    EXPECT_TRUE(find<QWidget>("ProductionGroup")->isHidden());
    EXPECT_FALSE(find<QAction>("Productionmode")->isChecked());
}

TEST_F(MainWindowTest, ALargerWindowGivesTheTranscriptTheRoomAndIsRemembered) {
    MainWindow& w = start();
    w.show();
    const QSize designed = w.size();
    const QSize memo = find<QPlainTextEdit>("Memo1")->size();
    // The transcript takes all of the extra width and height, and the window refuses to shrink
    // below the designed layout.
    w.resize(designed + QSize(300, 200));
    QApplication::processEvents();
    EXPECT_EQ(find<QPlainTextEdit>("Memo1")->size(), memo + QSize(300, 200));
    w.resize(designed - QSize(50, 50));  // never below the designed layout
    QApplication::processEvents();
    EXPECT_EQ(w.size(), designed);
    w.resize(designed + QSize(300, 200));
    QApplication::processEvents();
    // The window is destroyed only after formExit, and the restart then opens at the size the
    // window had at exit.
    form().formExit();
    window.reset();

    // The next start opens at that size; a project without the keys at the designed one.
    MainWindow& again = start();
    EXPECT_EQ(again.size(), designed + QSize(300, 200));
    // A project with no size keys brings the window back to the designed size.
    spit(dir / "old.prj", "[Settings]\nComport=COM2\n");
    form().LoadProject(dir / "old.prj");
    EXPECT_EQ(again.size(), designed);
}

TEST_F(MainWindowTest, ProductionModeOffShowsTheFilesTheNextRunUses) {
    writeCatalogue();
    spit(dir / "tarrock default.prj", "[Files]\nFirmwareFile=" + (dir / "fw.hex").string() +
                                          "\nConfigWriteFile=" + (dir / "w.cfg").string() + "\n");
    start();
    // Turning production mode on empties the file boxes, and turning it off refills them from the
    // options loaded from the default project.
    find<QAction>("Productionmode")->trigger();
    EXPECT_EQ(find<QLineEdit>("HexFileBox")->text(), "");
    EXPECT_EQ(find<QLineEdit>("CfgWrFileBox")->text(), "");
    find<QAction>("Productionmode")->trigger();
    EXPECT_EQ(find<QLineEdit>("HexFileBox")->text().toStdString(), form().Options.FirmwareFile);
    EXPECT_EQ(find<QLineEdit>("CfgWrFileBox")->text().toStdString(), form().Options.ConfigWriteFile);
    EXPECT_EQ(form().Options.FirmwareFile, (dir / "fw.hex").string());
}

TEST_F(MainWindowTest, StateChangesShowInTheWidgets) {
    start();
    TForm1& f = form();
    f.Options.WriteConfigBox = true;
    f.FromTarget.HWType = "3";
    f.FromFile.CalcCsum = "0x1234";
    f.Progress.WriteFirmwareProgress = 42;
    f.SSButton.Caption = "Stop";
    f.ReadConfigBox.Enabled = false;
    f.CfgWrFileBox.Text = "/units/r3.cfg";
    // The form's fields change without the widgets noticing, and stateChanged is what pushes the
    // new values into them.
    window->toolkit().stateChanged();

    EXPECT_TRUE(find<QCheckBox>("WriteConfigBox")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("ReadConfigBox")->isEnabled());
    EXPECT_EQ(find<QLabel>("tHWType")->text(), "3");
    EXPECT_EQ(find<QLabel>("fCalcCsum")->text(), "0x1234");
    EXPECT_EQ(find<QProgressBar>("WriteFirmwareProgress")->value(), 42);
    EXPECT_EQ(find<QPushButton>("SSButton")->text(), "Stop");
    EXPECT_EQ(find<QLineEdit>("CfgWrFileBox")->text(), "/units/r3.cfg");

    // Text typed into a file box stays until the form changes the box.
    find<QLineEdit>("CfgWrFileBox")->setText("typed");
    // Form text that has not changed leaves the typed text alone; only a change to the form's
    // field, here clearing it, overwrites the box.
    window->toolkit().stateChanged();
    EXPECT_EQ(find<QLineEdit>("CfgWrFileBox")->text(), "typed");
    f.CfgWrFileBox.Text.clear();
    window->toolkit().stateChanged();
    EXPECT_EQ(find<QLineEdit>("CfgWrFileBox")->text(), "");
}

TEST_F(MainWindowTest, ClicksAndMenuPicksReachTheForm) {
    MainWindow& w = start();
    w.show();
    QTest::mouseClick(find<QCheckBox>("ReadConfigBox"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("repeatBox"), Qt::LeftButton);
    EXPECT_TRUE(form().Options.ReadConfigBox);
    EXPECT_TRUE(form().Options.repeatBox);

    // Log to file starts writing tarrock.log in the test directory and notes this in the memo, and
    // a second trigger stops it and unchecks the action.
    find<QAction>("LogToFile")->trigger();
    EXPECT_TRUE(form().transcript.loggingToFile());
    EXPECT_TRUE(find<QAction>("LogToFile")->isChecked());
    EXPECT_TRUE(std::filesystem::exists(dir / "tarrock.log"));
    EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->toPlainText().contains("Starting logging to file: "));

    find<QAction>("LogToFile")->trigger();
    EXPECT_FALSE(form().transcript.loggingToFile());
    EXPECT_FALSE(find<QAction>("LogToFile")->isChecked());
}

TEST_F(MainWindowTest, MemoFollowsTheTranscript) {
    start();
    auto* memo = find<QPlainTextEdit>("Memo1");
    memo->clear();
    form().WriteTranscript(0, "first");
    // An empty transcript line shows in the memo as a single space, without the prefix the other
    // lines carry before their text.
    form().WriteTranscript(0, "");
    form().WriteTranscript(0, "second");
    const QStringList lines = memo->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(": first"));
    EXPECT_EQ(lines[1], " ");
    EXPECT_TRUE(lines[2].endsWith(": second"));

    // The first reset after start-up keeps the memo, later ones empty it.
    form().ResetDisplay();
    EXPECT_FALSE(memo->toPlainText().isEmpty());
    form().ResetDisplay();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, ConnectDialogFollowsTheFormAndItsCancelReachesIt) {
    MainWindow& w = start();
    w.show();
    // The connect dialog is a non-modal, stay-on-top window that follows the form's Visible flag,
    // and its Cancel clears that flag.
    form().ConnectDialog.Visible = true;
    window->toolkit().stateChanged();
    auto* connect = w.findChild<QDialog*>("ConnectDialog");
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->isVisible());
    EXPECT_FALSE(connect->isModal());
    EXPECT_TRUE(connect->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(connect->windowTitle(), "Connect");
    EXPECT_EQ(connect->findChild<QLabel*>("Label2")->text(), "power switch to \"on\"-position");

    clickButton(*connect, "CancelButton");
    EXPECT_FALSE(form().ConnectDialog.Visible);
    EXPECT_FALSE(connect->isVisible());
}

TEST_F(MainWindowTest, LinkTimersKeepTimeWhileTheWindowIsIdleOnly) {
    start();
    auto* idle = find<QTimer>("idleDispatch");
    ASSERT_TRUE(idle->isActive());
    // Three 55 ms intervals of fake clock time give three ticks when the idle timer fires.
    clock.advance(std::chrono::milliseconds(3 * 55));
    QMetaObject::invokeMethod(idle, "timeout");  // as if the interval had passed
    EXPECT_EQ(form().link.TickCount, 3u);

    // During a run the run itself dispatches the loop.
    form().RunFlag = true;
    clock.advance(std::chrono::milliseconds(55));
    QMetaObject::invokeMethod(idle, "timeout");
    // While RunFlag is set, the idle timer adds no ticks, even after another 55 ms has passed.
    EXPECT_EQ(form().link.TickCount, 3u);
    form().RunFlag = false;
}

}  // namespace
}  // namespace tarrock::testing
