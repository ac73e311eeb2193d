#include "console/StatusPanel.h"

#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>

QString ShortenAtWordEnd(const QString& text, const std::function<bool(const QString&)>& fits) {
    if (fits(text))
        return text;
    static const QRegularExpression countAtEnd(QStringLiteral("(:?\\s*\\d+)$"));
    QString head = text;
    QString count;
    const QRegularExpressionMatch match = countAtEnd.match(text);
    if (match.hasMatch()) {
        count = match.captured(1);
        head = text.left(match.capturedStart(1));
    }
    static const QString punctuation = QStringLiteral(" ,;:—-");
    // Cuts one more word per round, longest first: "Журнал недоступен, записей в очереди: 12"
    // gives "Журнал недоступен, записей в…: 12", then "Журнал недоступен…: 12" once the comma is
    // stripped.
    for (qsizetype end = head.lastIndexOf(u' '); end > 0; end = head.lastIndexOf(u' ', end - 1)) {
        QString kept = head.left(end);
        while (!kept.isEmpty() && punctuation.contains(kept.back()))
            kept.chop(1);
        if (kept.isEmpty())
            continue;
        const QString shortened = kept + u'…' + count;
        if (fits(shortened))
            return shortened;
    }
    // Last resort, returned without asking fits: the mark and the count, or the mark alone when
    // there is no count.
    return u'…' + count.trimmed();
}

TStatusPanel::TStatusPanel(int designedWidth, QWidget* parent) : QLabel(parent), m_designedWidth(designedWidth) {
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(designedWidth);
}

void TStatusPanel::SetFullText(const QString& text) {
    m_fullText = text;
    setToolTip(text);
    showFitting();
    // The hint depends on the whole text, so the layout must ask again even when the shown text
    // stays the same.
    updateGeometry();
}

QSize TStatusPanel::sizeHint() const {
    // The label's own hint for what it shows, widened to the whole text.
    const QSize shown = QLabel::sizeHint();
    const QFontMetrics metrics(font());
    // Swaps one text width for the other and keeps the frame and margins: a hint of 110 with 100
    // shown and 250 whole gives 260.
    const int whole = shown.width() - metrics.horizontalAdvance(text()) + metrics.horizontalAdvance(m_fullText);
    return {std::max(m_designedWidth, whole), shown.height()};
}

QSize TStatusPanel::minimumSizeHint() const {
    return {m_designedWidth, QLabel::minimumSizeHint().height()};
}

void TStatusPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void TStatusPanel::showFitting() {
    const QFontMetrics metrics(font());
    // A framed label with no indent of its own sets its text in by half an "x".
    const int textIndent = indent() >= 0 ? indent() : (frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0);
    const int room = contentsRect().width() - 2 * margin() - textIndent;
    const QString shown = ShortenAtWordEnd(
        m_fullText, [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= room; });
    if (shown != text())
        setText(shown);
}
