// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QObject;

namespace kt {

// One HTTP GET whose answer arrives later, through the event loop: the body, or an empty text on
// any failure (no connection, HTTP error, time limit). Nothing waits for it.
class Http_Fetch {
  public:
    using Done = std::function<void(const QString& body)>;
    virtual ~Http_Fetch() = default;
    // Starts the request and returns; done runs once with its answer (a fake may answer at once),
    // unless receiver is gone by then.
    virtual void Get(const QUrl& url, QObject* receiver, Done done) = 0;
};

// The real fetch over Qt Network: no cookies, a time limit so a dead server never keeps a request
// open.
class Qt_Http_Fetch final : public Http_Fetch {
  public:
    explicit Qt_Http_Fetch(int timeout_ms = 10000);
    ~Qt_Http_Fetch() override;
    void Get(const QUrl& url, QObject* receiver, Done done) override;

  private:
    int Timeout_Ms;
    std::unique_ptr<QNetworkAccessManager> Manager;
};

// The address of the maker's version service for this program.
QUrl Version_Url(const QString& host = QStringLiteral("www.velmor.example"));

// A version text ("VER. 1.002" or "1.002") as an integer (1002), or -1.
int Conv_Version(const QString& text);

// True when the server's reply names a newer version than the local one.
bool Is_Newer_Version(const QString& reply, const QString& local_version);

// Asks the server whether a newer version exists and returns at once; done runs later with the
// answer (every failure means no), unless receiver is gone by then.
void Check_Version(Http_Fetch& fetch, QObject* receiver, std::function<void(bool newer)> done,
                   const QUrl& url = Version_Url());

} // namespace kt
