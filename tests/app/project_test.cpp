// Loading and saving project files, and the default project at start-up and exit.
#include "app_fixture.h"

using namespace tarrock;
using tarrock::testing::slurp;
using tarrock::testing::spit;

// Adds no members of its own. Each test writes any project file it needs before calling start(),
// because the window reads the project during start-up.
class ProjectTest : public tarrock::testing::AppTest {};

// Shows what a start with no project file gives. The file fields hold the folder itself while
// their boxes stay empty, the four session boxes are unchecked, and all three FF eliminations are
// on.
TEST_F(ProjectTest, StartsWithDefaultsWithoutProjectFile) {
    TForm1& f = start();
    EXPECT_EQ(f.Caption, "Kelm Tarrock Utility  Ver 3.2.18  ");
    EXPECT_EQ(f.ClientHeight, 390);
    EXPECT_FALSE(f.ProductionGroup.Visible);
    // The port shows as its name followed by one blank.
    EXPECT_EQ(f.SystemResult, "COM1 ");
    EXPECT_EQ(f.Options.ComPortNumber, 1);
    // With no key, the firmware file is the folder path itself, yet the box shows nothing; the
    // test for empty versus missing keys relies on the same rule.
    EXPECT_EQ(f.Options.FirmwareFile, dir.string());
    EXPECT_EQ(f.HexFileBox.Text, "");
    EXPECT_EQ(f.CfgRdFileBox.Text, "");
    EXPECT_FALSE(f.Options.ReadConfigBox || f.Options.WriteConfigBox || f.Options.WriteFirmwareBox ||
                 f.Options.repeatBox);
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 0);
    EXPECT_EQ(f.Options.VXUpdateMode, 0);
    EXPECT_TRUE(f.Options.AddChecksum);
    EXPECT_TRUE(f.Options.FirmwareFFElimination && f.Options.ConfigReadFFElimination &&
                f.Options.ConfigWriteFFElimination);
    EXPECT_EQ(f.Options.FirmwareReadBack, 1);  // a project without the key reads back when the line had errors
    EXPECT_FALSE(f.CreateSFD.Enabled || f.CreateSFB.Enabled || f.CreateLegacySFL.Enabled);
    EXPECT_FALSE(f.RunFlag);
}

// One Comport value as it is written in the project, paired with the port number it must load as.
struct PortCase {
    const char* text;
    int port;
};

class ComportKey : public ProjectTest, public ::testing::WithParamInterface<PortCase> {};

// The project holds nothing but this Comport line, so any other setting stays at its default and
// only the port number is checked.
TEST_P(ComportKey, LoadsClampedToOneToEight) {
    spit(defaultProject(), std::string("[Settings]\nComport=") + GetParam().text + "\n");
    EXPECT_EQ(start().Options.ComPortNumber, GetParam().port);
}

// The prefix is matched without regard to case, so com3 and COM3 both give 3. com12 loads as 8,
// while COM0, COMX and the too-short CO load as 1. COM258 gives 2 and COM-1 gives 8, so these
// out-of-range numbers are not brought into range the way com12 is.
INSTANTIATE_TEST_SUITE_P(Cases, ComportKey,
                         ::testing::Values(PortCase{"com12", 8}, PortCase{"COM0", 1}, PortCase{"COMX", 1},
                                           PortCase{"COM3", 3}, PortCase{"com3", 3}, PortCase{"CO", 1},
                                           PortCase{"COM258", 2}, PortCase{"COM-1", 8}));

// A key that is present with an empty value loads as an empty string. A missing key falls back to
// the folder.
TEST_F(ProjectTest, FileKeyPresentButEmptyDiffersFromMissing) {
    spit(defaultProject(), "[Files]\nFirmwareFile=\nConfigWriteFile=/x/w.cfg\n");
    TForm1& f = start();
    EXPECT_EQ(f.Options.FirmwareFile, "");
    EXPECT_EQ(f.HexFileBox.Text, "");
    EXPECT_EQ(f.Options.ConfigWriteFile, "/x/w.cfg");
    EXPECT_EQ(f.CfgWrFileBox.Text, "/x/w.cfg");
    EXPECT_EQ(f.Options.ConfigReadFile, dir.string());  // missing: the folder itself, box empty
    EXPECT_EQ(f.CfgRdFileBox.Text, "");
}

