// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <memory>

#include <openssl/bio.h>

namespace kt::openssl {

struct Bio_Free {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio_Ptr = std::unique_ptr<BIO, Bio_Free>;

// A read-only memory BIO over bytes, which must outlive it.
inline Bio_Ptr Memory_Bio(const QByteArray& bytes)
{
    return Bio_Ptr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// The key password handed to OpenSSL, which asks for it only when the key is encrypted.
struct Password_Request {
    QByteArray Password;
    bool Asked = false;
};

// pem_password_cb over a Password_Request.
inline int Password_Callback(char* buf, int size, int, void* user)
{
    auto* request = static_cast<Password_Request*>(user);
    request->Asked = true;
    const int n = static_cast<int>(qMin<qsizetype>(request->Password.size(), size));
    if (n > 0)
        std::memcpy(buf, request->Password.constData(), static_cast<size_t>(n));
    return n;
}

} // namespace kt::openssl
