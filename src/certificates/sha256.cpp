// SPDX-License-Identifier: MIT
#include "certificates/sha256.h"

#include <openssl/evp.h>

#include <memory>

namespace kt {

QByteArray Sha256_Hex(std::initializer_list<QByteArrayView> parts)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Each step runs only while ok is still true, so the first failure skips the rest and the
    // function returns an empty array rather than a partial digest.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const QByteArrayView part : parts)
        ok = ok && EVP_DigestUpdate(context.get(), part.data(), std::size_t(part.size())) == 1;
    ok = ok && EVP_DigestFinal_ex(context.get(), digest, &size) == 1;
    if (!ok)
        return {};
    // For SHA-256, size comes back as 32, so the result is 64 lower-case hex characters.
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

} // namespace kt
