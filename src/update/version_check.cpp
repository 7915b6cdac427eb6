// SPDX-License-Identifier: MIT
#include "update/version_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/product_info.h"

namespace kt {

// Only the limit is kept here; the network manager is made on the first Get, so a fetch that never
// asks costs no network setup.
Qt_Http_Fetch::Qt_Http_Fetch(int timeout_ms) : Timeout_Ms(timeout_ms) {}

Qt_Http_Fetch::~Qt_Http_Fetch() = default;

void Qt_Http_Fetch::Get(const QUrl& url, QObject* receiver, Done done)
{
    // One manager is made on the first call and reused by every later Get. It keeps no cookie jar,
    // and it follows a redirect only when the redirect does not go from HTTPS to plain HTTP.
    if (!Manager) {
        Manager = std::make_unique<QNetworkAccessManager>();
        Manager->setCookieJar(nullptr);
        Manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The transfer timeout aborts the reply once no data has moved for Timeout_Ms.
    request.setTransferTimeout(Timeout_Ms);
    QNetworkReply* reply = Manager->get(request);
    // A guard beside the transfer limit: the request never outlasts it.
    auto* guard = new QTimer(reply);
    // The timer is a child of the reply, so it is deleted with it. It fires half a second after
    // the transfer limit, at 10500 ms for the default 10000, and its abort ends the reply with an
    // error.
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard->start(Timeout_Ms + 500);
    // The QPointer turns null when the receiver is destroyed, so done is skipped for a receiver
    // that went away before the answer came.
    const QPointer<QObject> alive(receiver);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, alive, done = std::move(done)] {
        // The reply is scheduled for deletion before the receiver check, so it is freed even when
        // nobody is left to hear the answer.
        reply->deleteLater();
        if (!alive)
            return;
        // Any error gives an empty body, which Is_Newer_Version reads as "nothing newer".
        done(reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString());
    });
}

QUrl Version_Url(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPath(QStringLiteral("/home/download/GetversionSW.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("nomesw"), Software_Code);
    url.setQuery(query);
    return url;
}

// The text after the first blank is taken, or the whole text when there is no blank. For "VER.
// 1.002" that is "1.002": characters 0, 2, 3 and 4 give "1002", so the result is 1002. A text
// shorter than five characters, or one whose picked characters are not digits, gives -1.
int Conv_Version(const QString& text)
{
    const qsizetype blank = text.indexOf(u' ');
    const QString v = Trim_Controls(blank >= 0 ? text.mid(blank + 1) : text);
    if (v.size() < 5)
        return -1;
    // The decimal point (the second character) is skipped.
    return Str_To_Int_Def(QString(v[0]) + v[2] + v[3] + v[4], -1);
}

bool Is_Newer_Version(const QString& reply, const QString& local_version)
{
    // An empty reply or the reply "VER. 0.000" is refused before any comparison is made. Otherwise
    // both versions must convert, and the remote one must be strictly greater.
    const QString r = Trim_Controls(reply).toUpper();
    if (r.isEmpty() || r == QStringLiteral("VER. 0.000"))
        return false;
    const int local = Conv_Version(local_version);
    const int remote = Conv_Version(Trim_Controls(reply));
    return local != -1 && remote != -1 && local < remote;
}

void Check_Version(Http_Fetch& fetch, QObject* receiver, std::function<void(bool newer)> done, const QUrl& url)
{
    // Every failed fetch arrives here as an empty body, so done receives false.
    fetch.Get(url, receiver,
              [done = std::move(done)](const QString& body) { done(Is_Newer_Version(body, Software_Version)); });
}

} // namespace kt
