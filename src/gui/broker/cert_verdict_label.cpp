// SPDX-License-Identifier: MIT
#include "gui/broker/cert_verdict_label.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "broker/broker_texts.h"
#include "gui/common/palette_colors.h"
#include "gui/common/title_panel.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// The label is a child of the box, so it goes with it. The box is taken out of its row and put in
// a column at the same index with the same stretch. Below the box comes the verdict line and,
// beside it, the Details button.
Cert_Verdict_Label::Cert_Verdict_Label(const String_Table& strings, QPlainTextEdit* box,
                                       std::function<Pem_Verdict()> examine, const QString& name)
    : QObject(box), Strings(strings), Examine(std::move(examine))
{
    QWidget* row = box->parentWidget();
    auto* row_layout = qobject_cast<QBoxLayout*>(row->layout());
    auto* under = new QVBoxLayout;
    under->setSpacing(2);
    // The index is -1 when the row has no box layout or the box is not directly in it.
    const int index = row_layout ? row_layout->indexOf(box) : -1;
    if (row_layout && index >= 0) {
        // Keeping the box's stretch lets the row share its width as it did before.
        const int stretch = row_layout->stretch(index);
        row_layout->removeWidget(box);
        row_layout->insertLayout(index, under, stretch);
    } else if (row_layout) {
        // A box that is not directly in the row's layout puts its column at the row's end with
        // stretch 1.
        row_layout->addLayout(under, 1);
    }
    under->addWidget(box);
    auto* verdict = new QHBoxLayout;
    verdict->setSpacing(4);
    Line = new QLabel(row);
    Line->setObjectName(QStringLiteral("L_") + name + QStringLiteral("_Verdict"));
    Line->setWordWrap(true);
    Line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Details = new QToolButton(row);
    Details->setObjectName(QStringLiteral("Btn_") + name + QStringLiteral("_Details"));
    // Reached with Tab after its box, so the details open from the keyboard too.
    Details->setFocusPolicy(Qt::TabFocus);
    verdict->addWidget(Line, 1);
    verdict->addWidget(Details, 0, Qt::AlignTop);
    under->addLayout(verdict);

    // The timer is single-shot at 300 ms and restarts on every text change. Fast typing therefore
    // runs Examine once, 300 ms after the last change.
    Delay.setSingleShot(true);
    Delay.setInterval(300);
    connect(&Delay, &QTimer::timeout, this, &Cert_Verdict_Label::Refresh);
    connect(box, &QPlainTextEdit::textChanged, &Delay, qOverload<>(&QTimer::start));
    connect(Details, &QToolButton::clicked, this, &Cert_Verdict_Label::Show_Details);
    // Set_Lang also refreshes, so the verdict shows from the start.
    Set_Lang();
}

void Cert_Verdict_Label::Set_Lang()
{
    Details->setText(Strings[text::Details_Button]);
    // The verdict's texts come from Examine with the current strings, so a language change needs a
    // new examination.
    Refresh();
}

void Cert_Verdict_Label::Refresh()
{
    // Stopping a pending timer keeps a direct refresh from being followed by a second one.
    Delay.stop();
    Current = Examine();
    QString mark;
    // An Empty verdict keeps no mark and the neutral tone; the line shows Current.Line as it is.
    Tone tone = Tone::Neutral;
    switch (Current.Verdict) {
    case Pem_Verdict::Level::Empty:
        break;
    case Pem_Verdict::Level::Good:
        mark = QStringLiteral("✔ ");
        tone = Tone::Good;
        break;
    case Pem_Verdict::Level::Warning:
        mark = QStringLiteral("⚠ ");
        tone = Tone::Warning;
        break;
    case Pem_Verdict::Level::Bad:
        mark = QStringLiteral("✘ ");
        tone = Tone::Bad;
        break;
    }
    Line->setText(mark + Current.Line);
    Set_Text_Tone(Line, tone);
    // Details can be pressed only when the verdict has detail lines.
    Details->setEnabled(!Current.Details.isEmpty());
}

void Cert_Verdict_Label::Show_Details()
{
    // Each press opens a new window that deletes itself on close. It shows the verdict as it was
    // at that moment, since the text is set once and not followed afterwards.
    auto* dialog = new QDialog(Line->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("FCert_Details"));
    dialog->setWindowTitle(Strings[text::Details_Title]);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new Title_Panel(dialog);
    title->Set_Title(Strings[text::Details_Title]);
    layout->addWidget(title);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("M_Cert_Details"));
    text->setReadOnly(true);
    // The verdict line, a blank line, then one detail per line.
    text->setPlainText(Current.Line + QStringLiteral("\n\n") + Current.Details.join(u'\n'));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Words only, in the chosen language, as every other button of the program: some styles put a
    // picture on Close, and the box's own word is not the string table's.
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("Btn_Close"));
    close->setIcon(QIcon());
    close->setText(Strings[text::History_Close]);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(560, 400);
    dialog->show();
}

Tls_Verdicts::Tls_Verdicts(const String_Table& strings, QPlainTextEdit* server_cert, QPlainTextEdit* client_cert,
                           QPlainTextEdit* client_key, QLineEdit* key_password, QObject* parent)
    : QObject(parent)
{
    // The lambdas hold a pointer to the caller's string table rather than a copy, so the table
    // must outlive the three labels.
    const String_Table* s = &strings;
    Server = new Cert_Verdict_Label(
        strings, server_cert,
        [s, server_cert] {
            // Each examination reads the box's text as UTF-8 and the current UTC time, so date
            // checks use the moment of the refresh.
            return Examine_Server_Certificate(*s, server_cert->toPlainText().toUtf8(), QDateTime::currentDateTimeUtc());
        },
        QStringLiteral("TLS_Server_Cert"));
    Client = new Cert_Verdict_Label(
        strings, client_cert,
        [s, client_cert] {
            return Examine_Client_Certificate(*s, client_cert->toPlainText().toUtf8(), QDateTime::currentDateTimeUtc());
        },
        QStringLiteral("TLS_Client_Cert"));
    Key = new Cert_Verdict_Label(
        strings, client_key,
        [s, client_key, key_password, client_cert] {
            // The key is examined together with its password and the client certificate's text.
            return Examine_Client_Key(*s, client_key->toPlainText().toUtf8(), key_password->text().toUtf8(),
                                      client_cert->toPlainText().toUtf8());
        },
        QStringLiteral("TLS_Client_Cert_Key"));
    // The key's verdict depends on the password and on the certificate too.
    connect(key_password, &QLineEdit::textChanged, Key, [this] { Key->Refresh(); });
    // Password and certificate changes refresh the key's verdict at once, without the 300 ms wait;
    // the certificate's own label still waits for its timer.
    connect(client_cert, &QPlainTextEdit::textChanged, Key, [this] { Key->Refresh(); });
}

// Examines all three boxes again at once, skipping any pending delays.
void Tls_Verdicts::Refresh()
{
    Server->Refresh();
    Client->Refresh();
    Key->Refresh();
}

void Tls_Verdicts::Set_Lang()
{
    Server->Set_Lang();
    Client->Set_Lang();
    Key->Set_Lang();
}

} // namespace kt