// The name is 305 characters: a slash, 300 letters and ".hex". It is dropped whole, so the default
// folder stays, rather than a shortened name being kept.
TEST_F(ProjectTest, OverlongFileNameIsIgnoredNotCut) {
    const std::string longName = "/" + std::string(300, 'a') + ".hex";
    spit(defaultProject(), "[Files]\nFirmwareFile=" + longName + "\n");
    TForm1& f = start();
    EXPECT_EQ(f.Options.FirmwareFile, dir.string());
    EXPECT_EQ(f.HexFileBox.Text, "");
}

// Each value has an odd form, to show how the loader reads it. Update mode=258 is cleared by the
// production-mode reset described in the comment below. Serial number=12.9 keeps only its whole
// part, 12. The hex form 0x2 reads as 2. VX Station no=260 loads as 4, and a negative VX serial
// number is kept as it is.
TEST_F(ProjectTest, ValuesLoadIntoTheirFields) {
    spit(defaultProject(),
         "[Session control]\nRepeat=1\nRead Config=2\n[Session options]\nAdd checksum=0\nUpdate mode=258\n"
         "[Config Read Options]\nSerial number=12.9\nAdd serial number=yes\n[VX Update Options]\nUpdate mode=0x2\n"
         "Keep existing blocks=0\n[Production mode]\nVX Serial no=-5\nVX Station no=260\n");
    TForm1& f = start();
    // Production mode is off, so switching it off unchecks the four boxes and resets the mode.
    EXPECT_FALSE(f.Options.repeatBox);
    EXPECT_FALSE(f.Options.ReadConfigBox);
    EXPECT_EQ(f.Options.FirmwareUpdateMode, 0);
    EXPECT_FALSE(f.Options.AddChecksum);
    EXPECT_EQ(f.Options.ConfigReadSerialNumber, 12u);
    EXPECT_FALSE(f.Options.AddSerialNumberToFileName);  // non-numeric: the default
    EXPECT_EQ(f.Options.VXUpdateMode, 2);
    EXPECT_FALSE(f.Options.KeepExistingBlocks);
    EXPECT_EQ(f.Options.VXSerialNumber, -5);
    EXPECT_EQ(f.Options.VXStationNumber, 4);
}

// Enabled=0 takes the same path as a missing Enabled key: production mode is switched off, so
// Write Firmware=1 is unchecked.
TEST_F(ProjectTest, EnabledZeroLeavesUpdateFirmwareUnchecked) {
    spit(defaultProject(), "[Session control]\nWrite Firmware=1\n[Production mode]\nEnabled=0\n");
    EXPECT_FALSE(start().Options.WriteFirmwareBox);
}

