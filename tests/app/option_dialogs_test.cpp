// The option dialogs: enable rules, copying in and out, radio buttons.
#include "app_fixture.h"

using namespace tarrock;
using tarrock::testing::spit;

// Fixture for the option dialog tests. startInProduction writes a one-product product.ini into the
// fixture directory before start(), so that switching production mode on finds a catalogue. The
// expert level is applied afterwards, on top of what production mode set.
class OptionDialogs : public tarrock::testing::AppTest {
protected:
    TForm1& startInProduction(int expertLevel) {
        spit(dir / "product.ini",
             "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=1\nDesc=d\n");
        TForm1& f = start();
        f.SetProductionMode(true);
        f.SetExpertLevel(expertLevel);
        return f;
    }
};

// Which controls each dialog enables, per expert level and production mode.
struct LockCase {
    int expert;
    bool production;
    bool productionLocked;  // production lock in force
    // Expected enable state of the controls reserved for level 2. In every case below it is true
    // exactly when expert is 2.
    bool level2;
};

class EnableRules : public OptionDialogs, public ::testing::WithParamInterface<LockCase> {};

// Opens all six dialogs with nothing scripted, then checks three groups of controls: those that
// follow the production lock, those that follow the expert level, and those that are always
// enabled. Each click adds one entry to toolkit.dialogsShown, so six are expected.
TEST_P(EnableRules, FollowExpertLevelAndProductionMode) {
    const LockCase c = GetParam();
    TForm1& f = c.production ? startInProduction(c.expert) : start();
    // startInProduction sets the level itself, so only the plain start needs it here.
    if (!c.production) f.SetExpertLevel(c.expert);
    f.FirmwareUpdateOptionsClick();
    f.VXUpdateOptionsClick();
    f.ConfigReadOptionsClick();
    f.ConfigWriteOptionsClick();
    f.ConfigTargetClick();
    f.CommunicationClick();
    // Among the six cases, only level 0 in production mode locks.
    const bool open = !c.productionLocked;
    auto& fw = f.FirmwareUpdateOptionsForm;
    EXPECT_EQ(fw.AddCsumBox.Enabled, open);
    EXPECT_EQ(fw.BlockVerfBox.Enabled, open);
    EXPECT_EQ(fw.ByteVerfBox.Enabled, open);
    EXPECT_EQ(fw.codeWrFFEliminationBox.Enabled, open);
    // The type change box ignores the lock and follows the expert level alone, so level 1 in
    // production mode still enables it.
    EXPECT_EQ(fw.TypeChangeBox.Enabled, c.expert >= 1);
    EXPECT_EQ(f.VXUpdateOptionsForm.ByteVerfBox.Enabled, open);
    EXPECT_TRUE(f.VXUpdateOptionsForm.KeepBlocksBox.Enabled);
    EXPECT_EQ(f.ConfigReadOptionsForm.addSerialNumber.Enabled, open);
    EXPECT_EQ(f.ConfigReadOptionsForm.serialNumberBox.Enabled, open);
    // MenuColour is set exactly when the lock is in force, the reverse of Enabled.
    EXPECT_EQ(f.ConfigReadOptionsForm.serialNumberBox.MenuColour, !open);
    EXPECT_TRUE(f.ConfigReadOptionsForm.cfgRdFFEliminationBox.Enabled);
    EXPECT_EQ(f.ConfigWriteOptionsForm.OverwriteMfgBox.Enabled, c.level2);
    EXPECT_EQ(f.ConfigWriteOptionsForm.ByteVerfBox.Enabled, open);
    EXPECT_TRUE(f.ConfigWriteOptionsForm.CfgWrMultiFileBox.Enabled);
    EXPECT_TRUE(f.ConfigTargetOptionsForm.ConfigTargetCfgEEPROMBox.Enabled);
    EXPECT_EQ(f.ConfigTargetOptionsForm.ConfigTargetEntireEEPROMBox.Enabled, c.level2);
    EXPECT_EQ(f.ConfigTargetOptionsForm.ConfigTargetFlashBox.Enabled, c.level2);
    EXPECT_EQ(f.ConfigTargetOptionsForm.cfgUseBinaryBox.Enabled, c.level2);
    EXPECT_EQ(f.CommunicationDialogForm.encryptBox.Enabled, c.level2);
    EXPECT_TRUE(f.CommunicationDialogForm.comSpeedBox.Enabled);
    EXPECT_EQ(toolkit.dialogsShown.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnableRules,
                         ::testing::Values(LockCase{0, false, false, false}, LockCase{1, false, false, false},
                                           LockCase{2, false, false, true}, LockCase{0, true, true, false},
                                           LockCase{1, true, false, false}, LockCase{2, true, false, true}));

// In production at level 0, the firmware dialog shows the values production mode forced, checked
// or cleared as set, but disabled.
TEST_F(OptionDialogs, ProductionValuesShowGreyedAtLevelZero) {
    TForm1& f = startInProduction(0);
    f.Options.AllowTypeChange = true;  // SetExpertLevel(0) cleared it; production sets it on
    f.FirmwareUpdateOptionsClick();
    auto& fw = f.FirmwareUpdateOptionsForm;
    EXPECT_TRUE(fw.AddCsumBox.Checked);
    EXPECT_TRUE(fw.codeWrFFEliminationBox.Checked);
    EXPECT_FALSE(fw.BlockVerfBox.Checked || fw.ByteVerfBox.Checked);
    EXPECT_TRUE(fw.TypeChangeBox.Checked);
    EXPECT_FALSE(fw.TypeChangeBox.Enabled);
    // Upgrade is the radio for FirmwareUpdateMode 1, the mode production sets.
    EXPECT_TRUE(fw.ButtonUpgrade.Checked);
    // The read-back follows the production lock, and production mode keeps the project's choice.
    EXPECT_TRUE(fw.ReadBackOnErrors.Checked);
    EXPECT_FALSE(fw.ReadBackNever.Enabled || fw.ReadBackOnErrors.Enabled || fw.ReadBackAlways.Enabled);
}

// Mode 7 matches no radio, so the dialog falls back to Always, the radio for 0. Even though the
// script closes with ModalResult::None, the stored mode ends up as 0.
TEST_F(OptionDialogs, UpdateModeOutOfRangeShowsAlwaysAndStoresZero) {
    TForm1& f = start();
    f.Options.FirmwareUpdateMode = 7;
    // A script runs when the next dialog opens. It casts the dialog to its concrete form type to
    // reach its controls.
    toolkit.scriptDialog([](DialogForm& d) {
        auto& fw = static_cast<TFirmwareUpdateOptionsForm&>(d);
        EXPECT_TRUE(fw.ButtonAlways.Checked);
        EXPECT_FALSE(fw.ButtonUpgrade.Checked || fw.ButtonDowngrade.Checked);
        return ModalResult::None;
    });
    f.FirmwareUpdateOptionsClick();
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 0);
}

