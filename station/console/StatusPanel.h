#pragma once

#include <QLabel>
#include <QString>

#include <functional>

// The text as it fits: whole when `fits` takes it, else cut where a word ends and marked with "…",
// a count at its end (": 12") kept, so that "Журнал недоступен, записей в очереди: 12" still tells
// how many.
[[nodiscard]] QString ShortenAtWordEnd(const QString& text, const std::function<bool(const QString&)>& fits);

// A status-bar panel: as wide as its text where the bar has room, never narrower than its designed
// width, and showing its text shortened at a word end where the room runs out. The whole text is
// its tip.
class TStatusPanel : public QLabel {
public:
    TStatusPanel(int designedWidth, QWidget* parent);

    void SetFullText(const QString& text);
    [[nodiscard]] const QString& FullText() const { return m_fullText; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitting();

    int m_designedWidth;
    QString m_fullText;
};
