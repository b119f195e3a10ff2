// The dialogs built from the toolkit-free forms: shown by the form's handlers,
// edited as an operator would, and copied back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTest>

#include "tests/qt/qt_fixture.h"

namespace tarrock::testing {
namespace {

using DialogTest = QtWindowTest;

// onNextModal installs a handler that runs inside the next modal dialog the form opens, so the
// edits happen while the form's handler is waiting on that dialog. The checks after
// ConfigReadOptionsClick then see what the dialog copied back into the options.
TEST_F(DialogTest, OptionDialogIsCentredAndItsEditsReachTheOptions) {
    MainWindow& w = start();
    w.show();
    bool shown = false;
    onNextModal([&](QWidget& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), "Config read options");
        // The two centres must agree within two pixels on each axis, which leaves room for
        // rounding.
        EXPECT_NEAR(dialog.frameGeometry().center().x(), w.frameGeometry().center().x(), 2);
        EXPECT_NEAR(dialog.frameGeometry().center().y(), w.frameGeometry().center().y(), 2);
        // No Cancel on option dialogs.
        EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
        // Typing -1 into the serial number box ends up as 4294967295 in the unsigned option, which
        // is -1 wrapped to 32 bits.
        child<QLineEdit>(dialog, "serialNumberBox")->setText("-1");
        // The click toggles the box; the check below expects the option to end up false.
        child<QCheckBox>(dialog, "cfgRdFFEliminationBox")->click();
        clickButton(dialog, "Button1");
    });
    form().ConfigReadOptionsClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(form().Options.ConfigReadSerialNumber, 4294967295u);
    EXPECT_FALSE(form().Options.ConfigReadFFElimination);
}

TEST_F(DialogTest, CloseBoxOfAnOptionDialogKeepsTheChoice) {
    start();
    // Mode 7 shows as the Always button being checked. The Downgrade choice must still be read
    // back, as mode 2, when the dialog is closed by its close box rather than by Button1.
    form().Options.FirmwareUpdateMode = 7;
    onNextModal([&](QWidget& dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "ButtonAlways")->isChecked());
        child<QRadioButton>(dialog, "ButtonDowngrade")->click();
        dialog.close();
    });
    form().FirmwareUpdateOptionsClick();
    EXPECT_EQ(form().Options.FirmwareUpdateMode, 2);
}

TEST_F(DialogTest, ProductionLockGreysTheFirmwareOptionsAtLevelZeroOnly) {
    writeCatalogue();
    start();
    // With production mode on, the four verification boxes and the type-change box are greyed at
    // expert level 0 only, while their checked states stay the same at both levels.
    form().SetProductionMode(true);
    for (int level : {0, 1}) {
        form().SetExpertLevel(level);
        // Set again on every pass so that the TypeChangeBox check sees the option true no matter
        // what the previous pass left behind.
        form().Options.AllowTypeChange = true;
        onNextModal([&](QWidget& dialog) {
            for (const char* box : {"AddCsumBox", "BlockVerfBox", "ByteVerfBox", "codeWrFFEliminationBox"})
                EXPECT_EQ(child<QCheckBox>(dialog, box)->isEnabled(), level == 1) << box << " at level " << level;
            EXPECT_TRUE(child<QCheckBox>(dialog, "AddCsumBox")->isChecked());
            EXPECT_FALSE(child<QCheckBox>(dialog, "ByteVerfBox")->isChecked());
            EXPECT_EQ(child<QCheckBox>(dialog, "TypeChangeBox")->isEnabled(), level == 1);
            EXPECT_TRUE(child<QCheckBox>(dialog, "TypeChangeBox")->isChecked());
            EXPECT_TRUE(child<QRadioButton>(dialog, "ButtonUpgrade")->isChecked());
            clickButton(dialog, "Button1");
        });
        form().FirmwareUpdateOptionsClick();
    }
}

TEST_F(DialogTest, WrongExpertPasswordShowsTheBoxWithItsCaption) {
    start();
    // At expert level 2, ExpertModeClick asks for the password. A wrong one shows a message box,
    // drops the level to 0 and disables the create actions.
    form().SetExpertLevel(2);
    std::string boxText, boxCaption;
    onNextModal([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Expert mode password");
        auto* text = child<QLineEdit>(dialog, "TextBox");
        EXPECT_EQ(text->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(text->styleSheet().contains("lineedit-password-character: 42"));
        QTest::keyClicks(text, "tamber");
        // Registered inside the first handler, so it catches the message box that OK opens while
        // the password dialog is still in its modal loop.
        onNextModal([&](QWidget& box) {
            boxText = static_cast<QMessageBox&>(box).text().toStdString();
            boxCaption = box.windowTitle().toStdString();
            clickButton(box, "OK");
        });
        clickButton(dialog, "OKButton");
    });
    form().ExpertModeClick();
    EXPECT_EQ(boxText, "Incorrect password");
    EXPECT_EQ(boxCaption, "Expert mode");
    EXPECT_EQ(form().Options.ExpertLevel, 0);
    EXPECT_FALSE(window->findChild<QAction*>("CreateSFD")->isEnabled());
}

TEST_F(DialogTest, CancelInTheTextDialogChangesNothing) {
    start();
    // Cancel runs first, so its pass checks the empty starting password before OK stores "secret".
    for (const char* button : {"CancelButton", "OKButton"}) {
        onNextModal([&](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Logon password");
            EXPECT_EQ(child<QLabel>(dialog, "Label")->text(), "Enter target logon password:");
            QTest::keyClicks(child<QLineEdit>(dialog, "TextBox"), "secret");
            clickButton(dialog, button);
        });
        form().SetLogonPWClick();
        EXPECT_EQ(form().Options.LogonPassword, std::string(button) == "OKButton" ? "secret" : "") << button;
    }
}

TEST_F(DialogTest, DebugLevelChosenFromTheList) {
    start();
    onNextModal([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Debug level");
        auto* list = child<QComboBox>(dialog, "ComboBox");
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->count(), 3);  // 3 and 4 need expert level 2
        // Index 2 is level 2, and the status bar then shows the port followed by that level.
        list->setCurrentIndex(2);
        clickButton(dialog, "OKButton");
    });
    form().DebugLevelClick();
    EXPECT_EQ(form().Options.DebugLevel, 2);
    EXPECT_EQ(window->findChild<QLabel*>("SystemResult")->text().toStdString(), "COM1 Debug level: 2 ");
}

