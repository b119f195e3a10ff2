#include "app/qt/gang_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarrock {

namespace {

constexpr int kRefreshMs = 200;
enum Column { port, state, progress, serial, result, stopButton, transcriptButton, columnCount };

QString text(const std::string& s) { return QString::fromStdString(s); }

// Light enough to read, strong enough to see across the bench.
QColor colourOf(RowColour colour) {
    switch (colour) {
    case RowColour::passed: return QColor(120, 220, 120);
    case RowColour::failed: return QColor(240, 110, 100);
    case RowColour::busy: return QColor(250, 225, 120);
    case RowColour::idle: break;
    }
    return QColor(225, 225, 225);
}

std::vector<std::string> splitPorts(const QString& line) {
    std::vector<std::string> ports;
    for (const QString& p : line.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
        ports.push_back(p.toStdString());
    return ports;
}

}  // namespace

GangView::GangView(TForm1& form, const std::vector<std::string>& ports)
    : panel_(form),
      ports_(new QLineEdit(this)),
      start_(new QPushButton(QStringLiteral("Start"), this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      table_(new QTableWidget(this)),
      timer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Kelm Tarrock - Gang"));
    auto* setup = new QHBoxLayout;
    setup->addWidget(new QLabel(QStringLiteral("Ports:"), this));
    setup->addWidget(ports_, 1);
    setup->addWidget(start_);
    setup->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(setup);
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
    QFont big = table_->font();
    big.setPointSize(big.pointSize() + 3);
    table_->setFont(big);

    QStringList names;
    for (const std::string& p : ports) names << text(p);
    ports_->setText(names.join(QStringLiteral(" ")));
    panel_.setPorts(ports);
    rebuildRows();

    connect(start_, &QPushButton::clicked, this, [this] { startClicked(); });
    connect(stop_, &QPushButton::clicked, this, [this] { panel_.stopAll(); });
    connect(timer_, &QTimer::timeout, this, [this] {
        panel_.poll();
        refresh();
    });
    timer_->start(kRefreshMs);
    resize(900, 120 + 44 * static_cast<int>(ports.size()));
    refresh();
}

GangView::~GangView() = default;

void GangView::startClicked() {
    if (panel_.running()) return;
    panel_.setPorts(splitPorts(ports_->text()));
    rebuildRows();
    panel_.start();
    refresh();
}

void GangView::rebuildRows() {
    const std::size_t count = panel_.ports().size();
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
    const std::vector<GangRow> rows = panel_.rows();
    const bool running = panel_.running();
    start_->setEnabled(!running);
    stop_->setEnabled(running);
    ports_->setEnabled(!running);
    for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < table_->rowCount(); ++i) {
        const int row = static_cast<int>(i);
        const GangRow& r = rows[i];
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
        table_->cellWidget(row, stopButton)->setEnabled(running && r.colour != RowColour::failed);
    }
}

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
