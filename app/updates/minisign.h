#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <expected>

namespace velatto::updates {

// A minisign public key: the 8-byte key id and the Ed25519 key.
struct MinisignKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};

  // From the configured text: the base64 of the two-line public-key file (comment line, key
  // line); the bare key line is accepted too.
  static std::expected<MinisignKey, QString> fromConfig(const QString &text);
};

// Checks `data` against a detached minisign signature given as the base64 of the whole .minisig
// file: the key id must match, the signature must hold over the data (over its BLAKE2b-512 hash
// for the prehashed "ED" form, over the data itself for the legacy "Ed" form), and the global
// signature must hold over the signature and the trusted comment.
std::expected<void, QString> verifyMinisign(const MinisignKey &key, const QString &signatureText,
                                            QByteArrayView data);

}  // namespace velatto::updates
