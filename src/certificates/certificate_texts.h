// SPDX-License-Identifier: MIT
#pragma once

// String-table indices of the certificate doctor's texts.
namespace kt::text {

// Certificate doctor (parameter editor's TLS panel)
inline constexpr int Pem_Empty = 665;
inline constexpr int Pem_Nothing = 666;       // no certificate or key found
inline constexpr int Pem_One_Cert = 667;      // a certificate for %1
inline constexpr int Pem_Certs = 668;         // %1 certificates, the first for %2
inline constexpr int Pem_Key = 669;           // a private key (%1, %2 bits)
inline constexpr int Pem_Encrypted_Key = 670; // an encrypted private key
inline constexpr int Cert_Subject = 671;      // Subject: %1
inline constexpr int Cert_Issuer = 672;       // Issuer: %1
inline constexpr int Cert_From = 673;         // Valid from: %1
inline constexpr int Cert_Until = 674;        // Valid until: %1
inline constexpr int Cert_Expired = 675;      // expired on %1
inline constexpr int Cert_Not_Yet = 676;      // not yet valid (from %1)
inline constexpr int Cert_Expiring = 677;     // expires within 30 days (%1)
inline constexpr int Cert_Valid = 678;        // valid until %1
inline constexpr int Cert_Key = 679;          // Key: %1, %2 bits
inline constexpr int Cert_Is_Ca = 680;        // a CA certificate
inline constexpr int Cert_Not_Ca = 681;       // not a CA certificate
inline constexpr int Key_Matches = 682;
inline constexpr int Key_Mismatch = 683;
inline constexpr int Key_Password_Opens = 684;
inline constexpr int Key_Password_Wrong = 685;
inline constexpr int Key_Password_Missing = 686;
inline constexpr int Key_Not_Encrypted = 687;
inline constexpr int Details_Button = 688;
inline constexpr int Self_Signed = 689;
inline constexpr int Key_In_Cert_Box = 690; // a private key where a certificate belongs
inline constexpr int Cert_In_Key_Box = 691; // a certificate where the key belongs
inline constexpr int Cert_Heading = 692;    // Certificate %1 of %2
inline constexpr int Details_Title = 693;   // Certificate details
inline constexpr int Key_No_Cert = 694;     // no client certificate to compare the key with
inline constexpr int Pem_Damaged = 695;     // a PEM block that cannot be read: %1

} // namespace kt::text
