// SPDX-License-Identifier: MIT
#include "gui/common/message_box_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace kt {

QString Keep_Numbers_With_Words(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == u' ' && out[i + 1].isDigit())
            out[i] = QChar(0x00A0);
    }
    return out;
}

void Fit_Message_Box(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QString kept = Keep_Numbers_With_Words(label->text());
    if (kept != label->text() && label->textFormat() != Qt::RichText)
        label->setText(kept);
    int limit = Message_Text_Max_Width;
    if (const QScreen* screen = box.screen())
        limit = std::min(limit, screen->availableGeometry().width() * 2 / 3);
    // The widest line of the text as it stands (it may hold line breaks of its own).
    int widest = 0;
    for (const QString& line : label->text().split(u'\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    label->setMinimumWidth(std::min(widest + 2, limit));
}

namespace {

class Message_Box_Fitter final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The box sizes itself in its own show handler, which runs after this filter.
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                Fit_Message_Box(*box);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void Install_Message_Box_Fitting(QApplication& app)
{
    app.installEventFilter(new Message_Box_Fitter(&app));
}

} // namespace kt
