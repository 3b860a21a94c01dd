/*
 * Tests the voucher from its data to the printed file. voucherContents picks the people who have a
 * code and works out the visit day and the observation lines. layoutVoucher turns that into pages
 * of shapes, which the tests inspect directly, and voucherFileName builds a file name that every
 * system accepts. VoucherPrinter renders a real PDF into a temporary download folder, and pdfinfo,
 * pdftotext, pdftoppm and zbarimg read it back so that the scanned QR codes can be compared with
 * the request. The fixture builds the printer lazily from a manual clock, a fake notifier, a
 * scripted transport that serves only the logo and a recording console, so each case can change
 * branding or renderer first.
 */
#include "app/platform/download_folder.h"
#include "app/sales/checkout/post_sale.h"
#include "app/sales/documents/pdf/pdf_renderer.h"
#include "app/sales/documents/voucher_layout.h"
#include "app/sales/documents/voucher_printer.h"
#include "fake_notifier.h"
#include "manual_clock.h"
#include "recording_console.h"
#include "scripted_transport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

// The ticket voucher: who gets a card and a code, how the pages are laid out, and the real PDF
// read back with poppler (text, pages) and zbar (every QR code scanned from the rendered pages).
using namespace velatto;
using namespace velatto::sales;
using velatto::platform::ToastKind;

namespace {

// Builds an epoch time from local wall-clock fields in one fixed month, so the footer shows the
// same time in any time zone; localMs(14, 10, 30) gives the "10:30" stamp that a case below
// expects.
qint64 localMs(int day, int hour, int minute) {
  return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Codes shaped like the backend's (8 to 32 characters).
QString codeOf(int n) {
  // Pads n with zeros to eight digits between a fixed prefix and suffix, so codeOf(1) is
  // "VT00000001QX", twelve characters, inside the 8 to 32 range.
  return QStringLiteral("VT%1QX").arg(n, 8, 10, QLatin1Char('0'));
}

// CPF and birth date are absent by default, so a card can be checked without those lines; the code
// comes last in the struct even though it is the second argument here.
VoucherPerson person(const QString &name, const QString &code, std::optional<QString> cpf = {},
                     std::optional<QString> birth = {}) {
  return VoucherPerson{name, std::move(cpf), std::move(birth), code};
}

// Every item has the same product name; a test passes an empty lot to show that the card then
// falls back to that product name.
VoucherItem item(const QString &id, const QString &day, QList<VoucherPerson> people,
                 QStringList instructions = {}, const QString &lot = QStringLiteral("Adulto")) {
  return VoucherItem{id,
                     QStringLiteral("Passaporte Parque"),
                     lot,
                     day,
                     std::move(instructions),
                     std::move(people)};
}

// An order of `count` persons on one day.
VoucherRequest order(int count, const QString &email = QStringLiteral("maria@exemplo.com.br")) {
  // Every person gets the same CPF and a code numbered after their position, so the layout cases
  // differ only in how many people there are.
  VoucherRequest request;
  request.numeroPedido = QStringLiteral("20261214-0042");
  request.clienteNome = QStringLiteral("Maria da Silva");
  request.clienteEmail = email;
  request.dataIngresso = QStringLiteral("2026-12-14");
  QList<VoucherPerson> people;
  for (int i = 1; i <= count; ++i)
    people << person(QStringLiteral("Pessoa %1").arg(i), codeOf(i), QStringLiteral("52998224725"));
  request.itens = {item(QStringLiteral("i1"), request.dataIngresso, people)};
  return request;
}

// Paints a flat colour with a second colour in the top-left quarter and encodes it as PNG, giving
// prepareLogo and the fake logo server a real image of any size.
QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(31, 148, 92));
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(250, 180, 40));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

documents::PreparedImage logoOf(int width, int height) {
  // Dereferences the optional without checking it, so callers must pass sizes that prepareLogo
  // accepts.
  return *documents::PdfRenderer().prepareLogo(pngOf(width, height));
}

template <typename T>
QList<T> shapesOf(const documents::Page &page) {
  QList<T> found;
  for (const auto &shape : page.shapes) {
    if (const auto *typed = std::get_if<T>(&shape)) found << *typed;
  }
  return found;
}

