/*
 * Checks verifyMinisign and MinisignKey::fromConfig against keys and signatures made by the real
 * minisign tool. There are three kinds of check: good signatures in both the prehashed form and
 * the legacy form are accepted; tampered bytes, foreign keys and edited trusted comments are
 * refused; malformed keys and signatures are refused.
 */
#include "app/updates/minisign.h"
#include "minisign_fixture.h"

#include <gtest/gtest.h>

using velatto::updates::MinisignKey;
using velatto::updates::verifyMinisign;

namespace {

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(signer.ok()) << "the minisign tool is missing"; }
  MinisignFixture signer;
  // The bytes begin like an ar archive and are followed by 70,000 filler bytes, so the data is
  // larger than a trivial buffer.
  const QByteArray package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(70'000, 'x');
};

}  // namespace

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheSameBytes) {
  const auto key = MinisignKey::fromConfig(signer.publicKeyConfig());
  ASSERT_TRUE(key) << key.error().toStdString();
  EXPECT_TRUE(verifyMinisign(*key, signer.sign(package), package));
  EXPECT_TRUE(verifyMinisign(*key, signer.sign(package, /*legacy=*/true), package));
}

TEST_F(Minisign, RefusesTamperedBytesOtherKeysAndAlteredComments) {
  const auto key = MinisignKey::fromConfig(signer.publicKeyConfig());
  ASSERT_TRUE(key);
  const QString signature = signer.sign(package);

  QByteArray tampered = package;
  // One changed byte in the middle must break both the prehashed signature and the legacy
  // signature.
  tampered[tampered.size() / 2] = 'y';
  EXPECT_FALSE(verifyMinisign(*key, signature, tampered));
  EXPECT_FALSE(verifyMinisign(*key, signer.sign(package, true), tampered));

  MinisignFixture stranger;
  const auto otherKey = MinisignKey::fromConfig(stranger.publicKeyConfig());
  ASSERT_TRUE(otherKey);
  const auto refused = verifyMinisign(*otherKey, signature, package);
  ASSERT_FALSE(refused);
  // A signature whose key id differs from the key is refused with this specific message, before
  // any signature maths.
  EXPECT_EQ(refused.error(), QStringLiteral("o pacote foi assinado com outra chave"));

  // Same key id, another key: the signature itself fails.
  auto impostor = *otherKey;
  // Copying the foreign key and giving it the trusted key id gets past the id match, so only the
  // signature check itself can refuse.
  impostor.keyId = key->keyId;
  EXPECT_FALSE(verifyMinisign(impostor, signature, package));

  // The trusted comment is covered by the global signature.
  QByteArray file = QByteArray::fromBase64(signature.toLatin1());
  // Only the trusted comment is edited, inside the decoded .minisig file, and the file is then
  // re-encoded. The refusal therefore comes from the global signature that covers the comment.
  file.replace("trusted comment: velatto 0.2.0", "trusted comment: velatto 9.9.9");
  EXPECT_FALSE(verifyMinisign(*key, QString::fromLatin1(file.toBase64()), package));
}

TEST_F(Minisign, RefusesMalformedKeysAndSignatures) {
  EXPECT_FALSE(MinisignKey::fromConfig(QString()));
  EXPECT_FALSE(MinisignKey::fromConfig(QStringLiteral("não é base64")));
  EXPECT_FALSE(MinisignKey::fromConfig(QString::fromLatin1(QByteArray("só uma linha").toBase64())));
  // The bare key line (second line of the .pub file) is accepted as well.
  const QByteArray pub = QByteArray::fromBase64(signer.publicKeyConfig().toLatin1());
  // Line index 1 of the decoded .pub file is the base64 key line without its comment line.
  EXPECT_TRUE(MinisignKey::fromConfig(QString::fromLatin1(pub.split('\n').at(1))));

  const auto key = MinisignKey::fromConfig(signer.publicKeyConfig());
  ASSERT_TRUE(key);
  // The three bad signatures are empty, not base64, and a comment line with no signature after it.
  for (const QString &bad :
       {QString(), QStringLiteral("%%%"),
        QString::fromLatin1(QByteArray("untrusted comment: x\n").toBase64())}) {
    EXPECT_FALSE(verifyMinisign(*key, bad, package)) << bad.toStdString();
  }
}
