// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace kt {

// The TLS material of a connection, as PEM texts held in memory.
struct Tls_Material {
    bool Server_Auth = false;
    QByteArray Server_Cert; // PEM text: the CA that signs the server's certificate
    bool Client_Auth = false;
    QByteArray Client_Cert; // PEM text
    QByteArray Client_Key;  // PEM text
    QByteArray Key_Password;
};

// Why a TLS context could not be built from the PEM texts of the material.
enum class Tls_Setup_Error {
    None,
    No_Server_Cert,       // server authentication on, but the text holds no certificate
    No_Client_Cert,       // client authentication on, but the text holds no certificate
    Key_Unreadable,       // the key text holds no private key OpenSSL can read
    Key_Password,         // the key is encrypted and the password does not open it
    Key_Password_Missing, // the key is encrypted and no password is given
    Key_Mismatch,         // the key does not belong to the client certificate
    Internal,             // OpenSSL refused something else
};

// What happened during one handshake, as OpenSSL told it.
struct Tls_Observation final {
    bool Handshake_Done = false;
    int Verify_Error = 0;    // the first X509_V_ERR_* of the broker's chain, 0 when none
    int Received_Alert = -1; // TLS alert description sent by the broker, -1 when none
    QString Alert_Text;      // OpenSSL's long text of that alert
};

// An OpenSSL client context built in memory from the PEM texts (no file is ever written): the
// CA when server authentication is on (chain and host checked), the client certificate and key
// when client authentication is on. It watches the handshake of the connection that uses it.
class Tls_Context final {
  public:
    // host: the name or numeric address the server's certificate must name. tls12_at_most: for a
    // diagnosis, where a refused client certificate must show as such.
    static std::unique_ptr<Tls_Context> Build(const Tls_Material& material, const QString& host, bool tls12_at_most,
                                              Tls_Setup_Error& error, QString& detail);
    ~Tls_Context();
    Tls_Context(const Tls_Context&) = delete;
    Tls_Context& operator=(const Tls_Context&) = delete;

    void* Ssl_Ctx() const { return Ctx; } // SSL_CTX*
    const Tls_Observation& Observed() const { return Seen; }

    // A certificate alert from the broker: it refused what we presented.
    bool Client_Certificate_Refused() const;
    // Verification error texts of OpenSSL, for reasons the string table has no words for.
    static QString Verify_Error_Text(int error);
    // The last OpenSSL error queued on this thread, for a plain-words reason.
    static QString Last_Ssl_Error();

  private:
    Tls_Context() = default;
    friend struct Tls_Callbacks;

    void* Ctx = nullptr;
    Tls_Observation Seen;
};

} // namespace kt
