/*
 * Shows the gang panel as its own window: one table row per port with state, progress, serial
 * number and result, plus Setup, Start and Stop. A 200 ms timer calls panel_.poll() and then
 * refresh(). refresh() rebuilds the rows whenever the panel's ports differ from those last shown
 * and fills them from panel_.rows() by index. Closing while the panel runs is refused; if the
 * form's close query agrees, the first tick after the panel stops closes the window.
 */
#include "app/qt/gang_view.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tarrock {

namespace {

// The interval of the timer that polls the panel and repaints the table.
constexpr int kRefreshMs = 200;
// The order gives each column its index, and columnCount, being last, equals the number of
// columns. The two button columns have empty headers.
enum Column { port, state, progress, serial, result, stopButton, transcriptButton, columnCount };

QString text(const std::string& s) { return QString::fromStdString(s); }

// Light enough to read, strong enough to see across the bench.
QColor colourOf(RowColour colour) {
    // Idle, and any colour not listed, fall through to light grey.
    switch (colour) {
    case RowColour::passed: return QColor(120, 220, 120);
    case RowColour::failed: return QColor(240, 110, 100);
    case RowColour::busy: return QColor(250, 225, 120);
    case RowColour::idle: break;
    }
    return QColor(225, 225, 225);
}

}  // namespace

GangView::GangView(TForm1& form, QWidget* parent)
    : QWidget(parent, Qt::Window),
      form_(form),
      panel_(form.Gang),
      setup_(new QPushButton(QStringLiteral("&Setup..."), this)),
      start_(new QPushButton(QStringLiteral("Start"), this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      hint_(new QLabel(QStringLiteral("No ports chosen yet: Setup chooses them, one lane each."), this)),
      table_(new QTableWidget(this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("GangView"));
    setWindowTitle(QStringLiteral("Kelm Tarrock - Gang"));
    setup_->setObjectName(QStringLiteral("GangSetupButton"));
    start_->setObjectName(QStringLiteral("GangStartButton"));
    stop_->setObjectName(QStringLiteral("GangStopButton"));
    table_->setObjectName(QStringLiteral("GangTable"));
    QFont bold = start_->font();
    bold.setBold(true);
    start_->setFont(bold);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setup_);
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(hint_);
    layout->addWidget(table_, 1);

    table_->setColumnCount(columnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("State"), QStringLiteral("Progress"),
                                       QStringLiteral("Serial number"), QStringLiteral("Result"), QString(),
                                       QString()});
    for (int c : {port, state, serial}) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(result, QHeaderView::Stretch);
    table_->verticalHeader()->setVisible(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);  // no focus frame on a cell: the colours speak
    QFont big = table_->font();
    big.setPointSize(big.pointSize() + 3);
    table_->setFont(big);

    connect(setup_, &QPushButton::clicked, this, [this] {
        form_.GangPortsClick();
        refresh();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        panel_.start();
        refresh();
    });
    // No refresh here; the next timer tick shows the stop.
    connect(stop_, &QPushButton::clicked, this, [this] { panel_.stopAll(); });
    connect(timer_, &QTimer::timeout, this, [this] {
        panel_.poll();
        refresh();
        if (closeWhenStopped_ && !panel_.running()) close();
    });
    timer_->start(kRefreshMs);
    refresh();
    // Height grows with the port count, counting at least two rows. Example: 3 ports give 120 + 44
    // * 3 = 252 pixels, while 0 or 1 port gives 208.
    resize(1000, 120 + 44 * static_cast<int>(std::max<std::size_t>(panel_.ports().size(), 2)));
}

GangView::~GangView() = default;

void GangView::closeEvent(QCloseEvent* event) {
    // Closing is only accepted outright when nothing runs. Otherwise the event is always ignored,
    // and a yes from the form leaves the close to the timer.
    if (!panel_.running()) {
        event->accept();
        return;
    }
    if (form_.GangViewCloseQuery()) closeWhenStopped_ = true;
    event->ignore();
}

// Replaces every row, and the table takes ownership of the new items and cell widgets. Each
// button's lambda captures its row index, so the rows must be rebuilt whenever the ports change to
// keep buttons and lanes in step.
void GangView::rebuildRows() {
    shownPorts_ = panel_.ports();
    const std::size_t count = shownPorts_.size();
    table_->setRowCount(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i);
        for (int c : {port, state, serial, result}) table_->setItem(row, c, new QTableWidgetItem);
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        table_->setCellWidget(row, progress, bar);
        auto* stop = new QPushButton(QStringLiteral("Stop"));
        connect(stop, &QPushButton::clicked, this, [this, i] { panel_.stop(i); });
        table_->setCellWidget(row, stopButton, stop);
        auto* transcript = new QPushButton(QStringLiteral("Transcript"));
        connect(transcript, &QPushButton::clicked, this, [this, i] { showTranscript(i); });
        table_->setCellWidget(row, transcriptButton, transcript);
        table_->setRowHeight(row, 40);
    }
}

void GangView::refresh() {
    if (panel_.ports() != shownPorts_) rebuildRows();
    const std::vector<GangRow> rows = panel_.rows();
    const bool running = panel_.running();
    setup_->setEnabled(panel_.canSetup());
    start_->setEnabled(panel_.canStart());
    stop_->setEnabled(running);
    hint_->setVisible(shownPorts_.empty());
    // Bounded by both lists, so a rows() result longer than the table never indexes a row that
    // does not exist.
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < table_->rowCount(); ++i) {
        const int row = static_cast<int>(i);
        const GangRow& r = rows[i];
        // Example: 3 good and 1 failed appends "  [3 good, 1 failed]". While both are zero nothing
        // is appended.
        const std::string counts = r.good + r.failed > 0
                                       ? "  [" + std::to_string(r.good) + " good, " + std::to_string(r.failed) + " failed]"
                                       : std::string();
        const std::pair<int, std::string> cells[] = {
            {port, r.port}, {state, r.state}, {serial, r.serial}, {result, r.result + counts}};
        for (const auto& [column, value] : cells) {
            QTableWidgetItem* item = table_->item(row, column);
            item->setText(text(value));
            item->setBackground(colourOf(r.colour));
        }
        static_cast<QProgressBar*>(table_->cellWidget(row, progress))->setValue(r.progress);
        // A lane's own Stop is enabled only while the gang runs and that lane has not failed.
        table_->cellWidget(row, stopButton)->setEnabled(running && r.colour != RowColour::failed);
    }
}

// Opens a non-modal window with the lane's transcript as it is at this moment; it is not updated
// later. WA_DeleteOnClose frees the dialog when it is closed, and .at() throws for a lane with no
// row.
void GangView::showTranscript(std::size_t lane) {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Transcript ") + text(panel_.rows().at(lane).port));
    auto* memo = new QPlainTextEdit(dialog);
    memo->setReadOnly(true);
    for (const std::string& line : panel_.transcript(lane)) memo->appendPlainText(text(line));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(memo);
    dialog->resize(700, 450);
    dialog->show();
}

}  // namespace tarrock
