// SPDX-License-Identifier: MIT
#include "certificates/cert_doctor.h"

#include <QList>
#include <QTimeZone>

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "certificates/certificate_inventory.h"
#include "certificates/certificate_texts.h"
#include "certificates/openssl_support.h"
#include "params/par_gen_values.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Deleters that let unique_ptr free OpenSSL certificates and keys.
struct X509_Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct Key_Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using openssl::Bio_Ptr;
using openssl::Password_Request;
using Cert_Ptr = std::unique_ptr<X509, X509_Free>;
using Key_Ptr = std::unique_ptr<EVP_PKEY, Key_Free>;

// What a PEM text holds, block by block, as OpenSSL's PEM reader finds it.
struct Pem_Content {
    // The certificates that decoded, owned and in the order of the text.
    std::vector<Cert_Ptr> Certificates;
    // Counts blocks whose label ends in "PRIVATE KEY". These are not parsed here.
    int Keys = 0;
    QString Damage; // the reader's reason when a block cannot be read
};

// Reads block after block until PEM_read_bio fails. A "no start line" failure is the normal end of
// the text and is not damage. Any other reason is recorded and stops the reading. The error queue
// is cleared before and after, so that only this text's errors are looked at.
Pem_Content Read_Blocks(const QByteArray& pem)
{
    Pem_Content content;
    Bio_Ptr bio = openssl::Memory_Bio(pem);
    ERR_clear_error();
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            const unsigned long error = ERR_peek_last_error();
            if (error != 0 && ERR_GET_REASON(error) != PEM_R_NO_START_LINE) {
                const char* reason = ERR_reason_error_string(error);
                content.Damage =
                    reason ? QString::fromLatin1(reason) : Current_Text(text::Crypto_Error_Code).arg(error);
            }
            ERR_clear_error();
            break;
        }
        const QByteArray kind(name);
        // The three labels taken as certificates. "TRUSTED CERTIFICATE" carries extra trust data
        // and is decoded with d2i_X509_AUX.
        if (kind == "CERTIFICATE" || kind == "X509 CERTIFICATE" || kind == "TRUSTED CERTIFICATE") {
            const unsigned char* p = data;
            X509* cert =
                kind == "TRUSTED CERTIFICATE" ? d2i_X509_AUX(nullptr, &p, length) : d2i_X509(nullptr, &p, length);
            if (cert)
                content.Certificates.emplace_back(cert);
            else if (content.Damage.isEmpty())
                content.Damage = QStringLiteral("certificate");
        } else if (kind.endsWith("PRIVATE KEY")) {
            ++content.Keys;
        }
        // The name, header and data are freed on every pass, whatever the block was.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    ERR_clear_error();
    return content;
}

QString Name_Text(const X509_NAME* name)
{
    Bio_Ptr out(BIO_new(BIO_s_mem()));
    // RFC 2253 form, without escaping bytes above 127, so UTF-8 in names passes through to
    // fromUtf8. The memory BIO is not NUL-terminated, so its length is used.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out.get(), &bytes);
    return QString::fromUtf8(bytes, n);
}

// Takes the first common name in UTF-8. With no common name, or when conversion fails, it falls
// back to the whole subject.
QString Common_Name(const X509* cert)
{
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, value);
        if (n >= 0) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
            OPENSSL_free(utf8);
            return text;
        }
    }
    return Name_Text(subject);
}

// Gives an invalid QDateTime for a null or unreadable time. tm counts years from 1900 and months
// from 0.
QDateTime Time_Of(const ASN1_TIME* time)
{
    tm t{};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                     QTimeZone::utc());
}

QString Day(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

QString Key_Type(const EVP_PKEY* key)
{
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return QStringLiteral("RSA");
    case EVP_PKEY_EC:
        return QStringLiteral("EC");
    case EVP_PKEY_DSA:
        return QStringLiteral("DSA");
    case EVP_PKEY_ED25519:
        return QStringLiteral("Ed25519");
    case EVP_PKEY_ED448:
        return QStringLiteral("Ed448");
    default:
        return QString::fromLatin1(OBJ_nid2sn(EVP_PKEY_get_base_id(key)));
    }
}