QStringList textsOf(const documents::Page &page) {
  QStringList texts;
  for (const auto &text : shapesOf<documents::Text>(page)) texts << text.text;
  return texts;
}

// The QR codes of person cards (36 mm) on each page.
QList<int> cardsPerPage(const documents::Document &document) {
  QList<int> counts;
  for (const auto &page : document.pages) {
    int n = 0;
    // Only size-36 codes count, so the order's own code on the first page does not count as a
    // card; the counts of each case add up to its number of people.
    for (const auto &code : shapesOf<documents::QrCode>(page)) n += code.size == 36 ? 1 : 0;
    counts << n;
  }
  return counts;
}

// An exit code of -1 and empty output mark a tool that did not finish in time.
struct Tool {
  QString out;
  int exitCode = -1;
};

Tool run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  // Waits at most 120 seconds; on a timeout the default Tool comes back, so a hung tool fails the
  // checks instead of blocking the run.
  if (!process.waitForFinished(120'000)) return {};
  return {QString::fromUtf8(process.readAllStandardOutput()), process.exitCode()};
}

// A PDF as a reader sees it: its page count, its text and every QR code scanned from its pages
// rendered at print resolution.
struct ReadBack {
  int pages = 0;
  QString text;
  QStringList codes;
};

// Page count comes from pdfinfo, text from pdftotext in layout mode written to standard output,
// and codes from pdftoppm page images scanned by zbarimg.
ReadBack readBack(const QString &pdf) {
  ReadBack back;
  const Tool info = run(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_EQ(info.exitCode, 0) << "pdfinfo " << pdf.toStdString();
  for (const auto &line : info.out.split(u'\n')) {
    // "Pages:" is six characters long, so mid(6) leaves the padded number, which trimmed then
    // cleans up.
    if (line.startsWith(QLatin1String("Pages:"))) back.pages = line.mid(6).trimmed().toInt();
  }
  back.text =
      run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
  QTemporaryDir images;
  // When this variable is set, the page images and a copy of the PDF stay on disk so a failure can
  // be looked at.
  if (qEnvironmentVariableIsSet("VELATTO_KEEP_VOUCHER_PAGES")) {
    images.setAutoRemove(false);
    QFile::copy(pdf, images.filePath(QStringLiteral("voucher.pdf")));
  }
  // A gate's camera looks at one card at a time; a scan of a whole page may miss one code among
  // several at a given resolution, so each page is read at two and the codes found are joined.
  QSet<QString> found;
  for (const char *dpi : {"200", "300"}) {
    // The prefix carries the resolution, so the second pass does not overwrite the first pass's
    // images and the entryList filter picks only the files of the current pass.
    const QString prefix = images.filePath(QStringLiteral("page%1").arg(QLatin1String(dpi)));
    EXPECT_EQ(run(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QLatin1String(dpi), QStringLiteral("-png"), pdf, prefix})
                  .exitCode,
              0);
    for (const auto &name :
         QDir(images.path())
             .entryList({QStringLiteral("page%1*.png").arg(QLatin1String(dpi))}, QDir::Files)) {
      const Tool scan = run(QStringLiteral("zbarimg"),
                            {QStringLiteral("-q"), QStringLiteral("--raw"), images.filePath(name)});
      // With -q and --raw, zbarimg prints each decoded payload on its own line; the set drops the
      // codes that both resolutions found.
      for (const auto &line : scan.out.split(u'\n', Qt::SkipEmptyParts)) found << line.trimmed();
    }
  }
  // Sorting lets the codes be compared with expectedCodes regardless of the order in which they
  // were scanned.
  back.codes = QStringList(found.begin(), found.end());
  back.codes.sort();
  return back;
}

// A renderer that fails in the ways a real one can.
class BrokenRenderer final : public documents::DocumentRenderer {
 public:
  // Refuses returns an error string and Throws raises an exception; logo preparation still uses
  // the real renderer, so only the PDF step fails.
  enum class Mode { Refuses, Throws };
  explicit BrokenRenderer(Mode mode) : mode_(mode) {}
  std::optional<documents::PreparedImage> prepareLogo(const QByteArray &data) override {
    return documents::PdfRenderer().prepareLogo(data);
  }
  std::expected<QByteArray, QString> renderPdf(const documents::Document &) override {
    if (mode_ == Mode::Throws) throw std::runtime_error("sem memória");
    return std::unexpected(QStringLiteral("disco cheio"));
  }

 private:
  Mode mode_;
};

}  // namespace

