// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace kt {

// One HTTP GET returning the body, or an empty text on any failure (no connection, HTTP error,
// time limit).
class Http_Fetch {
  public:
    virtual ~Http_Fetch() = default;
    virtual QString Get(const QUrl& url) = 0;
};

// The real fetch over Qt Network: no cookies, a time limit so a dead server never hangs the window.
class Qt_Http_Fetch final : public Http_Fetch {
  public:
    explicit Qt_Http_Fetch(int timeout_ms = 10000) : Timeout_Ms(timeout_ms) {}
    QString Get(const QUrl& url) override;

  private:
    int Timeout_Ms;
};

// The address of the maker's version service for this program.
QUrl Version_Url(const QString& host = QStringLiteral("www.velmor.example"));

// A version text ("VER. 1.002" or "1.002") as an integer (1002), or -1.
int Conv_Version(const QString& text);

// True when the server's reply names a newer version than the local one.
bool Is_Newer_Version(const QString& reply, const QString& local_version);

// Asks the server and tells whether a newer version exists; every failure means no.
bool Check_Version(Http_Fetch& fetch, const QUrl& url = Version_Url());

} // namespace kt