// Takes the level with the larger underlying value.
Pem_Verdict::Level Worse(Pem_Verdict::Level a, Pem_Verdict::Level b)
{
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// The validity words of one certificate and how they weigh.
QString Validity(const String_Table& s, const X509* cert, const QDateTime& now, Pem_Verdict::Level& level)
{
    // Checks in order: expired, not yet valid, ending within Expiry_Warning_Days, else valid. An
    // unreadable date skips the checks that need it.
    const QDateTime from = Time_Of(X509_get0_notBefore(cert));
    const QDateTime until = Time_Of(X509_get0_notAfter(cert));
    if (until.isValid() && until < now) {
        level = Pem_Verdict::Level::Bad;
        return s[text::Cert_Expired].arg(Day(until));
    }
    if (from.isValid() && from > now) {
        level = Pem_Verdict::Level::Bad;
        return s[text::Cert_Not_Yet].arg(Day(from));
    }
    if (until.isValid() && until < now.addDays(Expiry_Warning_Days)) {
        level = Pem_Verdict::Level::Warning;
        return s[text::Cert_Expiring].arg(Day(until));
    }
    level = Pem_Verdict::Level::Good;
    return s[text::Cert_Valid].arg(Day(until));
}

// Per-certificate lines. A numbered heading is added only when there are several certificates.
// Is-CA and self-signed share one line when either applies.
void Add_Details(const String_Table& s, const Pem_Content& content, QStringList& details)
{
    const int n = static_cast<int>(content.Certificates.size());
    for (int i = 0; i < n; ++i) {
        const X509* cert = content.Certificates[static_cast<size_t>(i)].get();
        if (n > 1)
            details << s[text::Cert_Heading].arg(i + 1).arg(n);
        details << s[text::Cert_Subject].arg(Name_Text(X509_get_subject_name(cert)));
        details << s[text::Cert_Issuer].arg(Name_Text(X509_get_issuer_name(cert)));
        details << s[text::Cert_From].arg(Time_Of(X509_get0_notBefore(cert)).toString(Qt::ISODate));
        details << s[text::Cert_Until].arg(Time_Of(X509_get0_notAfter(cert)).toString(Qt::ISODate));
        if (const EVP_PKEY* key = X509_get0_pubkey(cert))
            details << s[text::Cert_Key].arg(Key_Type(key)).arg(EVP_PKEY_get_bits(key));
        QStringList facts;
        if (X509_check_ca(const_cast<X509*>(cert)) >= 1)
            facts << s[text::Cert_Is_Ca];
        if (X509_check_issued(const_cast<X509*>(cert), const_cast<X509*>(cert)) == X509_V_OK)
            facts << s[text::Self_Signed];
        if (!facts.isEmpty())
            details << facts.join(QStringLiteral(", "));
    }
}

// The verdict on a certificate box; require_ca for the server-authentication text.
Pem_Verdict Examine_Certificates(const String_Table& s, const QByteArray& pem, const QDateTime& now, bool require_ca)
{
    // A text that is only whitespace keeps the default verdict and says it is empty.
    Pem_Verdict v;
    if (pem.trimmed().isEmpty()) {
        v.Line = s[text::Pem_Empty];
        return v;
    }
    const Pem_Content content = Read_Blocks(pem);
    if (content.Certificates.empty()) {
        v.Verdict = Pem_Verdict::Level::Bad;
        // Without certificates, read damage is named first, then a private key pasted in the wrong
        // box, then plain nothing.
        v.Line = !content.Damage.isEmpty() ? s[text::Pem_Damaged].arg(content.Damage)
                 : content.Keys > 0        ? s[text::Key_In_Cert_Box]
                                           : s[text::Pem_Nothing];
        return v;
    }
    const X509* first = content.Certificates.front().get();
    QStringList parts;
    parts << (content.Certificates.size() == 1
                  ? s[text::Pem_One_Cert].arg(Common_Name(first))
                  : s[text::Pem_Certs].arg(content.Certificates.size()).arg(Common_Name(first)));
    Pem_Verdict::Level level = Pem_Verdict::Level::Good;
    // The first certificate that is not valid now names the problem; otherwise the first one's end.
    QString validity;
    for (const Cert_Ptr& cert : content.Certificates) {
        Pem_Verdict::Level one = Pem_Verdict::Level::Good;
        const QString words = Validity(s, cert.get(), now, one);
        // Replaces the words only with strictly worse ones, so the first certificate at the worst
        // level names the problem. For certificates that are Good, Warning, Bad and Warning, the
        // third one's words are used.
        if (validity.isEmpty() || static_cast<int>(one) > static_cast<int>(level))
            validity = words;
        level = Worse(level, one);
    }
    parts << validity;
    // Only the first certificate must be a CA.
    if (require_ca) {
        if (X509_check_ca(const_cast<X509*>(first)) >= 1) {
            parts << s[text::Cert_Is_Ca];
        } else {
            parts << s[text::Cert_Not_Ca];
            level = Pem_Verdict::Level::Bad;
        }
    }
    // Damage after readable certificates only raises the verdict to a warning.
    if (!content.Damage.isEmpty()) {
        parts << s[text::Pem_Damaged].arg(content.Damage);
        level = Worse(level, Pem_Verdict::Level::Warning);
    }
    v.Verdict = level;
    v.Line = parts.join(QStringLiteral("; "));
    Add_Details(s, content, v.Details);
    return v;
}

} // namespace

