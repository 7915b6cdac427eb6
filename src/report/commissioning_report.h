// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace kt {

class String_Table;

// A picture of the report, named in its body by name and shown at size (its image may be drawn
// finer, for print).
struct Report_Picture final {
    QString name;
    QImage image;
    QSize shown;
};

// The record of a configuration an engineer hands over after commissioning: what the device is set
// to (DeviceNet, Ethernet, Wi-Fi, NTP, the broker, TLS with each certificate's subject, issuer and
// expiry), the data map of both arrays, the topic rows in use, the findings that remain and the
// last update with its images. Secrets are shown as hidden. The same content gives the HTML and
// the PDF (report_output.h), in the language of the string table it was made with.
struct Commissioning_Report final {
    QString configuration; // the configuration's name
    QString title;         // the heading of the first page
    QString header;        // the header of every page: names the configuration
    QString page_number;   // "Page %1 of %2"
    QString body_html;     // the sections; pictures named by Report_Picture::name
    std::vector<Report_Picture> pictures;
};

// The report of the configuration in conf_dir (named conf_name): both documents read once through
// the storage layer, the certificates judged at now, the history entry that is newest.
Commissioning_Report Make_Commissioning_Report(const QString& conf_dir, const QString& conf_name,
                                               const String_Table& strings,
                                               const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace kt