// Three scripts are queued before the three clicks. They are consumed one per dialog, in the order
// the dialogs open.
TEST_F(OptionDialogs, EditsAreCopiedBack) {
    TForm1& f = start();
    toolkit.scriptDialog([](DialogForm& d) {
        d.selectRadio("ButtonDowngrade");
        d.selectRadio("ReadBackAlways");
        static_cast<TFirmwareUpdateOptionsForm&>(d).ByteVerfBox.Checked = true;
        return ModalResult::OK;
    });
    toolkit.scriptDialog([](DialogForm& d) {
        auto& vx = static_cast<TVXUpdateOptionsForm&>(d);
        d.selectRadio("ButtonUpgrade");
        vx.KeepUserDataBox.Checked = false;
        return ModalResult::OK;
    });
    toolkit.scriptDialog([](DialogForm& d) {
        static_cast<TConfigWriteOptionsForm&>(d).CfgWrMultiFileBox.Checked = false;
        return ModalResult::OK;
    });
    f.FirmwareUpdateOptionsClick();
    f.VXUpdateOptionsClick();
    f.ConfigWriteOptionsClick();
    // Downgrade maps to update mode 2, and ReadBackAlways maps to read-back 2.
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 2);
    EXPECT_EQ(f.Options.FirmwareReadBack, 2);
    EXPECT_TRUE(f.Options.FirmwareByteVerify);
    EXPECT_EQ(f.Options.VXUpdateMode, 1);
    EXPECT_FALSE(f.Options.KeepExistingUserData);
    EXPECT_FALSE(f.Options.UseMultiFileForConfig);
    // Showing the dialog also sets its caption and centres it over the main window.
    EXPECT_EQ(f.FirmwareUpdateOptionsForm.Caption, "Firmware update options");
    EXPECT_TRUE(f.FirmwareUpdateOptionsForm.CentreOverMainWindow);
}