// Uses the largest 32-bit serial number and a path containing a blank, to show that both are
// written raw and read back unchanged.
TEST_F(ProjectTest, SavesEveryKeyAndLoadsItBack) {
    TForm1& f = start();
    f.Options.ComPortNumber = 5;
    f.Options.ConfigReadSerialNumber = 4294967295u;
    f.Options.FirmwareFile = "/fw/a b.hex";
    f.Options.ReadConfigBox = true;
    f.Options.AddChecksum = false;
    f.Options.VXUpdateMode = 2;
    f.Options.VXSerialNumber = -7;
    f.Options.VXStationNumber = 3;
    f.Options.FirmwareReadBack = 2;
    ASSERT_TRUE(f.SaveProject(dir / "p.prj"));
    // The expected text fixes the order of the sections and of the keys within them. The file
    // paths appear without quotes, the two config paths hold the folder itself, and production
    // mode writes Enabled=0 even though it is off.
    EXPECT_EQ(slurp(dir / "p.prj"),
              "[Settings]\nComport=COM5\n[Production mode]\nEnabled=0\nVX Station no=3\nVX Serial no=-7\n"
              "[Debug]\nLogToFile=0\n[Files]\nConfigReadFile=" + dir.string() + "\nConfigWriteFile=" + dir.string() +
              "\nFirmwareFile=/fw/a b.hex\n[Session control]\nRepeat=0\nRead Config=1\nWrite Config=0\n"
              "Write Firmware=0\n[Session options]\nAdd checksum=0\nUse FF elimination=1\nUpdate mode=0\n"
              "Read back written flash=2\n[Config Read Options]\nUse FF elimination=1\nAdd serial number=0\nSerial number=4294967295\n"
              "[Config Write Options]\nUse FF elimination=1\n[VX Update Options]\nUpdate mode=2\n"
              "Keep existing blocks=1\nKeep existing user data=1\nWrite local settings=1\n");
    // Both values are changed before loading, so the checks after LoadProject can only pass if the
    // file was actually read.
    f.Options.ConfigReadSerialNumber = 0;
    f.Options.FirmwareReadBack = 1;
    f.LoadProject(dir / "p.prj");
    EXPECT_EQ(f.Options.FirmwareReadBack, 2);
    EXPECT_EQ(f.Options.ConfigReadSerialNumber, 4294967295u);
    EXPECT_EQ(f.Options.ComPortNumber, 5);
    EXPECT_EQ(f.Options.FirmwareFile, "/fw/a b.hex");
    EXPECT_EQ(f.HexFileBox.Text, "/fw/a b.hex");
}

// With production mode on, a save changes only Comport, Enabled, VX Station no and VX Serial no.
// The comment line, the CRLF line ends and the old FirmwareFile stay exactly as they were.
TEST_F(ProjectTest, SavingInProductionModeTouchesOnlyFourKeys) {
    // A minimal product catalogue. Without it, production mode does not switch on, as the test for
    // a project that could not switch on shows.
    spit(dir / "product.ini", "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=1\nDesc=d\n");
    const std::string before =
        "; operator's settings\r\n[Settings]\r\nComport=COM2\r\n[Files]\r\nFirmwareFile=/old.hex\r\n"
        "[Production mode]\r\nEnabled=0\r\n[Session control]\r\nRepeat=0\r\n";
    // The file is not the default project, so start() does not read it. The port stays 1 and is
    // written back as COM1 over COM2.
    spit(dir / "p.prj", before);
    TForm1& f = start();
    f.SetProductionMode(true);
    ASSERT_TRUE(f.Options.ProductionMode);
    f.Options.FirmwareFile = "/new.hex";
    f.Options.VXSerialNumber = 12;
    ASSERT_TRUE(f.SaveProject(dir / "p.prj"));
    // The two VX keys are added directly after Enabled inside their own section, and they use the
    // file's CRLF line ends.
    EXPECT_EQ(slurp(dir / "p.prj"),
              "; operator's settings\r\n[Settings]\r\nComport=COM1\r\n[Files]\r\nFirmwareFile=/old.hex\r\n"
              "[Production mode]\r\nEnabled=1\r\nVX Station no=0\r\nVX Serial no=12\r\n[Session control]\r\nRepeat=0\r\n");
}

// On exit the window saves to the default project. Starting again switches production mode back
// on, with its group shown and the window 480 high instead of 390.
TEST_F(ProjectTest, ExitSavesDefaultProjectAndRestartRestoresProductionMode) {
    spit(dir / "product.ini", "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=1\nDesc=d\n");
    TForm1& f = start();
    f.SetProductionMode(true);
    f.formExit();
    EXPECT_FALSE(f.ProductionLogFile.isOpen());
    // Destroys the window, so the next start() builds a fresh one from what was saved.
    form.reset();
    TForm1& again = start();
    EXPECT_TRUE(again.Options.ProductionMode);
    EXPECT_TRUE(again.ProductionGroup.Visible);
    EXPECT_EQ(again.ClientHeight, 480);
}