Pem_Verdict Examine_Server_Certificate(const String_Table& strings, const QByteArray& pem, const QDateTime& now)
{
    return Examine_Certificates(strings, pem, now, true);
}

Pem_Verdict Examine_Client_Certificate(const String_Table& strings, const QByteArray& pem, const QDateTime& now)
{
    return Examine_Certificates(strings, pem, now, false);
}

// The box is scanned first to say what it holds. The first private key is then parsed with the
// password through the callback, and request.Asked shows whether the key was encrypted.
Pem_Verdict Examine_Client_Key(const String_Table& s, const QByteArray& key_pem, const QByteArray& password,
                               const QByteArray& certificate_pem)
{
    Pem_Verdict v;
    if (key_pem.trimmed().isEmpty()) {
        v.Line = s[text::Pem_Empty];
        return v;
    }
    const Pem_Content content = Read_Blocks(key_pem);
    if (content.Keys == 0) {
        v.Verdict = Pem_Verdict::Level::Bad;
        v.Line = !content.Damage.isEmpty()       ? s[text::Pem_Damaged].arg(content.Damage)
                 : !content.Certificates.empty() ? s[text::Cert_In_Key_Box]
                                                 : s[text::Pem_Nothing];
        return v;
    }
    Password_Request request{password};
    Bio_Ptr bio = openssl::Memory_Bio(key_pem);
    ERR_clear_error();
    Key_Ptr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &openssl::Password_Callback, &request));
    QString why;
    if (!key) {
        const unsigned long error = ERR_peek_last_error();
        // The reason is kept only for an unencrypted key that fails to parse.
        const char* reason = error ? ERR_reason_error_string(error) : nullptr;
        why = reason ? QString::fromLatin1(reason) : QString();
    }
    ERR_clear_error();
    QStringList parts;
    if (request.Asked) {
        parts << s[text::Pem_Encrypted_Key];
        if (!key) {
            v.Verdict = Pem_Verdict::Level::Bad;
            // An empty password says the password is missing, any other says it is wrong.
            parts << s[password.isEmpty() ? text::Key_Password_Missing : text::Key_Password_Wrong];
            v.Line = parts.join(QStringLiteral("; "));
            return v;
        }
        parts << s[text::Key_Password_Opens];
    } else if (!key) {
        v.Verdict = Pem_Verdict::Level::Bad;
        v.Line = s[text::Pem_Damaged].arg(why);
        return v;
    } else {
        parts << s[text::Key_Not_Encrypted];
    }
    const QString kind = s[text::Pem_Key].arg(Key_Type(key.get())).arg(EVP_PKEY_get_bits(key.get()));
    if (request.Asked)
        parts[0] = kind; // "a private key (RSA, 2048 bits); the key is encrypted and the password opens it"
    else
        parts.prepend(kind);
    v.Details << s[text::Cert_Key].arg(Key_Type(key.get())).arg(EVP_PKEY_get_bits(key.get()));
    v.Verdict = Pem_Verdict::Level::Good;

    // The key is checked against the first certificate of the client text. No certificate there
    // gives a warning rather than bad.
    const Pem_Content certs = Read_Blocks(certificate_pem);
    if (certs.Certificates.empty()) {
        parts << s[text::Key_No_Cert];
        v.Verdict = Pem_Verdict::Level::Warning;
    } else if (X509_check_private_key(certs.Certificates.front().get(), key.get()) == 1) {
        parts << s[text::Key_Matches];
    } else {
        parts << s[text::Key_Mismatch];
        v.Verdict = Pem_Verdict::Level::Bad;
    }
    ERR_clear_error();
    v.Line = parts.join(QStringLiteral("; "));
    return v;
}

} // namespace kt

// The certificate inventory, on the doctor's own reader of PEM texts.
namespace kt {

namespace {

// SHA-256 of the certificate in colon-separated upper-case hex, such as "AB:CD:…". The result is
// empty if the digest fails.
QString Fingerprint(const X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &size) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex(':').toUpper());
}

Certificate_Record Record_Of(const X509* cert, const QDateTime& now)
{
    Certificate_Record record;
    record.subject = Name_Text(X509_get_subject_name(cert));
    record.issuer = Name_Text(X509_get_issuer_name(cert));
    record.fingerprint = Fingerprint(cert);
    record.not_before = Time_Of(X509_get0_notBefore(cert));
    record.not_after = Time_Of(X509_get0_notAfter(cert));
    // Without a readable end date, days_left is 0 and expired is false.
    record.days_left = record.not_after.isValid() ? Days_Left(now, record.not_after) : 0;
    record.expired = record.not_after.isValid() && record.not_after < now;
    record.not_yet_valid = record.not_before.isValid() && record.not_before > now;
    return record;
}

