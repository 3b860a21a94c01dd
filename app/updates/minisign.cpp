/*
 * Reads minisign public keys and checks detached minisign signatures with libsodium's Ed25519 and
 * BLAKE2b. MinisignKey::fromConfig accepts either the bare base64 key line or the base64 of the
 * whole two-line key file, and fills the key id and key. verifyMinisign decodes the base64 of a
 * four-line .minisig file, then checks the algorithm tag and key id. It then checks the data
 * signature and finally the global signature over the signature plus the trusted comment. Every
 * failure returns a Portuguese message instead of throwing.
 */
#include "app/updates/minisign.h"

#include <QList>

#include <sodium.h>

#include <cstring>

namespace velatto::updates {

namespace {

// 2 bytes of algorithm tag, 8 of key id, 32 of Ed25519 public key: 42 decoded bytes in all.
constexpr qsizetype kKeyBytes = 2 + 8 + 32;
// 2 bytes of algorithm tag, 8 of key id, 64 of Ed25519 signature: 74 decoded bytes.
constexpr qsizetype kSignatureBytes = 2 + 8 + 64;
constexpr qsizetype kGlobalBytes = 64;

// The function-local static runs sodium_init once per process; a result of 1 (already initialised)
// counts as ready, only -1 does not.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Surrounding whitespace is trimmed first, and any character outside the base64 alphabet fails the
// whole decode rather than being skipped.
std::expected<QByteArray, QString> strictBase64(QByteArrayView text) {
  auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toByteArray(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::unexpected(QStringLiteral("base64 inválido"));
  return *decoded;
}

// The non-empty lines of a minisign file.
QList<QByteArray> lines(const QByteArray &file) {
  // Blank lines are dropped and a trailing CR is removed, so LF and CRLF files give the same list
  // and the callers' line counts ignore empty lines.
  QList<QByteArray> result;
  for (QByteArray line : file.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) result.append(line);
  }
  return result;
}

bool verifyEd25519(const unsigned char *signature, QByteArrayView message, const MinisignKey &key) {
  return crypto_sign_verify_detached(
             signature, reinterpret_cast<const unsigned char *>(message.data()),
             static_cast<unsigned long long>(message.size()), key.key.data()) == 0;
}

}  // namespace

std::expected<MinisignKey, QString> MinisignKey::fromConfig(const QString &text) {
  const QString fault = QStringLiteral("chave pública de atualização inválida");
  // The first decode tells the two accepted forms apart: a bare key line itself decodes to exactly
  // 42 bytes, while a whole key file decodes to text.
  const auto outer = strictBase64(text.toLatin1());
  if (!outer) return std::unexpected(fault);
  QByteArray keyLine;
  if (outer->size() == kKeyBytes) {
    keyLine = text.toLatin1();  // the bare key line
  } else {
    // The decoded file must hold exactly the comment line and the key line after blank lines are
    // dropped.
    const auto fileLines = lines(*outer);
    if (fileLines.size() != 2 || !fileLines.first().startsWith("untrusted comment:"))
      return std::unexpected(fault);
    keyLine = fileLines.at(1);
  }
  const auto raw = strictBase64(keyLine);
  // Only the "Ed" tag is accepted for keys; after this check raw holds exactly 42 bytes, so
  // offsets 2 to 41 below are in range.
  if (!raw || raw->size() != kKeyBytes || !raw->startsWith("Ed")) return std::unexpected(fault);
  MinisignKey key;
  // Element-wise copy: gcc's bounds analysis under the sanitizers cannot see the size check above
  // and flags a memcpy from constData() as reading QByteArray's shared empty buffer.
  const auto copyFrom = [&raw](qsizetype offset, auto &target) {
    for (std::size_t i = 0; i < target.size(); ++i)
      target[i] = static_cast<unsigned char>(raw->at(offset + static_cast<qsizetype>(i)));
  };
  // Bytes 2 to 9 are the key id and bytes 10 to 41 the public key, matching the layout in
  // kKeyBytes.
  copyFrom(2, key.keyId);
  copyFrom(10, key.key);
  return key;
}

std::expected<void, QString> verifyMinisign(const MinisignKey &key, const QString &signatureText,
                                            QByteArrayView data) {
  if (!sodiumReady()) return std::unexpected(QStringLiteral("libsodium indisponível"));
  const QString malformed = QStringLiteral("assinatura do pacote malformada");
  // The whole .minisig file arrives base64-encoded, so it is decoded once before its lines are
  // split.
  const auto file = strictBase64(signatureText.toLatin1());
  if (!file) return std::unexpected(malformed);
  const auto fileLines = lines(*file);
  // Four non-empty lines: untrusted comment, signature, trusted comment, global signature.
  if (fileLines.size() != 4 || !fileLines.at(0).startsWith("untrusted comment:") ||
      !fileLines.at(2).startsWith("trusted comment: "))
    return std::unexpected(malformed);
  const auto signature = strictBase64(fileLines.at(1));
  const auto global = strictBase64(fileLines.at(3));
  if (!signature || signature->size() != kSignatureBytes || !global ||
      global->size() != kGlobalBytes)
    return std::unexpected(malformed);

  const QByteArray algorithm = signature->left(2);
  // "ED" means the signature covers the BLAKE2b hash of the data, "Ed" means it covers the data
  // itself; any other tag is refused.
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed")
    return std::unexpected(QStringLiteral("algoritmo de assinatura desconhecido"));
  // The key id sits at bytes 2 to 9 of the decoded signature; a mismatch is reported apart from a
  // failed signature so the message names the wrong key.
  if (std::memcmp(signature->constData() + 2, key.keyId.data(), 8) != 0)
    return std::unexpected(QStringLiteral("o pacote foi assinado com outra chave"));

  const auto *sig = reinterpret_cast<const unsigned char *>(signature->constData() + 10);
  bool valid = false;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is an unkeyed BLAKE2b-512 digest of the whole
    // data.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(data.data()),
                       static_cast<unsigned long long>(data.size()), nullptr, 0);
    valid =
        verifyEd25519(sig, QByteArrayView(reinterpret_cast<const char *>(hash), sizeof hash), key);
  } else {
    valid = verifyEd25519(sig, data, key);
  }
  if (!valid) return std::unexpected(QStringLiteral("a assinatura não confere com o pacote"));

  // The trusted comment is signed together with the signature.
  const QByteArray comment = fileLines.at(2).mid(qsizetype(qstrlen("trusted comment: ")));
  // The global signature covers the 64 raw signature bytes followed by the trusted comment's text
  // without its "trusted comment: " prefix, so editing the comment breaks it.
  const QByteArray signedPart = signature->mid(10, 64) + comment;
  if (!verifyEd25519(reinterpret_cast<const unsigned char *>(global->constData()), signedPart, key))
    return std::unexpected(QStringLiteral("o comentário confiável da assinatura foi adulterado"));
  return {};
}

}  // namespace velatto::updates