// A save into a folder that does not exist returns false. It raises exactly one message box, and
// the same text also goes to the memo.
TEST_F(ProjectTest, UnwritableSaveReachesTheOperator) {
    TForm1& f = start();
    EXPECT_FALSE(f.SaveProject(dir / "no-such-folder" / "p.prj"));
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, "Error: Could not write project file: " + (dir / "no-such-folder" / "p.prj").string());
    EXPECT_TRUE(memoHas(toolkit.messages[0].Text));
}

// A leading blank and a line break are values the project file cannot hold. The save skips those
// keys and reports false, but it still writes every other key.
TEST_F(ProjectTest, AValueThatCannotBeStoredIsSkippedAndTheCountersAreSaved) {
    spit(dir / "p.prj", "[Files]\nFirmwareFile=/fw/old.hex\n[Production mode]\nVX Serial no=5\n");
    TForm1& f = start();
    f.Options.FirmwareFile = " /fw/app.hex";  // would read back without its blank
    // The line break would split the key's line in two.
    f.Options.ConfigWriteFile = "/a\nb.cfg";
    f.Options.VXSerialNumber = 6;
    f.Options.ConfigReadSerialNumber = 77;
    EXPECT_FALSE(f.SaveProject(dir / "p.prj"));
    const std::string saved = slurp(dir / "p.prj");
    // FirmwareFile keeps the value the file already had rather than being removed.
    EXPECT_NE(saved.find("FirmwareFile=/fw/old.hex\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("ConfigWriteFile"), std::string::npos) << saved;
    EXPECT_NE(saved.find("VX Serial no=6\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Serial number=77\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Write local settings=1\n"), std::string::npos) << "the keys after the bad ones too";
    // The message box lists the failed keys in save order, ConfigWriteFile before FirmwareFile,
    // joined by a line break. The memo gets each failure as its own line.
    const std::string problem = "Error: Could not save Files/FirmwareFile in project file: " + (dir / "p.prj").string();
    EXPECT_TRUE(memoHas(problem));
    ASSERT_EQ(toolkit.messages.size(), 1u) << "one message box for the whole save";
    EXPECT_EQ(toolkit.messages[0].Text, "Error: Could not save Files/ConfigWriteFile in project file: " +
                                            (dir / "p.prj").string() + "\n" + problem);
}

// The project asks for production mode, but there is no catalogue, so the mode stays off. The exit
// save still keeps Enabled=1 and writes only the production keys and Comport. Missing keys are
// appended after the existing ones, and a missing [Settings] section goes at the end.
TEST_F(ProjectTest, ProductionModeThatCouldNotSwitchOnStaysOnInTheProject) {
    const std::string before =
        "[Production mode]\nEnabled=1\nVX Serial no=41\n[Files]\nFirmwareFile=/fw/ordinary.hex\n"
        "[Session control]\nWrite Firmware=1\n";
    spit(defaultProject(), before);
    TForm1& f = start();  // no product.ini
    ASSERT_FALSE(f.Options.ProductionMode);
    f.Options.VXSerialNumber = 42;
    f.formExit();
    EXPECT_EQ(slurp(defaultProject()),
              "[Production mode]\nEnabled=1\nVX Serial no=42\nVX Station no=0\n[Files]\nFirmwareFile=/fw/ordinary.hex\n"
              "[Session control]\nWrite Firmware=1\n[Settings]\nComport=COM1\n");

    form.reset();
    // Once the catalogue exists, the same unchanged project switches production mode on.
    spit(dir / "product.ini", "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n[Product1]\nProdNo=1\nDesc=d\n");
    EXPECT_TRUE(start().Options.ProductionMode) << "back once the catalogue is";
}

// Switching the mode off explicitly after a failed switch-on replaces the kept Enabled=1 with
// Enabled=0 on exit.
TEST_F(ProjectTest, SwitchingProductionModeOffIsSavedEvenAfterItCouldNotSwitchOn) {
    spit(defaultProject(), "[Production mode]\nEnabled=1\n");
    TForm1& f = start();
    f.SetProductionMode(false);  // the operator, or a project with Enabled=0
    f.formExit();
    EXPECT_NE(slurp(defaultProject()).find("Enabled=0"), std::string::npos);
}

// Writes only the two serial numbers. A missing section is appended using the file's CRLF line
// ends. The blank before /odd.hex survives because nothing else is rewritten.
TEST_F(ProjectTest, StoringTheSerialNumbersChangesNothingElse) {
    const std::string before = "; station 3\r\n[Files]\r\nFirmwareFile= /odd.hex\r\n[Production mode]\r\nVX Serial no=8\r\n";
    spit(defaultProject(), before);
    TForm1& f = start();
    f.Options.VXSerialNumber = 9;
    f.Options.ConfigReadSerialNumber = 12;
    ASSERT_TRUE(f.StoreSerialNumbers());
    EXPECT_EQ(slurp(defaultProject()), "; station 3\r\n[Files]\r\nFirmwareFile= /odd.hex\r\n[Production mode]\r\n"
                                       "VX Serial no=9\r\n[Config Read Options]\r\nSerial number=12\r\n");
}

// Saving to a symlinked default project replaces the file the link points to, and the link itself
// stays a link.
TEST_F(ProjectTest, ASymlinkedProjectIsSavedThroughTheLink) {
    spit(dir / "shared" / "station.prj", "[Settings]\nComport=COM2\n");
    std::error_code noLinks;
    std::filesystem::create_symlink(dir / "shared" / "station.prj", defaultProject(), noLinks);
    // Skips where symlinks cannot be created.
    if (noLinks) GTEST_SKIP() << "no symlinks here: " << noLinks.message();
    TForm1& f = start();
    f.Options.ComPortNumber = 4;
    ASSERT_TRUE(f.SaveProject(defaultProject()));
    EXPECT_TRUE(std::filesystem::is_symlink(defaultProject()));
    // rfind(..., 0) == 0 checks that the shared file begins with the new Comport line.
    EXPECT_EQ(slurp(dir / "shared" / "station.prj").rfind("[Settings]\nComport=COM4\n", 0), 0u);
}

// A read-only project makes the save fail. Both the file's contents and its permissions stay as
// they were, and one message box reports it.
TEST_F(ProjectTest, AReadOnlyProjectIsNotReplaced) {
    const std::string before = "[Settings]\nComport=COM2\n";
    spit(dir / "p.prj", before);
    namespace fs = std::filesystem;
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(dir / "p.prj", writable, fs::perm_options::remove);
    const fs::perms readOnly = fs::status(dir / "p.prj").permissions();
    TForm1& f = start();
    EXPECT_FALSE(f.SaveProject(dir / "p.prj"));
    EXPECT_EQ(slurp(dir / "p.prj"), before);
    EXPECT_EQ(fs::status(dir / "p.prj").permissions(), readOnly);
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].Text, "Error: Could not write project file: " + (dir / "p.prj").string());
    fs::permissions(dir / "p.prj", fs::perms::owner_write, fs::perm_options::add);  // Windows removes no read-only file
}

