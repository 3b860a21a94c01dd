/*
 * Sets the program's language to Brazilian Portuguese at three levels. The first is the
 * application's default locale plus Qt's base translations. The second is the Accept-Language that
 * a profile sends, and the third is the visible texts of a page's built-in web actions. Each
 * function acts on the object passed to it, so every profile and every page needs its own call.
 */
#include "host/brazilian_locale.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace velatto::host {

void useBrazilianPortuguese(QApplication &app) {
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  QLocale::setDefault(brazil);
  // The translator is parented to the application so it lives as long as the application. load
  // tries file names built from the locale, such as qtbase_pt_BR, in Qt's translations folder; if
  // none is found, nothing is installed.
  auto *translator = new QTranslator(&app);
  if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
}

void useBrazilianPortuguese(QWebEngineProfile &profile) {
  // Brazilian Portuguese is listed first, with plain Portuguese as the fallback.
  profile.setHttpAcceptLanguage(QStringLiteral("pt-BR,pt"));
}

void translateWebActions(QWebEnginePage &page) {
  using Action = QWebEnginePage::WebAction;
  // The texts are UTF-8 literals decoded with fromUtf8, so accented letters such as those in
  // "Avançar" arrive intact.
  const struct {
    Action action;
    const char *text;
  } texts[] = {
      {Action::Back, "Voltar"},
      {Action::Forward, "Avançar"},
      {Action::Stop, "Parar"},
      {Action::Reload, "Recarregar"},
      {Action::ReloadAndBypassCache, "Recarregar sem cache"},
      {Action::Cut, "Recortar"},
      {Action::Copy, "Copiar"},
      {Action::Paste, "Colar"},
      {Action::PasteAndMatchStyle, "Colar sem formatação"},
      {Action::Undo, "Desfazer"},
      {Action::Redo, "Refazer"},
      {Action::SelectAll, "Selecionar tudo"},
      {Action::Unselect, "Desfazer seleção"},
      {Action::CopyLinkToClipboard, "Copiar endereço do link"},
      {Action::OpenLinkInThisWindow, "Abrir link"},
      {Action::OpenLinkInNewWindow, "Abrir link em nova janela"},
      {Action::OpenLinkInNewTab, "Abrir link em nova guia"},
      {Action::DownloadLinkToDisk, "Salvar link como..."},
      {Action::CopyImageToClipboard, "Copiar imagem"},
      {Action::CopyImageUrlToClipboard, "Copiar endereço da imagem"},
      {Action::DownloadImageToDisk, "Salvar imagem como..."},
      {Action::SavePage, "Salvar página"},
      {Action::ViewSource, "Exibir código-fonte"},
      {Action::InspectElement, "Inspecionar"},
      {Action::ToggleBold, "Negrito"},
      {Action::ToggleItalic, "Itálico"},
      {Action::ToggleUnderline, "Sublinhado"},
  };
  for (const auto &entry : texts) {
    // The null check skips any action for which the page returns no QAction.
    if (auto *action = page.action(entry.action)) action->setText(QString::fromUtf8(entry.text));
  }
}

}  // namespace velatto::host
