// SPDX-License-Identifier: MIT
#include "certificates/tls_context.h"

#include <QHostAddress>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "certificates/openssl_support.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

using openssl::Bio_Ptr;
using openssl::Memory_Bio;
using openssl::Password_Callback;
using openssl::Password_Request;

} // namespace

// OpenSSL calls these static functions as C callbacks. They find their Tls_Context through the app
// data that Build sets on the SSL_CTX, and they record into its Seen state.
struct Tls_Callbacks {
    static Tls_Context* Owner(const SSL* ssl)
    {
        return static_cast<Tls_Context*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    }

    // Only the first verification failure is kept. Returning ok unchanged leaves OpenSSL's own
    // accept or reject decision in force.
    static int Verify(int ok, X509_STORE_CTX* store)
    {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (!ok && ssl) {
            Tls_Context* owner = Owner(ssl);
            if (owner && owner->Seen.Verify_Error == 0)
                owner->Seen.Verify_Error = X509_STORE_CTX_get_error(store);
        }
        return ok;
    }

    static void Info(const SSL* ssl, int where, int ret)
    {
        Tls_Context* owner = Owner(ssl);
        if (!owner)
            return;
        if (where & SSL_CB_HANDSHAKE_DONE)
            owner->Seen.Handshake_Done = true;
        // Only the first alert read from the peer is recorded, as long as Received_Alert is still
        // negative. The low byte of ret holds the alert description.
        if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && owner->Seen.Received_Alert < 0) {
            const int description = ret & 0xff;
            // close_notify is an orderly shutdown rather than a refusal, so it is not recorded and
            // a later alert can still be.
            if (description != SSL_AD_CLOSE_NOTIFY) {
                owner->Seen.Received_Alert = description;
                owner->Seen.Alert_Text = QString::fromLatin1(SSL_alert_desc_string_long(ret));
            }
        }
    }
};

std::unique_ptr<Tls_Context> Tls_Context::Build(const Tls_Material& material, const QString& host, bool tls12_at_most,
                                                Tls_Setup_Error& error, QString& detail)
{
    error = Tls_Setup_Error::None;
    detail.clear();
    // Clearing the queue first means Last_Ssl_Error reports only errors raised during this build.
    ERR_clear_error();
    std::unique_ptr<Tls_Context> context(new Tls_Context);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        error = Tls_Setup_Error::Internal;
        detail = Last_Ssl_Error();
        return nullptr;
    }
    context->Ctx = ctx;
    // The app data must be set before any callback can fire, because the callbacks reach the owner
    // only through it.
    SSL_CTX_set_app_data(ctx, context.get());
    SSL_CTX_set_info_callback(ctx, &Tls_Callbacks::Info);
    if (tls12_at_most) {
        // In TLS 1.2 the broker judges our certificate inside the handshake, so its refusal comes
        // as an alert before any MQTT byte. In TLS 1.3 it comes after our side has finished, when
        // the CONNECT is already on its way, and the broker's reset often swallows it.
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    }

    if (material.Server_Auth) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        Bio_Ptr bio = Memory_Bio(material.Server_Cert);
        int added = 0;
        // Every certificate in the text is read in turn. Each X509 is freed after the add because
        // the store keeps its own reference.
        while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            if (X509_STORE_add_cert(store, cert) == 1)
                ++added;
            X509_free(cert);
        }
        ERR_clear_error(); // the end of the text reads as an error
        // If not one certificate could be added, the build fails with No_Server_Cert and leaves
        // detail empty.
        if (added == 0) {
            error = Tls_Setup_Error::No_Server_Cert;
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &Tls_Callbacks::Verify);
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        const QByteArray name = host.toUtf8();
        // A host that QHostAddress cannot parse is matched as a DNS name. An address literal is
        // matched as an IP address instead.
        if (QHostAddress(host).isNull())
            X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size()));
        else
            X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }

    if (material.Client_Auth) {
        Bio_Ptr bio = Memory_Bio(material.Client_Cert);
        // The first certificate in the text is taken as the client's own.
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!cert) {
            ERR_clear_error();
            error = Tls_Setup_Error::No_Client_Cert;
            return nullptr;
        }
        const int used = SSL_CTX_use_certificate(ctx, cert);
        X509_free(cert);
        if (used != 1) {
            error = Tls_Setup_Error::Internal;
            detail = Last_Ssl_Error();
            return nullptr;
        }
        // Certificates after the first are the chain up to the CA.
        while (X509* chain = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            // add0 takes ownership only when it succeeds, so the certificate is freed here only on
            // failure.
            if (SSL_CTX_add0_chain_cert(ctx, chain) != 1)
                X509_free(chain);
        }
        ERR_clear_error();

        Password_Request request{material.Key_Password};
        Bio_Ptr key_bio = Memory_Bio(material.Client_Key);
        // OpenSSL calls Password_Callback only for an encrypted key. That makes request.Asked tell
        // an unreadable plain key (Key_Unreadable) apart from an encrypted one. An encrypted key
        // is then Key_Password_Missing if the password is empty, and Key_Password otherwise.
        EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio.get(), nullptr, &Password_Callback, &request);
        if (!key) {
            error = !request.Asked                    ? Tls_Setup_Error::Key_Unreadable
                    : material.Key_Password.isEmpty() ? Tls_Setup_Error::Key_Password_Missing
                                                      : Tls_Setup_Error::Key_Password;
            detail = Last_Ssl_Error();
            return nullptr;
        }
        const int key_used = SSL_CTX_use_PrivateKey(ctx, key);
        EVP_PKEY_free(key);
        // SSL_CTX_check_private_key fails when the key does not belong to the certificate loaded
        // above.
        if (key_used != 1 || SSL_CTX_check_private_key(ctx) != 1) {
            ERR_clear_error();
            error = Tls_Setup_Error::Key_Mismatch;
            return nullptr;
        }
    }
    return context;
}

Tls_Context::~Tls_Context()
{
    if (Ctx) {
        // Clearing the app data makes Owner return null, so a callback that still runs cannot
        // touch a destroyed object.
        SSL_CTX_set_app_data(static_cast<SSL_CTX*>(Ctx), nullptr);
        SSL_CTX_free(static_cast<SSL_CTX*>(Ctx));
    }
}

bool Tls_Context::Client_Certificate_Refused() const
{
    // Reads the alert that Info recorded. These alerts mean the broker turned down the client
    // certificate or the handshake.
    switch (Seen.Received_Alert) {
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_UNSUPPORTED_CERTIFICATE:
    case SSL_AD_CERTIFICATE_REVOKED:
    case SSL_AD_CERTIFICATE_EXPIRED:
    case SSL_AD_CERTIFICATE_UNKNOWN:
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_ACCESS_DENIED:
    case SSL_AD_CERTIFICATE_REQUIRED:
    case SSL_AD_HANDSHAKE_FAILURE:
        return true;
    default:
        return false;
    }
}

QString Tls_Context::Verify_Error_Text(int error)
{
    return QString::fromLatin1(X509_verify_cert_error_string(error));
}

QString Tls_Context::Last_Ssl_Error()
{
    // Takes the most recent error and then empties the whole queue. An empty queue gives an empty
    // text, and a code with no reason string is shown by its number.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    const char* reason = ERR_reason_error_string(code);
    return reason ? QString::fromLatin1(reason) : Current_Text(text::Crypto_Error_Code).arg(code);
}

} // namespace kt
