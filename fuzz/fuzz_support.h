// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace kt::fuzz {

// One application object for the whole run, for anything in Qt that looks for it.
inline void Start_Application()
{
    static int argc = 1;
    static char name[] = "kt_fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals may already be gone.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The input as bytes, copied, so a reader can never see past its end.
inline QByteArray Input_Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace kt::fuzz

#define KT_FUZZ_INITIALIZE                                                                                             \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                 \
    {                                                                                                                  \
        kt::fuzz::Start_Application();                                                                                 \
        return 0;                                                                                                      \
    }
