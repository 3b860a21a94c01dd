#pragma once

class QApplication;
class QWebEnginePage;
class QWebEngineProfile;

namespace velatto::host {

// The program speaks Brazilian Portuguese whatever the workstation's own language: Qt's formats
// and dialogs, the web engine's language (navigator.language, Intl defaults), the
// Accept-Language of every request, and the texts of the page's native context menu.

// Before the first web engine profile exists: the engine takes its language from the default
// locale when it starts.
void useBrazilianPortuguese(QApplication &app);

void useBrazilianPortuguese(QWebEngineProfile &profile);

// The web engine ships no Portuguese texts for its own actions (Copiar, Colar, ...).
void translateWebActions(QWebEnginePage &page);

}  // namespace velatto::host
