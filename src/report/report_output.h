// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace kt {

struct Commissioning_Report;

enum class Report_Format { Html, Pdf };

// The report as one HTML file that needs nothing beside it: the pictures are inside it, and when
// printed every page carries the header and its number.
QByteArray Report_Html(const Commissioning_Report& report);

// The report as PDF (A4): the same content, every page headed by the header and numbered "Page N
// of M". Needs a QGuiApplication (fonts); error receives why nothing was made. When cancel turns
// true it stops at the next page and makes nothing.
QByteArray Report_Pdf(const Commissioning_Report& report, QString* error = nullptr,
                      const std::atomic<bool>* cancel = nullptr);

// The format a file name asks for: .pdf is PDF, anything else HTML.
Report_Format Report_Format_Of(const QString& path);

// Writes the report in the format to the path as one atomic save. Returns the error text, empty on
// success. A PDF cancelled (see Report_Pdf) writes nothing.
QString Save_Report(const QString& path, const Commissioning_Report& report, Report_Format format,
                    const std::atomic<bool>* cancel = nullptr);

} // namespace kt