TEST_F(DialogTest, CommunicationDialogTakesTypedPortsAndShowsTheirDevices) {
    // The project maps COM3 to /dev/ttyUSB0, while ports without an entry show their default
    // device, as COM2 does with /dev/ttyS1 below.
    spit(dir / "tarrock default.prj", "[Ports]\nCOM3=/dev/ttyUSB0\n");
    start();
    form().Options.DebugLevel = 1;  // shows the "Selected comport:" line
    struct Case {
        const char* typed;
        int port;
    };
    // The number after COM is read without regard to case, and text with no number falls back to
    // port 1.
    for (const Case c : {Case{"com5", 5}, Case{"COMX", 1}}) {
        onNextModal([&](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Communication setup");
            auto* ports = child<QComboBox>(dialog, "ComPortBox");
            EXPECT_TRUE(ports->isEditable());
            ASSERT_EQ(ports->count(), 8);
            // The open list names the device behind each port; the item stays "COMn".
            const QAbstractItemDelegate* delegate = ports->itemDelegate();
            // The device names come from the list's item delegate, which must be a
            // QStyledItemDelegate; only the displayed text gains the device, not the item itself.
            const auto* styled = dynamic_cast<const QStyledItemDelegate*>(delegate);
            ASSERT_NE(styled, nullptr);
            EXPECT_EQ(styled->displayText(QStringLiteral("COM3"), QLocale()), "COM3    /dev/ttyUSB0");
            EXPECT_EQ(styled->displayText(QStringLiteral("COM2"), QLocale()), "COM2    /dev/ttyS1");
            EXPECT_FALSE(child<QCheckBox>(dialog, "encryptBox")->isEnabled());
            ports->setEditText(QString::fromLatin1(c.typed));
            clickButton(dialog, "Button1");
        });
        form().CommunicationClick();
        EXPECT_EQ(form().Options.ComPortNumber, c.port) << c.typed;
    }
    // Only the presence of this line is checked, and it shows up only because DebugLevel was set
    // to 1 above.
    EXPECT_TRUE(window->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("Selected comport:0"));
}

}  // namespace
}  // namespace tarrock::testing

namespace tarrock::testing {
namespace {

// name labels each instantiated test, and open is the TForm1 handler that shows the dialog under
// test.
struct EnterCase {
    const char* name;
    void (TForm1::*open)();
};

class EnterInDialogs : public QtWindowTest, public ::testing::WithParamInterface<EnterCase> {};

// Enter on whatever has the focus when the dialog opens presses its default button.
TEST_P(EnterInDialogs, EnterPressesTheDefaultButton) {
    start();
    bool accepted = false;
    onNextModal([&](QWidget& dialog) {
        QWidget* focus = QApplication::focusWidget();
        // Falls back to the dialog itself when nothing inside it has the focus, so the key still
        // reaches it.
        QTest::keyClick(focus && dialog.isAncestorOf(focus) ? focus : &dialog, Qt::Key_Return);
        // The result is read inside the handler, before the form's handler resumes. A dialog that
        // Enter did not close is rejected, so the form's modal wait returns instead of hanging the
        // test.
        accepted = static_cast<QDialog&>(dialog).result() == QDialog::Accepted;
        if (dialog.isVisible()) static_cast<QDialog&>(dialog).reject();
    });
    (form().*GetParam().open)();
    EXPECT_TRUE(accepted);
}

// Covers the option, input and communication dialogs reached from the Setup handlers, and the
// naming function makes each case's name the dialog's name.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, EnterInDialogs,
    ::testing::Values(EnterCase{"DebugLevel", &TForm1::DebugLevelClick},
                      EnterCase{"LogonPassword", &TForm1::SetLogonPWClick},
                      EnterCase{"FirmwareUpdateOptions", &TForm1::FirmwareUpdateOptionsClick},
                      EnterCase{"VXUpdateOptions", &TForm1::VXUpdateOptionsClick},
                      EnterCase{"ConfigReadOptions", &TForm1::ConfigReadOptionsClick},
                      EnterCase{"ConfigWriteOptions", &TForm1::ConfigWriteOptionsClick},
                      EnterCase{"ConfigTargetOptions", &TForm1::ConfigTargetClick},
                      EnterCase{"Communication", &TForm1::CommunicationClick}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarrock::testing