TEST_F(ProjectTest, GarbageAndBinaryProjectLoadsWithDefaults) {
    // 5000 bytes of 0xFF, which is not text. The Comport value that follows has 100000 digits.
    std::string junk(5000, '\xff');
    junk += "\n[Settings]\nComport=" + std::string(100000, '9') + "\n\0\0\n[Files\nFirmwareFile=x\n";
    spit(defaultProject(), junk);
    TForm1& f = start();
    // Only the range is checked: whatever the digits load as, the port stays between 1 and 8.
    EXPECT_GE(f.Options.ComPortNumber, 1);
    EXPECT_LE(f.Options.ComPortNumber, 8);
    EXPECT_EQ(f.Options.FirmwareFile, dir.string());
}

// A project over the size limit is reported and not read, so the port keeps its default of 1
// instead of 3. Saving refuses to replace it.
TEST_F(ProjectTest, AHugeProjectIsReportedAndNeverReplaced) {
    spit(defaultProject(), "[Settings]\nComport=COM3\n");
    // 1 << 32 is 4294967296 bytes, far above the 16777216-byte limit named in the message.
    std::filesystem::resize_file(defaultProject(), std::uintmax_t{1} << 32);  // sparse
    TForm1& f = start();
    EXPECT_TRUE(memoHas("Error: File too large: " + defaultProject().string() + " (more than 16777216 bytes)"));
    EXPECT_EQ(f.Options.ComPortNumber, 1);
    EXPECT_FALSE(f.SaveProject(defaultProject()));
    EXPECT_EQ(std::filesystem::file_size(defaultProject()), std::uintmax_t{1} << 32);
}

