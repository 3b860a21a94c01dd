/*
 * Holds the built-in white-label configuration and overlays a tenant's row onto it.
 */
#include "app/session/branding_defaults.h"

using namespace Qt::StringLiterals;

namespace velatto::session {

const QJsonObject &brandingDefaults() {
  // A function-local static, built once on the first call and returned by const reference, so
  // callers share one object and must copy it to change it.
  static const QJsonObject defaults{
      {u"ativo"_s, true},
      {u"nome_empresa"_s, u"Velatto"_s},
      {u"nome_curto"_s, u"VT"_s},
      {u"slogan"_s, u"Sistema de Ingressos"_s},
      {u"logo_url"_s, u"/logo_colorida_svg.svg"_s},
      {u"logo_branco_url"_s, u"/logo_branca_svg.svg"_s},
      {u"favicon_url"_s, u"/favicon.ico"_s},
      {u"endereco_pais"_s, u"Brasil"_s},
      {u"cor_primaria"_s, u"262 83% 58%"_s},
      {u"cor_primaria_light"_s, u"262 83% 68%"_s},
      {u"cor_primaria_dark"_s, u"262 83% 48%"_s},
      {u"cor_secundaria"_s, u"262 83% 90%"_s},
      {u"cor_accent"_s, u"262 83% 95%"_s},
      {u"cor_sidebar"_s, u"262 83% 25%"_s},
      {u"cor_sidebar_accent"_s, u"262 83% 35%"_s},
      {u"cor_success"_s, u"142 76% 36%"_s},
      {u"cor_warning"_s, u"38 92% 50%"_s},
      {u"cor_destructive"_s, u"0 84% 60%"_s},
      {u"cor_info"_s, u"199 89% 48%"_s},
      {u"cor_header_bg"_s, u"#5b21b6"_s},
      {u"cor_footer_bg"_s, u"#1f1f2e"_s},
      {u"cor_footer_gradient"_s, u"#14141f"_s},
      {u"meta_title"_s, u"Sistema de Ingressos"_s},
      {u"meta_description"_s, u"Compre seus ingressos de forma rapida e segura."_s},
  };
  return defaults;
}

QJsonObject mergeOverDefaults(const QJsonObject &row) {
  QJsonObject merged = brandingDefaults();
  // Null and undefined fields are skipped, but empty strings are not, and keys absent from the
  // defaults are added. E.g. {nome_empresa: "X", cor_primaria: null} gives "X" with the default
  // "262 83% 58%" color.
  for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
    if (!it.value().isNull() && !it.value().isUndefined()) merged.insert(it.key(), it.value());
  }
  return merged;
}

}  // namespace velatto::session