// The read-back tests below need these four programs on the PATH; this test names any that are
// missing.
TEST(VoucherTools, PopplerAndZbarAreInstalled) {
  for (const char *tool : {"pdfinfo", "pdftotext", "pdftoppm", "zbarimg"})
    EXPECT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        << tool << " missing: scripts/bootstrap installs poppler-utils and zbar-tools";
}

TEST(VoucherContents, EveryAdmittedPersonOfTheOrderIsPrinted) {
  VoucherRequest request = order(0);
  request.dataIngresso = QStringLiteral("2026-12-14");
  // Ana is printed and "Sem código" is skipped for having no code; Carla's item has no day; item d
  // has nobody, so its instruction is dropped; Bruno's empty lot falls back to the product name.
  request.itens = {
      item(QStringLiteral("a"), QStringLiteral("2026-12-14"),
           {person(QStringLiteral("Ana"), codeOf(1)), person(QStringLiteral("Sem código"), {})},
           {QStringLiteral(" Apresente o QR Code na catraca. "), QString()}),
      item(QStringLiteral("b"), QStringLiteral("2026-12-15"),
           {person(QStringLiteral("Bruno"), codeOf(2))},
           {QStringLiteral("Apresente o QR Code na catraca."), QStringLiteral("Leve protetor.")},
           QString()),
      item(QStringLiteral("c"), QString(), {person(QStringLiteral("Carla"), codeOf(3))}),
      item(QStringLiteral("d"), QStringLiteral("2026-12-16"), {}, {QStringLiteral("Não impresso")}),
  };
  const auto contents = voucherContents(request);
  ASSERT_TRUE(contents.has_value());
  QStringList printed;
  for (const auto &p : contents->pessoas)
    printed << p.person.nome + u'|' + p.ingresso + u'|' + p.dia;
  EXPECT_EQ(printed, (QStringList{"Ana|Adulto|14/12/2026", "Bruno|Passaporte Parque|15/12/2026",
                                  "Carla|Adulto|A agendar (retorno)"}));
  // The days 14, 15 and "to be scheduled" differ, so the voucher counts as several days and its
  // visit date reads "Várias datas".
  EXPECT_TRUE(contents->variosDias);
  EXPECT_EQ(contents->dataVisita, QStringLiteral("Várias datas"));
  // Trimmed, each once, only from items that print someone.
  EXPECT_EQ(contents->observacoes,
            (QStringList{"Apresente o QR Code na catraca.", "Leve protetor."}));

  // One day: that day, the default instructions, no day on the cards.
  const auto single = voucherContents(order(2));
  ASSERT_TRUE(single.has_value());
  EXPECT_FALSE(single->variosDias);
  EXPECT_EQ(single->dataVisita, QStringLiteral("14/12/2026"));
  EXPECT_EQ(single->observacoes, (QStringList{"Apresente este voucher na entrada",
                                              "Cada QR Code é válido para uma única entrada",
                                              "Os ingressos são pessoais e intransferíveis"}));

  // Nobody with a code: nothing to print.
  VoucherRequest none = order(1);
  // A code of only spaces counts as no code, so with nobody left voucherContents returns nothing.
  none.itens[0].pessoas[0].qrCode = QStringLiteral("  ");
  EXPECT_FALSE(voucherContents(none).has_value());
}

// voucherRequestFrom uses only the first item's day: if it is empty, the given date is used even
// though the second item has a day; after the swap, the first item's day wins.
TEST(VoucherContents, RequestTakesTheFirstItemsDayOrToday) {
  PostSaleResult result;
  result.numeroPedido = QStringLiteral("77");
  result.itens = {item(QStringLiteral("a"), QString(), {}),
                  item(QStringLiteral("b"), QStringLiteral("2026-12-20"), {})};
  EXPECT_EQ(voucherRequestFrom(result, QDate(2026, 12, 14)).dataIngresso,
            QStringLiteral("2026-12-14"));
  std::swap(result.itens[0], result.itens[1]);
  EXPECT_EQ(voucherRequestFrom(result, QDate(2026, 12, 14)).dataIngresso,
            QStringLiteral("2026-12-20"));
}