struct SerialCase {
    const char* typed;
    std::uint32_t stored;
};

class SerialNumberBox : public OptionDialogs, public ::testing::WithParamInterface<SerialCase> {};

// The stored maximum 32-bit value must first appear in decimal. The typed text is then parsed when
// the dialog closes with OK.
TEST_P(SerialNumberBox, ParsesLeadingNumberAsThirtyTwoBits) {
    TForm1& f = start();
    f.Options.ConfigReadSerialNumber = 4294967295u;
    toolkit.scriptDialog([](DialogForm& d) {
        auto& r = static_cast<TConfigReadOptionsForm&>(d);
        EXPECT_EQ(r.serialNumberBox.Text, "4294967295");
        r.serialNumberBox.Text = GetParam().typed;
        return ModalResult::OK;
    });
    f.ConfigReadOptionsClick();
    EXPECT_EQ(f.Options.ConfigReadSerialNumber, GetParam().stored);
}

// Traced outcomes: -1 wraps to 4294967295, and text with no digits gives 0. Leading spaces and
// trailing junk are skipped, so "  42x" gives 42. A plus sign is accepted. 4294967296, one past
// the 32-bit maximum, gives 0 rather than wrapping.
INSTANTIATE_TEST_SUITE_P(Cases, SerialNumberBox,
                         ::testing::Values(SerialCase{"-1", 4294967295u}, SerialCase{"abc", 0},
                                           SerialCase{"  42x", 42}, SerialCase{"+7", 7},
                                           SerialCase{"4294967296", 0}));

// Each change of the binary format, on and off, empties both config file paths, in Options and in
// the main form's file boxes.
TEST_F(OptionDialogs, ChangingBinaryFormatClearsConfigFilesEachTime) {
    TForm1& f = start();
    // Level 2 is needed because cfgUseBinaryBox is enabled only at that level.
    f.SetExpertLevel(2);
    for (bool binary : {true, false}) {
        // Both the option and the box are filled so that clearing either one can be seen.
        f.Options.ConfigReadFile = f.CfgRdFileBox.Text = "/r.cfg";
        f.Options.ConfigWriteFile = f.CfgWrFileBox.Text = "/w.cfg";
        toolkit.scriptDialog([binary](DialogForm& d) {
            static_cast<TConfigTargetOptionsForm&>(d).cfgUseBinaryBox.Checked = binary;
            return ModalResult::OK;
        });
        f.ConfigTargetClick();
        EXPECT_EQ(f.Options.ConfigBinaryFormat, binary);
        EXPECT_EQ(f.Options.ConfigReadFile, "");
        EXPECT_EQ(f.Options.ConfigWriteFile, "");
        EXPECT_EQ(f.CfgRdFileBox.Text, "");
        EXPECT_EQ(f.CfgWrFileBox.Text, "");
    }
    f.Options.ConfigReadFile = "/r.cfg";
    f.ConfigTargetClick();  // unchanged format keeps the files
    EXPECT_EQ(f.Options.ConfigReadFile, "/r.cfg");
}

// ConfigTarget 9 matches no radio and shows as Flash. Picking EntireEEPROM unchecks Flash, as they
// form one radio group, and stores 1.
TEST_F(OptionDialogs, ConfigTargetRadioMapping) {
    TForm1& f = start();
    f.Options.ConfigTarget = 9;
    toolkit.scriptDialog([](DialogForm& d) {
        auto& t = static_cast<TConfigTargetOptionsForm&>(d);
        EXPECT_TRUE(t.ConfigTargetFlashBox.Checked);
        d.selectRadio("ConfigTargetEntireEEPROMBox");
        EXPECT_FALSE(t.ConfigTargetFlashBox.Checked);
        return ModalResult::OK;
    });
    f.ConfigTargetClick();
    EXPECT_EQ(f.Options.ConfigTarget, 1);
}
