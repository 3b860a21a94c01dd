// The smallest Qt WebEngine window: one view, one static page. Prints "loaded" when the page has
// finished loading, like velatto does with VELATTO_REPORT_LOAD set.
#include <QApplication>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1366, 768);
  QObject::connect(&view, &QWebEngineView::loadFinished, [&view](bool) {
    view.show();
    std::puts("loaded");
    std::fflush(stdout);
  });
  view.setHtml(
      QStringLiteral("<!doctype html><html lang=\"pt-BR\"><head><title>bare</title></head>"
                     "<body><div id=\"root\">Velatto</div></body></html>"));
  return QApplication::exec();
}
