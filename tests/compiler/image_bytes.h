// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

#include "compiler/compile_pipeline.h"

namespace kt::test {

inline quint32 U32_At(const QByteArray& image, qsizetype offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(image.at(offset + i));
    return v;
}

inline quint32 U16_At(const QByteArray& image, qsizetype offset)
{
    return static_cast<quint8>(image.at(offset)) | (static_cast<quint8>(image.at(offset + 1)) << 8);
}

inline quint32 U8_At(const QByteArray& image, qsizetype offset)
{
    return static_cast<quint8>(image.at(offset));
}

// Concatenates hex pieces ("AD 00 08 00", "4D515443"); blanks are ignored.
inline QByteArray Hex(std::initializer_list<const char*> pieces)
{
    QByteArray all;
    for (const char* p : pieces)
        all += QByteArray(p).replace(' ', "");
    return QByteArray::fromHex(all);
}

inline QByteArray Zeros(int n)
{
    return QByteArray(n, '\0');
}

inline Build_Outcome Build(const char* par_gen, const char* topics)
{
    Compile_Documents documents;
    if (par_gen)
        documents.par_gen = QByteArray(par_gen);
    if (topics)
        documents.topics = QByteArray(topics);
    return Build_Bank_Images(documents);
}

} // namespace kt::test
