/*
 * Draws a ResultPanel as a coloured frame: the verdict picks a background and a text colour, which
 * go into the frame's own palette, and three labels carry the headline, the detail and the facts.
 * showPanel fills everything from one ResultPanel. The detail's full text is kept so that each
 * resize can cut it again to the label's new width, with the whole line in its tooltip.
 */
#include "app/qt/result_panel_widget.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

namespace tarrock {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct Colours {
    QColor background;
    QColor text;
};

// An idle verdict has no colour of its own: it takes the given palette's window colour a little
// darker, with that palette's text colour.
Colours coloursOf(Verdict verdict, const QPalette& palette) {
    switch (verdict) {
    case Verdict::running: return {QColor(0x1E, 0x5A, 0x96), Qt::white};
    case Verdict::passed: return {QColor(0x2E, 0x7D, 0x32), Qt::white};
    case Verdict::failed: return {QColor(0xC6, 0x28, 0x28), Qt::white};
    case Verdict::stopped: return {QColor(0xF2, 0xA9, 0x00), Qt::black};
    case Verdict::idle: break;
    }
    return {palette.color(QPalette::Window).darker(110), palette.color(QPalette::WindowText)};
}

}  // namespace

ResultPanelWidget::ResultPanelWidget(QWidget* parent)
    : QFrame(parent), headline_(new QLabel), detail_(new QLabel), facts_(new QLabel) {
    setObjectName("ResultPanel");
    headline_->setObjectName("ResultHeadline");
    detail_->setObjectName("ResultDetail");
    facts_->setObjectName("ResultFacts");
    setFrameShape(QFrame::StyledPanel);
    // Without auto fill the frame would not paint the Window colour that showPanel sets.
    setAutoFillBackground(true);

    QFont big = headline_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2);
    headline_->setFont(big);
    // Room for the longest verdict, so the panel keeps its size between states.
    headline_->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("STOPPED")) + 8);
    QFont bold = detail_->font();
    bold.setBold(true);
    detail_->setFont(bold);
    // The detail is cut to the width it gets, never widens the window.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The verdict with the serial number and time beside it, the phase or the
    // reason under both, as wide as the panel.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 2, 10, 4);
    layout->setVerticalSpacing(0);
    layout->addWidget(headline_, 0, 0);
    layout->addWidget(facts_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(detail_, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

void ResultPanelWidget::showPanel(const ResultPanel& panel) {
    // The colours come from the parent's palette, not this frame's, because this frame's Window
    // colour was overwritten by the previous verdict; the idle colour would otherwise darken a
    // colour that was already darkened.
    const Colours colours = coloursOf(panel.verdict(), parentWidget() ? parentWidget()->palette() : palette());
    QPalette p = palette();
    p.setColor(QPalette::Window, colours.background);
    p.setColor(QPalette::WindowText, colours.text);
    setPalette(p);
    headline_->setText(qs(panel.headline()));
    detailText_ = qs(panel.detail());
    detail_->setToolTip(detailText_);
    elideDetail();
    QStringList facts;
    // Empty facts are left out, so with no serial number the elapsed time stands alone on the
    // first line.
    for (const std::string& fact : {panel.serialNumberText(), panel.elapsedText()})
        if (!fact.empty()) facts.append(qs(fact));
    facts_->setText(facts.join(QStringLiteral("\n")));
}

void ResultPanelWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    elideDetail();
}

void ResultPanelWidget::elideDetail() {
    detail_->setText(detail_->fontMetrics().elidedText(detailText_, Qt::ElideRight, detail_->width()));
}

}  // namespace tarrock