TEST(VoucherLayout, CardsPerPageFollowTheHeaderHeight) {
  const QDateTime at(QDate(2026, 12, 14), QTime(9, 5));
  const struct {
    const char *name;
    std::optional<documents::PreparedImage> logo;
    int people;
    QList<int> cards;
  } cases[] = {
      // A logo 25 high: three cards under the order box, four on each continuation page.
      {"square logo", logoOf(300, 300), 12, {3, 4, 4, 1}},
      {"square logo, one page", logoOf(300, 300), 3, {3}},
      // Without a logo the header is shorter: four, then five.
      {"no logo, observations on a page of their own", std::nullopt, 14, {4, 5, 5, 0}},
      {"no logo, observations move on", std::nullopt, 4, {4, 0}},
  };
  // For each case this checks the card count per page, the title with "(cont.)" after the first
  // page, exactly one footer per page, the order code on page one only, and the observations on
  // the last page.
  for (const auto &c : cases) {
    const VoucherRequest request = order(c.people);
    const auto contents = voucherContents(request);
    ASSERT_TRUE(contents.has_value());
    const auto document =
        layoutVoucher(request, *contents, {QStringLiteral("Parque Demo"), c.logo}, at);
    // With 14 people and no logo, 4 + 5 + 5 fills three pages, so the observations take a fourth
    // page without cards; with 4 people, they move to a second page.
    EXPECT_EQ(cardsPerPage(document), c.cards) << c.name;
    for (qsizetype i = 0; i < document.pages.size(); ++i) {
      const QStringList texts = textsOf(document.pages[i]);
      EXPECT_TRUE(texts.contains(i == 0 ? QStringLiteral("Voucher de Ingressos")
                                        : QStringLiteral("Voucher de Ingressos (cont.)")))
          << c.name << " page " << i;
      EXPECT_EQ(texts.count(QStringLiteral("Parque Demo | Gerado em 14/12/2026 às 09:05")), 1)
          << c.name << " page " << i;
      // The order's code is on the first page only.
      int orderCodes = 0;
      for (const auto &code : shapesOf<documents::QrCode>(document.pages[i]))
        orderCodes += code.text == request.numeroPedido ? 1 : 0;
      EXPECT_EQ(orderCodes, i == 0 ? 1 : 0) << c.name << " page " << i;
    }
    EXPECT_TRUE(textsOf(document.pages.last()).contains(QStringLiteral("Observações"))) << c.name;
  }
}

