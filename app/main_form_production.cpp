// Production mode: the product catalogue, the product and pre-programming lists.
#include "app/main_form.h"
#include "production/preprogramming.h"
#include "production/product_catalogue.h"
#include "production/production_folders.h"

namespace tarrock {

// Toggles the mode based on the menu item's current check state.
void TForm1::ProductionmodeClick() { SetProductionMode(!Productionmode.Checked); }

void TForm1::setProducts(std::vector<std::string> numbers, std::vector<std::string> items) {
    // Both lists change together, so a selected index always names a product.
    ProductNumbers = std::move(numbers);
    // Both lists are replaced, and the selection is cleared so a stale index cannot name a product
    // of the old list.
    ProductBox.Items = std::move(items);
    ProductBox.ItemIndex = -1;
}

void TForm1::resetPreprogrammingBox() {
    // Only the no-pre-programming entry is offered, and it is selected but disabled until a
    // product with pre-programming files is chosen.
    PreprogrammingBox.Items = {std::string(kNoPreprogramming)};
    PreprogrammingBox.ItemIndex = 0;
    PreprogrammingBox.Enabled = false;
}

void TForm1::SetProductionMode(bool on) {
    const bool wasOn = Options.ProductionMode;
    if (on) {
        // If the catalogue fails, the mode stays as it was: off stays off and on stays on.
        if (!LoadProductCatalogue()) {
            changed();
            return;
        }
        SetExpertLevel(0);
        // The window grows only on the switch from off, so calling this again while production
        // mode is already on does not add the height twice.
        if (!wasOn) ClientHeight += kProductionGroupHeight;
        Options.ProductionMode = true;
        Productionmode.Checked = true;
        WriteTranscript(0, "Production mode successfully enabled");
        setFileButtonsEnabled(false);
        setMainCheckBoxesEnabled(false);
        Options.ReadConfigBox = true;
        Options.WriteConfigBox = false;
        Options.WriteFirmwareBox = true;
        Options.repeatBox = true;
        // Start stays disabled until a product, and its pre-programming if it has any, is chosen.
        SSButton.Enabled = false;
        ProductionGroup.Visible = true;
        resetPreprogrammingBox();

        // Production always runs with this fixed option set, whatever the dialogs held before.
        Options.FirmwareUpdateMode = 1;
        Options.VXUpdateMode = 1;
        Options.KeepExistingBlocks = false;
        Options.KeepExistingUserData = false;
        Options.WriteLocalSettings = true;
        Options.AddChecksum = true;
        Options.FirmwareBlockVerify = false;
        Options.FirmwareByteVerify = false;
        Options.AllowTypeChange = true;
        Options.AddSerialNumberToFileName = false;
        Options.ConfigTarget = 0;
        Options.FirmwareFFElimination = true;
        Options.ConfigWriteFFElimination = true;
        Options.ConfigReadFFElimination = true;
        Options.ConfigBinaryFormat = false;
        Options.UseMultiFileForConfig = true;
        UpdateStatusBar();

        Options.ConfigReadFile = (Options.AppDir / "config read.cfg").string();
        CfgRdFileBox.Text = Options.ConfigReadFile;
        CfgWrFileBox.Text.clear();
        HexFileBox.Text.clear();
        changed();
        return;
    }
    // The height shrinks and the products are cleared only when the mode was actually on. The rest
    // runs in any case.
    if (wasOn) {
        WriteTranscript(0, "Production mode successfully disabled.");
        ClientHeight -= kProductionGroupHeight;
        setProducts({}, {});
    }
    setFileButtonsEnabled(true);
    // An explicit switch-off also drops a switch-on still pending from a project whose catalogue
    // was missing.
    productionModePending_ = false;  // the operator's or a project's choice
    Options.ProductionMode = false;
    Productionmode.Checked = false;
    setMainCheckBoxesEnabled(true);
    Options.ReadConfigBox = Options.WriteConfigBox = Options.WriteFirmwareBox = Options.repeatBox = false;
    SSButton.Enabled = true;
    ProductionGroup.Visible = false;
    Options.FirmwareUpdateMode = 0;
    Options.AllowTypeChange = false;
    // Production mode emptied the boxes while their fields kept the files (a unit
    // may even have set them): the next run uses the fields, so the boxes show them.
    CfgWrFileBox.Text = shownFileName(Options.ConfigWriteFile);
    HexFileBox.Text = shownFileName(Options.FirmwareFile);
    ProductionLogFile.close();
    changed();
}

bool TForm1::LoadProductCatalogue() {
    const std::filesystem::path path = Options.AppDir / kProductCatalogueName;
    // Opening, size and parse failures all return false, and SetProductionMode then leaves the
    // mode unchanged.
    if (!fileOpensForReading(path)) {
        // Without a catalogue no unit could be built: production mode stays as it was.
        WriteTranscript(0, "Error: Could not open product file: " + path.string());
        return false;
    }
    const IniFile file(path);
    if (file.tooLarge()) {
        WriteTranscript(0, file.tooLargeMessage());
        return false;
    }
    const std::optional<ProductCatalogue> reading = readProductCatalogue(file.document(), transcript);
    // A catalogue that does not parse returns false without changing the product list.
    if (!reading) return false;
    const ProductCatalogue& catalogue = *reading;
    ProductFileNumber = catalogue.ProductFileNumber;
    NumberOfLabels = catalogue.NumberOfLabels;
    std::vector<std::string> numbers;
    std::vector<std::string> items;
    for (const CatalogueProduct& product : catalogue.Products) {
        numbers.push_back(product.ProdNo);
        items.push_back(product.ProdNo + " " + product.Desc);
    }
    setProducts(std::move(numbers), std::move(items));
    // The count is taken from ProductNumbers, which setProducts has just replaced.
    WriteTranscript(1, "Number of available products: " + std::to_string(ProductNumbers.size()));
    PreprogFiles = listPreprogrammingFiles(Options.AppDir / kPreprogrammingFolder);
    WriteTranscript(1, "Number of available pre-programming files: " + std::to_string(PreprogFiles.size()));

    const std::filesystem::path logPath = ProductionLog::fileName(Options.AppDir, clock_.wallNow());
    // A log file that will not open is only reported, and production mode still starts.
    if (ProductionLogFile.open(logPath))
        WriteTranscript(0, "Starting production logging to file: " + logPath.string());
    else
        WriteTranscript(0, "Could not start production logging to file: " + logPath.string());
    return true;
}

void TForm1::ProductBoxChange(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ProductNumbers.size()) return;
    ProductBox.ItemIndex = index;
    resetPreprogrammingBox();
    SSButton.Enabled = false;
    // Start stays disabled when a pre-programming file name is invalid. It is enabled at once when
    // there are no options. Otherwise it waits for PreprogrammingBoxChange.
    const PreprogrammingChoice choice = preprogrammingOptions(ProductNumbers[index], PreprogFiles);
    if (!choice.Valid) {
        WriteTranscript(0, "Error: Invalid pre-programming file name: " + choice.BadName);
    } else if (choice.Options.empty()) {
        SSButton.Enabled = true;
    } else {
        PreprogrammingBox.Items = {std::string(kNoPreprogramming)};
        PreprogrammingBox.Items.insert(PreprogrammingBox.Items.end(), choice.Options.begin(), choice.Options.end());
        // No entry is selected, so the operator must pick one, even if it is the
        // no-pre-programming entry.
        PreprogrammingBox.ItemIndex = -1;
        PreprogrammingBox.Enabled = true;
    }
    changed();
}

void TForm1::PreprogrammingBoxChange(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= PreprogrammingBox.Items.size()) return;
    PreprogrammingBox.ItemIndex = index;
    SSButton.Enabled = true;
    changed();
}

}  // namespace tarrock
