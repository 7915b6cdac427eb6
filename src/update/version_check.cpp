// SPDX-License-Identifier: MIT
#include "update/version_check.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include "state/program_state.h"
#include "common/int_conversion.h"
#include "common/ip_address.h"

namespace kt {

QString Qt_Http_Fetch::Get(const QUrl& url)
{
    QNetworkAccessManager manager;
    manager.setCookieJar(nullptr);
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(Timeout_Ms);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A guard beside the transfer limit: the wait never outlasts it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(Timeout_Ms + 500);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QString body;
    if (reply->error() == QNetworkReply::NoError)
        body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return body;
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
    const QString r = Trim_Controls(reply).toUpper();
    if (r.isEmpty() || r == QStringLiteral("VER. 0.000"))
        return false;
    const int local = Conv_Version(local_version);
    const int remote = Conv_Version(Trim_Controls(reply));
    return local != -1 && remote != -1 && local < remote;
}

bool Check_Version(Http_Fetch& fetch, const QUrl& url)
{
    return Is_Newer_Version(fetch.Get(url), Software_Version);
}

} // namespace kt