TEST(VoucherLayout, LogoOrderBoxAndCardTexts) {
  const QDateTime at(QDate(2026, 12, 14), QTime(18, 40));
  // A 200 x 50 logo is enlarged 4 times and printed 60 x 15; a square one 25 x 25.
  const auto wide = logoOf(200, 50);
  // prepareLogo enlarges the 200 x 50 image four times, to 800 x 200 pixels, and the PNG it
  // returns decodes at that size.
  EXPECT_EQ(wide.width, 800);
  EXPECT_EQ(wide.height, 200);
  EXPECT_EQ(QImage::fromData(wide.png, "PNG").size(), QSize(800, 200));
  const struct {
    documents::PreparedImage logo;
    double width;
    double height;
  } logos[] = {{wide, 60, 15}, {logoOf(300, 300), 25, 25}, {logoOf(1600, 400), 60, 15}};
  for (const auto &l : logos) {
    const VoucherRequest request = order(1);
    const auto document =
        layoutVoucher(request, *voucherContents(request), {QStringLiteral("Parque"), l.logo}, at);
    const auto placed = shapesOf<documents::Logo>(document.pages[0]);
    ASSERT_EQ(placed.size(), 1);
    EXPECT_DOUBLE_EQ(placed[0].width, l.width);
    EXPECT_DOUBLE_EQ(placed[0].height, l.height);
    // The logo is centred on the 210 mm page width: a 60 mm logo sits at x = (210 - 60) / 2 = 75.
    EXPECT_DOUBLE_EQ(placed[0].x, (210 - l.width) / 2);
    // One person: no order code at all.
    for (const auto &code : shapesOf<documents::QrCode>(document.pages[0]))
      EXPECT_NE(code.text, request.numeroPedido);
  }

  // The buyer box: two lines with an e-mail, one without (height 18).
  for (const auto &[email, height, line] : {std::tuple{QStringLiteral("maria@exemplo.com.br"), 22.0,
                                                       QStringLiteral("maria@exemplo.com.br")},
                                            std::tuple{QString(), 18.0, QString()}}) {
    VoucherRequest request = order(2, email);
    // The second person loses the CPF and gets a birth date, so one page shows both a "CPF:" line
    // and a "Nascimento:" line.
    request.itens[0].pessoas[1].cpf.reset();
    request.itens[0].pessoas[1].dataNascimento = QStringLiteral("2015-03-09");
    const auto document =
        layoutVoucher(request, *voucherContents(request), {QStringLiteral("Parque"), {}}, at);
    const auto &page = document.pages[0];
    double boxHeight = 0;
    for (const auto &box : shapesOf<documents::RoundedRect>(page)) {
      // The buyer box is found by its light-grey fill; the last box with that fill gives the
      // height.
      if (box.fill == documents::Rgb{245, 245, 245}) boxHeight = box.height;
    }
    EXPECT_DOUBLE_EQ(boxHeight, height);
    const QStringList texts = textsOf(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Comprador: Maria da Silva")));
    // In the case without an e-mail the empty string must not appear among the texts, so no blank
    // line is drawn in place of the address.
    EXPECT_EQ(texts.contains(line), !line.isEmpty());
    EXPECT_TRUE(texts.contains(QStringLiteral("Pedido #20261214-0042")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2 ingresso(s) • Data da Visita: 14/12/2026")));
    // Cards print the CPF in full with its punctuation, while maskedCpf hides the middle groups;
    // an input such as "X1234" comes back unchanged.
    EXPECT_TRUE(texts.contains(QStringLiteral("CPF: 529.982.247-25")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Nascimento: 09/03/2015")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ingresso: Adulto")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Código: ") + codeOf(2)));
  }
  EXPECT_EQ(maskedCpf(QStringLiteral("52998224725")), QStringLiteral("529.***.***-25"));
  EXPECT_EQ(maskedCpf(QStringLiteral("X1234")), QStringLiteral("X1234"));
}

// Slashes, backslashes, reserved characters and control characters each become "_", leading and
// trailing spaces and dots are removed, and an empty day drops the day part; for example,
// "..\\..\\x" ends up as "_.._x".
TEST(VoucherFileName, NamesAreSafeOnEverySystem) {
  const struct {
    const char *numero;
    const char *dia;
    const char *name;
  } cases[] = {
      {"20261214-0042", "2026-12-14", "Voucher_20261214-0042_2026-12-14.pdf"},
      {"77", "", "Voucher_77.pdf"},
      {"12/34", "2026-12-14", "Voucher_12_34_2026-12-14.pdf"},
      {"..\\..\\x", "2026-12-14", "Voucher__.._x_2026-12-14.pdf"},
      {"a:b*c?d\"e<f>g|h", "2026-12-14", "Voucher_a_b_c_d_e_f_g_h_2026-12-14.pdf"},
      {"linha\nnova\t", "2026-12-14", "Voucher_linha_nova__2026-12-14.pdf"},
      {" 88. ", "2026-12-14", "Voucher_88_2026-12-14.pdf"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(voucherFileName(QString::fromUtf8(c.numero), QString::fromUtf8(c.dia)),
              QString::fromUtf8(c.name))
        << c.numero;
  }
}

class VoucherPrinterTest : public ::testing::Test {
 protected:
  // The handler reads logoStatus_ and logoBody_ each time it is called, so a case can change them
  // between generations; any path not ending in /logo.png gets 404.
  VoucherPrinterTest() {
    clock_.setNow(localMs(14, 10, 30));
    transport_.setHandler([this](const backend::HttpRequest &request) {
      backend::HttpReply reply;
      if (request.url.path().endsWith(QLatin1String("/logo.png"))) {
        reply.status = logoStatus_;
        reply.body = logoBody_;
      } else {
        reply.status = 404;
      }
      return reply;
    });
  }

  // The printer is built once, so the renderer argument only matters on the first call, and
  // branding takes logoUrl_ as it is at that moment; tests reset printer_ after changing the URL.
  VoucherPrinter &printer(documents::DocumentRenderer *renderer = nullptr) {
    if (!printer_) {
      printer_ = std::make_unique<VoucherPrinter>(VoucherPrinter::Ports{
          clock_, notifier_, transport_, renderer ? renderer : &renderer_, &downloads_, &console_});
      printer_->setBranding(QStringLiteral("Parque Demo"), logoUrl_);
    }
    return *printer_;
  }

  // Wraps the call in a coroutine so QCoro::waitFor can run it to completion; co_return always
  // fills the outer optional, so dereferencing it gives the printer's own result, which is empty
  // on failure.
  std::optional<QString> generate(VoucherRequest request) {
    return *QCoro::waitFor(
        [](VoucherPrinter *p,
           VoucherRequest r) -> QCoro::Task<std::optional<std::optional<QString>>> {
          const QString empty = QStringLiteral("Nenhum ingresso");
          co_return co_await p->generate(std::move(r), empty);
        }(&printer(), std::move(request)));
  }

  // Mirrors the rule that only a voucher with two or more coded people carries the order code; for
  // the multi-day order, the three codes of Ana, Bruno and Carla plus the order number are
  // expected, and "Sem Código" is skipped.
  QStringList expectedCodes(const VoucherRequest &request) const {
    QStringList codes;
    int people = 0;
    for (const auto &i : request.itens) {
      for (const auto &p : i.pessoas) {
        if (p.qrCode.trimmed().isEmpty()) continue;
        codes << p.qrCode;
        ++people;
      }
    }
    if (people >= 2) codes << request.numeroPedido;
    codes.sort();
    return codes;
  }

  platform::ManualClock clock_;
  FakeNotifier notifier_;
  velatto::testing::ScriptedTransport transport_;
  platform::RecordingConsole console_;
  documents::PdfRenderer renderer_;
  QTemporaryDir home_;
  // Output goes under a temporary home, so each fixture instance starts with an empty download
  // folder.
  platform::DownloadFolder downloads_{home_.path()};
  QString logoUrl_ = QStringLiteral("https://cdn.parque.test/marca/logo.png");
  int logoStatus_ = 200;
  QByteArray logoBody_ = pngOf(480, 160);
  std::unique_ptr<VoucherPrinter> printer_;
};

TEST_F(VoucherPrinterTest, EveryCodeOnTheRenderedPagesScansToItsPerson) {
  VoucherRequest multiDay = order(0);
  multiDay.numeroPedido = QStringLiteral("20261214-0099");
  multiDay.itens = {
      item(QStringLiteral("a"), QStringLiteral("2026-12-14"),
           {person(QStringLiteral("Ana Souza"), codeOf(11)),
            person(QStringLiteral("Sem Código"), QString())}),
      item(QStringLiteral("b"), QStringLiteral("2026-12-15"),
           {person(QStringLiteral("Bruno Lima"), codeOf(12))}),
      item(QStringLiteral("c"), QString(), {person(QStringLiteral("Carla Dias"), codeOf(13))},
           {QStringLiteral("Válido para retorno em até 30 dias.")}),
  };
  const struct {
    const char *name;
    VoucherRequest request;
    QString logo;  // the tenant's logo address
    QByteArray logoPng;
    int pages;
    QStringList texts;
  } cases[] = {
      {"one person, square logo",
       order(1),
       logoUrl_,
       pngOf(256, 256),
       1,
       {"Voucher de Ingressos", "Pedido #20261214-0042", "1 ingresso(s)"}},
      {"nine persons, wide logo",
       order(9),
       logoUrl_,
       pngOf(200, 50),
       3,
       {"Voucher de Ingressos (cont.)", "Pessoa 9", "CPF: 529.982.247-25"}},
      {"fourteen persons, no logo",
       order(14),
       QString(),
       {},
       4,
       {"Pessoa 14", "Observações", "Os ingressos são pessoais e intransferíveis"}},
      {"several days and no day",
       multiDay,
       logoUrl_,
       pngOf(480, 160),
       1,
       {"3 ingresso(s) • Data da Visita: Várias datas", "Ingresso: Adulto", "15/12/2026",
        "A agendar (retorno)", "Válido para retorno em até 30 dias."}},
      {"buyer without e-mail",
       order(2, QString()),
       logoUrl_,
       pngOf(480, 160),
       1,
       {"Comprador: Maria da Silva", "Parque Demo | Gerado em 14/12/2026 às 10:30"}},
  };
  for (const auto &c : cases) {
    // Resetting the printer makes the next generate apply this case's logo address; an empty
    // address means no logo is fetched.
    printer_.reset();
    logoUrl_ = c.logo;
    logoBody_ = c.logoPng;
    notifier_.toasts.clear();
    const auto path = generate(c.request);
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_TRUE(path->startsWith(QDir(home_.path()).filePath(QStringLiteral("Velatto/Voucher_"))))
        << c.name;
    const ReadBack back = readBack(*path);
    EXPECT_EQ(back.pages, c.pages) << c.name;
    // Comparing the joined strings makes a failure print both lists of codes in full.
    EXPECT_EQ(back.codes.join(u' ').toStdString(),
              expectedCodes(c.request).join(u' ').toStdString())
        << c.name;
    for (const auto &text : c.texts)
      EXPECT_TRUE(back.text.contains(text)) << c.name << ": " << text.toStdString();
    // A person without a code must never reach the PDF, not even by name.
    EXPECT_EQ(back.text.contains(QStringLiteral("Sem Código")), false) << c.name;
    ASSERT_EQ(notifier_.toasts.size(), 1) << c.name;
    EXPECT_EQ(notifier_.toasts[0].kind, ToastKind::Success);
    EXPECT_EQ(notifier_.toasts[0].text, QStringLiteral("Voucher gerado com sucesso!"));
    EXPECT_EQ(notifier_.toasts[0].description,
              QStringLiteral("Arquivo: ") + QFileInfo(*path).fileName());
    // The generating flag must be off again after a success.
    EXPECT_FALSE(printer().generating());
  }
}

TEST_F(VoucherPrinterTest, ASecondDownloadOfTheSameOrderGetsItsNumberAndReusesTheLogo) {
  const auto first = generate(order(2));
  const auto second = generate(order(2));
  ASSERT_TRUE(first && second);
  const QString folder = QDir(home_.path()).filePath(QStringLiteral("Velatto"));
  EXPECT_EQ(*first, folder + QStringLiteral("/Voucher_20261214-0042_2026-12-14.pdf"));
  // A second file with the same name gets " (1)" instead of overwriting the first.
  EXPECT_EQ(*second, folder + QStringLiteral("/Voucher_20261214-0042_2026-12-14 (1).pdf"));
  EXPECT_EQ(notifier_.toasts.last().description,
            QStringLiteral("Arquivo: Voucher_20261214-0042_2026-12-14 (1).pdf"));
  // The logo was fetched once, anonymously.
  ASSERT_EQ(transport_.requests().size(), 1u);
  const auto &request = transport_.requests().front();
  EXPECT_FALSE(request.header("Authorization").has_value());
  EXPECT_FALSE(request.header("apikey").has_value());
  EXPECT_FALSE(request.header("Referer").has_value());
  EXPECT_TRUE(readBack(*second).text.contains(QStringLiteral("Parque Demo")));
}

TEST_F(VoucherPrinterTest, AnUnusableLogoLeavesTheDocumentWithoutOne) {
  const struct {
    const char *name;
    QString url;
    int status;
    QByteArray body;
    int requests;
    QString requestedPath;
  } cases[] = {
      {"not found", QStringLiteral("https://cdn.parque.test/x/logo.png"), 404, pngOf(10, 10), 1,
       "/x/logo.png"},
      {"not an image", QStringLiteral("https://cdn.parque.test/x/logo.png"), 200, "<html>", 1, {}},
      {"page asset", QStringLiteral("/logo_colorida_svg.svg"), 200, pngOf(10, 10), 0, {}},
      {"blanks are encoded",
       QStringLiteral("https://cdn.parque.test/minha marca/logo.png"),
       500,
       {},
       1,
       "/minha%20marca/logo.png"},
  };
  for (const auto &c : cases) {
    printer_.reset();
    transport_.clear();
    console_.clear();
    logoUrl_ = c.url;
    logoStatus_ = c.status;
    logoBody_ = c.body;
    const auto path = generate(order(1));
    ASSERT_TRUE(path.has_value()) << c.name;
    EXPECT_EQ(int(transport_.requests().size()), c.requests) << c.name;
    // The path is checked only where a case gives one.
    if (!c.requestedPath.isEmpty()) {
      EXPECT_EQ(transport_.requests().front().url.path(QUrl::FullyEncoded), c.requestedPath)
          << c.name;
    }
    // Every unusable logo is logged to the console, while the user still gets a success toast.
    EXPECT_FALSE(console_.joined().isEmpty()) << c.name;  // a warning, nothing for the operator
    EXPECT_EQ(notifier_.toasts.last().kind, ToastKind::Success) << c.name;
    // Printed large instead: the company name is still there, the one code scans.
    const ReadBack back = readBack(*path);
    EXPECT_TRUE(back.text.contains(QStringLiteral("Parque Demo"))) << c.name;
    EXPECT_EQ(back.codes, QStringList{codeOf(1)}) << c.name;
  }
}

// Four kinds of failure: nobody has a code (the toast shows the caller's text), the renderer
// returns an error (its message becomes the description), the renderer throws (a different title),
// and the folder cannot be created; each must leave no path, one error toast and no PDF.
TEST_F(VoucherPrinterTest, FailuresAreToldAndTheFlagIsCleared) {
  BrokenRenderer refuses(BrokenRenderer::Mode::Refuses);
  BrokenRenderer throws(BrokenRenderer::Mode::Throws);
  VoucherRequest nobody = order(1);
  nobody.itens[0].pessoas[0].qrCode.clear();
  const struct {
    const char *name;
    documents::DocumentRenderer *renderer;
    VoucherRequest request;
    bool blockFolder;
    QString text;
    QString description;
  } cases[] = {
      {"nobody has a code", nullptr, nobody, false, "Nenhum ingresso", {}},
      {"renderer refuses", &refuses, order(1), false, "Erro ao gerar voucher", "disco cheio"},
      {"renderer throws", &throws, order(1), false, "Falha ao gerar comprovante", {}},
      {"folder cannot be made", nullptr, order(1), true, "Erro ao gerar voucher", {}},
  };
  for (const auto &c : cases) {
    printer_.reset();
    notifier_.toasts.clear();
    QTemporaryDir home;
    if (c.blockFolder) {
      // A plain file with the folder's name blocks the creation of that directory, which makes the
      // write fail.
      QFile blocker(home.filePath(QStringLiteral("Velatto")));
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    platform::DownloadFolder downloads(home.path());
    // Built by hand rather than through printer(), so each case has its own download folder and
    // renderer; setBranding is not called here.
    printer_ = std::make_unique<VoucherPrinter>(
        VoucherPrinter::Ports{clock_, notifier_, transport_, c.renderer ? c.renderer : &renderer_,
                              &downloads, &console_});
    int changes = 0;
    QObject::connect(printer_.get(), &VoucherPrinter::changed, [&] { ++changes; });
    EXPECT_FALSE(generate(c.request).has_value()) << c.name;
    ASSERT_EQ(notifier_.toasts.size(), 1) << c.name;
    EXPECT_EQ(notifier_.toasts[0].kind, ToastKind::Error) << c.name;
    EXPECT_EQ(notifier_.toasts[0].text, c.text) << c.name;
    if (!c.description.isEmpty()) {
      EXPECT_EQ(notifier_.toasts[0].description, c.description);
    }
    if (c.blockFolder) {
      EXPECT_FALSE(notifier_.toasts[0].description.isEmpty());
    }
    EXPECT_FALSE(printer_->generating()) << c.name;
    // The change signal fires exactly twice: once when the flag is set and once when it is
    // cleared.
    EXPECT_EQ(changes, 2) << c.name;  // set, then cleared
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("Velatto")))
                     .entryList({QStringLiteral("*.pdf")}, QDir::Files)
                     .size())
        << c.name;
  }
}

TEST_F(VoucherPrinterTest, OneGenerationAtATime) {
  // The logo fetch keeps the first generation running; the second call returns at once.
  transport_.deferred = true;
  auto first = printer().generate(order(2), QString());
  EXPECT_TRUE(printer().generating());
  // A second call while one is running returns nothing at once; only one success toast is recorded
  // overall.
  EXPECT_FALSE(QCoro::waitFor(printer().generate(order(2), QString())).has_value());
  EXPECT_TRUE(QCoro::waitFor(std::move(first)).has_value());
  EXPECT_FALSE(printer().generating());
  EXPECT_EQ(notifier_.texts(ToastKind::Success), QStringList{"Voucher gerado com sucesso!"});
}
