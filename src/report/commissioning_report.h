// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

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
// A long table of the report (a topic table, the findings): its heading and what it says of its rows
// (either may be empty), the column titles and one line of plain texts per row. A marked cell stands
// for no value (shown in italics).
struct Report_Table final {
    struct Row final {
        QStringList cells;
        quint32 marked = 0; // bit n: cell n is the placeholder of an empty value
    };
    QString section; // the heading of the section the table opens
    QString heading;
    QString note;
    QStringList columns; // empty when no row is in use
    std::vector<Row> rows;
    int rows_per_html_table = 0; // in HTML, tables of this many rows one under the other (0: one table)
};

// A part of the report's body: HTML sections, or a long table.
struct Report_Part final {
    QString html;
    Report_Table table; // when html is empty
    // The part stands on one page: where the page it would start on has no room for it, it starts
    // on the next (a part taller than a page goes on over pages as any other).
    bool keep_together = false;
};

struct Commissioning_Report final {
    QString configuration;          // the configuration's name
    QString title;                  // the heading of the first page
    QString header;                 // the header of every page: names the configuration
    QString page_number;            // "Page %1 of %2"
    std::vector<Report_Part> parts; // the body in order; pictures named by Report_Picture::name
    std::vector<Report_Picture> pictures;

    // The whole body as HTML, the tables included.
    QString Body_Html() const;
};

// The report of the configuration in conf_dir (named conf_name): both documents read once through
// the storage layer, the certificates judged at now, the history entry that is newest. job_dir: the
// program's job folder, whose lock tells whether a pending entry is still being sent (empty: a
// pending entry is shown as pending).
Commissioning_Report Make_Commissioning_Report(const QString& conf_dir, const QString& conf_name,
                                               const String_Table& strings,
                                               const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                               const QString& job_dir = {});

} // namespace kt