// Each scriptFile call supplies the name the next file dialog returns. The third open has none
// scripted and so counts as cancelled. All three dialog requests must use the folder, the prj
// extension and the same filter.
TEST_F(ProjectTest, OpenAndSaveMenusUseProjectDialogs) {
    TForm1& f = start();
    f.Options.DebugLevel = 2;
    toolkit.scriptFile((dir / "s.prj").string());
    f.SavePrjMenuClick();
    EXPECT_TRUE(std::filesystem::exists(dir / "s.prj"));
    EXPECT_TRUE(memoHas("Saving settings to project file: " + (dir / "s.prj").string()));
    spit(dir / "s.prj", "[Settings]\nComport=COM6\n");
    toolkit.scriptFile((dir / "s.prj").string());
    f.OpenPrjMenuClick();
    EXPECT_EQ(f.Options.ComPortNumber, 6);
    EXPECT_TRUE(memoHas("Selected project file: " + (dir / "s.prj").string()));
    f.OpenPrjMenuClick();  // cancelled: nothing changes
    EXPECT_EQ(f.Options.ComPortNumber, 6);
    ASSERT_EQ(toolkit.fileRequests.size(), 3u);
    for (const FileDialogRequest& r : toolkit.fileRequests) {
        EXPECT_EQ(r.InitialDir, dir.string());
        EXPECT_EQ(r.DefaultExt, "prj");
        EXPECT_EQ(r.Filter, "Prj files (*.prj)|*.PRJ");
    }
}

// LogToFile=1 checks the menu item and starts logging to tarrock.log in the folder. A click on the
// item unchecks it.
TEST_F(ProjectTest, LogToFileKeyStartsLogging) {
    spit(defaultProject(), "[Debug]\nLogToFile=1\n");
    TForm1& f = start();
    EXPECT_TRUE(f.LogToFile.Checked);
    EXPECT_TRUE(memoHas("Starting logging to file: " + (dir / "tarrock.log").string()));
    f.LogToFileClick();
    EXPECT_FALSE(f.LogToFile.Checked);
}

// A width and height of 0 stand for the designed size. Exit saves the size under [Window], and a
// restart restores it. A negative width and an eight-digit height both load as 0.
TEST_F(ProjectTest, WindowSizeIsKeptAndNonsenseReadsAsTheDesignedSize) {
    TForm1& f = start();
    EXPECT_EQ(f.WindowWidth, 0);  // no keys: the designed size
    f.WindowWidth = 1200;
    f.WindowHeight = 700;
    f.formExit();
    EXPECT_NE(slurp(defaultProject()).find("[Window]\nWidth=1200\nHeight=700\n"), std::string::npos);
    form.reset();
    EXPECT_EQ(start().WindowWidth, 1200);
    EXPECT_EQ(form->WindowHeight, 700);

    spit(dir / "odd.prj", "[Window]\nWidth=-5\nHeight=99999999\n");
    // form still points at the window that start() returned above.
    form->LoadProject(dir / "odd.prj");
    EXPECT_EQ(form->WindowWidth, 0);
    EXPECT_EQ(form->WindowHeight, 0);
}
