// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "broker/cert_doctor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace kt {

class String_Table;

// The one-line verdict below a PEM box and its "Details" button; it follows the box's text (and,
// for the key, the password and the certificate) a moment after each change.
class Cert_Verdict_Label final : public QObject {
    Q_OBJECT
  public:
    // Puts the verdict below the box, in the box's own row, so it shows and hides with it.
    Cert_Verdict_Label(const String_Table& strings, QPlainTextEdit* box, std::function<Pem_Verdict()> examine,
                       const QString& name);
    void Refresh();
    void Set_Lang();
    const Pem_Verdict& Verdict() const { return Current; }

  private:
    void Show_Details();

    const String_Table& Strings;
    std::function<Pem_Verdict()> Examine;
    Pem_Verdict Current;
    QLabel* Line = nullptr;
    QToolButton* Details = nullptr;
    QTimer Delay;
};

// The verdicts of the TLS panel's three PEM boxes.
class Tls_Verdicts final : public QObject {
    Q_OBJECT
  public:
    Tls_Verdicts(const String_Table& strings, QPlainTextEdit* server_cert, QPlainTextEdit* client_cert,
                 QPlainTextEdit* client_key, QLineEdit* key_password, QObject* parent);
    void Refresh();
    void Set_Lang();

  private:
    Cert_Verdict_Label* Server = nullptr;
    Cert_Verdict_Label* Client = nullptr;
    Cert_Verdict_Label* Key = nullptr;
};

} // namespace kt
