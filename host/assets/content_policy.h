#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velatto::assets {

// The policy for one HTML response: `script-src` gains the document's inline-script hashes and a
// nonce for the scripts the host injects; every other directive (style-src in particular, so its
// 'unsafe-inline' keeps working) stays as configured.
QString policyForDocument(const QString &basePolicy, const QStringList &scriptHashes,
                          const QString &nonce);

// A fresh random nonce (base64 of 16 random bytes).
QString makeNonce();

// Writes the policy as the document's first <head> element (the scheme handler cannot send
// headers), followed by the host's own script carrying the nonce.
QByteArray prepareDocument(const QByteArray &html, const QString &policy, const QString &nonce,
                           const QByteArray &hostScript);

}  // namespace velatto::assets