// Whether one of the CA certificates issued the certificate and its signature holds.
bool Signed_By_One_Of(X509* cert, const Pem_Content& cas)
{
    for (const Cert_Ptr& ca : cas.Certificates) {
        EVP_PKEY* key = X509_get0_pubkey(ca.get());
        // The CA's names must match the certificate's issuer, and its public key must verify the
        // signature.
        if (key && X509_check_issued(ca.get(), cert) == X509_V_OK && X509_verify(cert, key) == 1) {
            ERR_clear_error();
            return true;
        }
    }
    ERR_clear_error();
    return false;
}

} // namespace

qint64 Days_Left(const QDateTime& now, const QDateTime& until)
{
    const qint64 seconds = now.secsTo(until);
    // Rounds toward the past. 1.5 days ahead gives 1. Half a day past gives -43200 seconds, and
    // -((43200 + 86399) / 86400) is -1.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

std::vector<Certificate_Record> Read_Certificate_Records(const QByteArray& pem, const QDateTime& now)
{
    std::vector<Certificate_Record> records;
    // Damage in the text is ignored here, so only the certificates that decoded are listed.
    const Pem_Content content = Read_Blocks(pem);
    for (const Cert_Ptr& cert : content.Certificates)
        records.push_back(Record_Of(cert.get(), now));
    return records;
}

std::vector<Certificate_Record> Configuration_Certificates(const Par_Gen_Values& v, const String_Table& s,
                                                           const QDateTime& now)
{
    std::vector<Certificate_Record> records;
    // Nothing is listed when TLS is off. CA certificates count only with server authentication,
    // and client ones only with client authentication.
    if (!v.TLS_Enable)
        return records;
    // Adds a verdict only for expired or not-yet-valid certificates. A certificate close to its
    // end gets none.
    const auto validity = [&](Certificate_Record& record) {
        if (record.expired)
            record.verdicts << s[text::Cert_Expired].arg(Day(record.not_after));
        else if (record.not_yet_valid)
            record.verdicts << s[text::Cert_Not_Yet].arg(Day(record.not_before));
    };
    const Pem_Content cas = v.TLS_En_Server_Auth ? Read_Blocks(v.TLS_Server_Auth_Certificate.toUtf8()) : Pem_Content{};
    for (std::size_t i = 0; i < cas.Certificates.size(); ++i) {
        X509* cert = cas.Certificates[i].get();
        Certificate_Record record = Record_Of(cert, now);
        record.role = Certificate_Record::Role::Ca;
        record.element = QStringLiteral("TLS_Server_Auth_Certificate");
        validity(record);
        // The first certificate is the one the broker's must chain to: it must be a CA.
        if (i == 0 && X509_check_ca(cert) < 1)
            record.verdicts << s[text::Cert_Not_Ca];
        records.push_back(std::move(record));
    }
    if (!v.TLS_En_Client_Auth)
        return records;
    const QByteArray client_pem = v.TLS_Client_Auth_Certificate.toUtf8();
    const Pem_Content clients = Read_Blocks(client_pem);
    for (std::size_t i = 0; i < clients.Certificates.size(); ++i) {
        X509* cert = clients.Certificates[i].get();
        Certificate_Record record = Record_Of(cert, now);
        record.role = Certificate_Record::Role::Client;
        record.element = QStringLiteral("TLS_Client_Auth_Certificate");
        validity(record);
        // The key and the CA signature are checked for the first client certificate only. A key
        // verdict is added only when it is bad, and the signature check needs at least one CA
        // certificate.
        if (i == 0) {
            if (!v.TLS_Client_Auth_Key.trimmed().isEmpty()) {
                const Pem_Verdict key = Examine_Client_Key(s, v.TLS_Client_Auth_Key.toUtf8(),
                                                           v.TLS_Client_Auth_Key_Password.toUtf8(), client_pem);
                if (key.Verdict == Pem_Verdict::Level::Bad)
                    record.verdicts << key.Line;
            }
            if (!cas.Certificates.empty() && !Signed_By_One_Of(cert, cas))
                record.verdicts << s[text::Cert_Not_Signed_By_Ca];
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Returns no value when no record has a readable end date.
std::optional<QDateTime> Earliest_Expiry(const std::vector<Certificate_Record>& records)
{
    std::optional<QDateTime> earliest;
    for (const Certificate_Record& record : records) {
        if (record.not_after.isValid() && (!earliest || record.not_after < *earliest))
            earliest = record.not_after;
    }
    return earliest;
}

} // namespace kt
