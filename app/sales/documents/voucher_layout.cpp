/*
 * Builds the ticket voucher of a finished order. voucherRequestFrom fixes the order's day, and
 * voucherContents picks the persons that have a code and collects each instruction line once; when
 * it yields nothing, there is no voucher to lay out. layoutVoucher places shapes on A4 pages
 * through the Pages helper, which keeps a running y. Whenever the next block would pass the bottom
 * limit, Pages closes the page with its footer and opens another under a continuation header.
 * Small helpers print days, mask CPFs and build a file name from parts cleaned of characters that
 * file systems refuse.
 */
#include "app/sales/documents/voucher_layout.h"

#include "app/sales/common/person_name.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace velatto::sales {

using documents::Align;
using documents::Document;
using documents::Rgb;

namespace {

const QString kToSchedule = QStringLiteral("A agendar (retorno)");
const QString kSeveralDays = QStringLiteral("Várias datas");
const QString kBullet = QStringLiteral("  •  ");

constexpr double kWidth = Document::kPageWidth;
constexpr double kHeight = Document::kPageHeight;
// Content stops 15 mm above the bottom edge, which leaves room for the footer whose baseline is 10
// mm above it.
constexpr double kBottomLimit = kHeight - 15;

constexpr Rgb kInk{33, 33, 33};
constexpr Rgb kTitle{60, 60, 60};
constexpr Rgb kSoft{80, 80, 80};
constexpr Rgb kRule{200, 200, 200};
constexpr Rgb kCardLine{220, 220, 220};
constexpr Rgb kCodeInk{120, 120, 120};
constexpr Rgb kFooterInk{150, 150, 150};
constexpr Rgb kBoxFill{245, 245, 245};
constexpr Rgb kWhite{255, 255, 255};

const QStringList &defaultInstructions() {
  static const QStringList lines{QStringLiteral("Apresente este voucher na entrada"),
                                 QStringLiteral("Cada QR Code é válido para uma única entrada"),
                                 QStringLiteral("Os ingressos são pessoais e intransferíveis")};
  return lines;
}

// Only the first ten characters are parsed, so a date followed by a time still counts. A text that
// has the right shape but is not a real day, such as month 13, gives nothing.
std::optional<QDate> leadingDate(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
  if (!day.isValid()) return std::nullopt;
  return day;
}

// An absent value and a blank one both give an empty string.
QString text(const std::optional<QString> &value) {
  return value ? value->trimmed() : QString();
}

// Lays pages out top to bottom, adding a page (with its footer and the continuation header)
// whenever the next piece does not fit.
class Pages {
 public:
  // The logo is kept only when usable, and the first page is opened with its header at once, so y
  // starts below the header.
  Pages(const VoucherBranding &branding, const QDateTime &generatedAt) : branding_(branding) {
    footer_ = branding.company + QStringLiteral(" | Gerado em ") +
              generatedAt.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" às ") +
              generatedAt.toString(QStringLiteral("HH:mm"));
    document_.title = QStringLiteral("Voucher de Ingressos");
    document_.logo = usableLogo() ? branding.logo : std::nullopt;
    document_.pages.append(documents::Page{});
    y = header(QStringLiteral("Voucher de Ingressos"));
  }

  // For example, with y = 240 a 50 mm block would end at 290, past 282, so a new page is started.
  // The check runs before drawing, and a block taller than a whole page is never split.
  void room(double height) {
    if (y + height <= kBottomLimit) return;
    footer();
    document_.pages.append(documents::Page{});
    y = header(QStringLiteral("Voucher de Ingressos (cont.)"));
  }

  // At least one page always exists, because the constructor opens the first.
  void add(documents::Shape shape) { document_.pages.last().shapes.append(std::move(shape)); }

  void text(double x, double baseline, const QString &line, double points, bool bold, Rgb color,
            Align align = Align::Left) {
    add(documents::Text{x, baseline, line, points, bold, color, align});
  }

  // Earlier pages got their footers in room(), so only the last page needs one here. The document
  // is moved out, and the Pages object must not be used afterwards.
  Document finish() {
    footer();
    return std::move(document_);
  }

  // Callers read and advance y themselves after placing their shapes.
  double y = 0;

 private:
  [[nodiscard]] bool usableLogo() const {
    return branding_.logo && branding_.logo->width > 0 && branding_.logo->height > 0 &&
           !branding_.logo->png.isEmpty();
  }

  // The logo fits a box 60 mm wide and at most 25 mm tall. A 1000×500 logo first gets 60×30 mm,
  // then is capped to 50×25 mm. With a logo the header returns 15+25+3+10+8+10 = 71 mm; without
  // one it returns 15+14+8+10 = 47 mm.
  double header(const QString &title) {
    double top = 15;
    if (document_.logo) {
      const double ratio = double(document_.logo->width) / double(document_.logo->height);
      double width = 60;
      double height = 60 / ratio;
      if (height > 25) {
        height = 25;
        width = 25 * ratio;
      }
      add(documents::Logo{(kWidth - width) / 2, top, width, height});
      top += height + 3;
      text(kWidth / 2, top + 4, branding_.company, 12, true, kInk, Align::Center);
      top += 10;
    } else {
      text(kWidth / 2, top + 8, branding_.company, 18, true, kInk, Align::Center);
      top += 14;
    }
    text(kWidth / 2, top + 3, title, 14, true, kTitle, Align::Center);
    top += 8;
    add(documents::Line{20, top + 2, kWidth - 20, top + 2, kRule});
    return top + 10;
  }

  void footer() { text(kWidth / 2, kHeight - 10, footer_, 8, false, kFooterInk, Align::Center); }

  const VoucherBranding &branding_;
  QString footer_;
  Document document_;
};

}  // namespace

// A text with no leading yyyy-MM-dd date prints as the to-schedule label rather than failing.
QString voucherDay(const QString &text) {
  const auto day = leadingDate(text);
  return day ? day->toString(QStringLiteral("dd/MM/yyyy")) : kToSchedule;
}

// Only eleven bare digits are masked; an already punctuated CPF is returned unchanged.
QString maskedCpf(const QString &cpf) {
  static const QRegularExpression digits(QStringLiteral("^\\d{11}$"));
  if (!digits.match(cpf).hasMatch()) return cpf;
  return cpf.left(3) + QStringLiteral(".***.***-") + cpf.right(2);
}

VoucherRequest voucherRequestFrom(const PostSaleResult &result, const QDate &today) {
  VoucherRequest request;
  request.numeroPedido = result.numeroPedido;
  request.clienteNome = result.clienteNome;
  request.clienteEmail = result.clienteEmail;
  request.itens = result.itens;
  const QString first = result.itens.isEmpty() ? QString() : result.itens.first().dataUso;
  // A non-blank first date is kept exactly as given. Otherwise today's date is written as
  // yyyy-MM-dd so it reads like the items' dates.
  request.dataIngresso =
      first.trimmed().isEmpty() ? today.toString(QStringLiteral("yyyy-MM-dd")) : first;
  return request;
}

std::optional<VoucherContents> voucherContents(const VoucherRequest &request) {
  VoucherContents contents;
  QSet<QString> days;
  QSet<QString> seen;
  for (const auto &item : request.itens) {
    // The lot's name wins unless it is blank.
    const QString ingresso = item.loteNome.trimmed().isEmpty() ? item.nomeIngresso : item.loteNome;
    const QString day = voucherDay(item.dataUso);
    bool printed = false;
    for (const auto &person : item.pessoas) {
      // Persons with a blank code are left off the voucher altogether.
      if (person.qrCode.trimmed().isEmpty()) continue;
      contents.pessoas.append(PrintedPerson{person, ingresso, day});
      days.insert(day);
      printed = true;
    }
    // An item with no printed person adds none of its instructions.
    if (!printed) continue;
    for (const auto &line : item.instrucoes) {
      const QString trimmed = line.trimmed();
      // Duplicates are found on the trimmed text across all items, and the first occurrence keeps
      // its place.
      if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
      seen.insert(trimmed);
      contents.observacoes.append(trimmed);
    }
  }
  if (contents.pessoas.isEmpty()) return std::nullopt;
  // The to-schedule label counts as a day too, so one dated item and one undated item make several
  // days.
  contents.variosDias = days.size() > 1;
  contents.dataVisita = contents.variosDias ? kSeveralDays : contents.pessoas.first().dia;
  // The default instructions are used only when no printed item supplied any line.
  if (contents.observacoes.isEmpty()) contents.observacoes = defaultInstructions();
  return contents;
}

Document layoutVoucher(const VoucherRequest &request, const VoucherContents &contents,
                       const VoucherBranding &branding, const QDateTime &generatedAt) {
  Pages pages(branding, generatedAt);

  // The order's own code, first page only.
  if (contents.orderCode()) {
    // The order's code sits in a 32 mm square 15 mm from the right edge, with the QR inset 3 mm on
    // each side. orderCode asks for at least two persons.
    const double left = kWidth - 15 - 32;
    pages.add(documents::RoundedRect{left, 12, 32, 32, 2, kWhite, kInk, 0.7});
    pages.add(documents::QrCode{left + 3, 15, 26, request.numeroPedido});
  }

  // The order and its buyer.
  QStringList buyer;
  if (!request.clienteNome.trimmed().isEmpty())
    buyer << QStringLiteral("Comprador: ") + request.clienteNome;
  QStringList contact;
  if (!text(request.clienteCpf).isEmpty())
    contact << QStringLiteral("CPF: ") + maskedCpf(text(request.clienteCpf));
  if (!request.clienteEmail.trimmed().isEmpty()) contact << request.clienteEmail;
  if (!contact.isEmpty()) buyer << contact.join(kBullet);

  const double top = pages.y;
  // The box is 14 mm tall plus 4 mm per buyer line, so a name line and a contact line make it 22
  // mm.
  const double height = 14 + 4 * buyer.size();
  pages.add(documents::RoundedRect{15, top, kWidth - 30, height, 2, kBoxFill, std::nullopt});
  pages.text(20, top + 7, QStringLiteral("Pedido #") + request.numeroPedido, 10, true, kInk);
  pages.text(kWidth - 20, top + 7,
             QString::number(contents.pessoas.size()) +
                 QStringLiteral(" ingresso(s) • Data da Visita: ") + contents.dataVisita,
             10, false, kInk, Align::Right);
  for (qsizetype i = 0; i < buyer.size(); ++i)
    pages.text(20, top + 12 + 4 * double(i), buyer.at(i), 8, false, kSoft);
  // The buyer box is placed without room(), because the header leaves space for it on the first
  // page.
  pages.y = top + height + 4;

  // One card per admitted person.
  for (const auto &printed : contents.pessoas) {
    // 50 mm is checked, while a card is 42 mm tall and advances y by 46.
    pages.room(50);
    const double card = pages.y;
    const VoucherPerson &person = printed.person;
    pages.add(documents::RoundedRect{15, card, kWidth - 30, 42, 3, kWhite, kCardLine});
    pages.add(documents::QrCode{18, card + 3, 36, person.qrCode});
    pages.text(59, card + 8, titleCaseName(person.nome), 11, true, kInk);
    double line = card + 8 + 6;
    const QString cpf = text(person.cpf);
    const QString birth = text(person.dataNascimento);
    // The CPF is preferred over the birth date. The line advances even when neither is shown, so
    // the ticket line keeps its place.
    if (!cpf.isEmpty()) {
      pages.text(59, line, QStringLiteral("CPF: ") + formatCpf(cpf), 9, false, kSoft);
    } else if (!birth.isEmpty()) {
      pages.text(59, line, QStringLiteral("Nascimento: ") + voucherDay(birth), 9, false, kSoft);
    }
    line += 5;
    QString ticket = QStringLiteral("Ingresso: ") + printed.ingresso;
    // A card names its day only when the voucher spans several days, because dataVisita already
    // gives the single one.
    if (contents.variosDias) ticket += kBullet + printed.dia;
    pages.text(59, line, ticket, 9, false, kSoft);
    line += 5;
    pages.text(59, line, QStringLiteral("Código: ") + person.qrCode, 7, false, kCodeInk);
    pages.y = card + 46;
  }

  // What the buyer should know.
  const auto &lines = contents.observacoes;
  // The instructions block is kept on one page. Its reserve grows by 4 mm per line, so three lines
  // need 28 mm.
  pages.room(12 + 4 * double(lines.size()) + 4);
  pages.y += 5;
  pages.add(documents::Line{15, pages.y, kWidth - 15, pages.y, kRule});
  pages.y += 6;
  pages.text(15, pages.y, QStringLiteral("Observações"), 10, true, kInk);
  pages.y += 5;
  for (qsizetype i = 0; i < lines.size(); ++i)
    pages.text(15, pages.y + 4 * double(i), QStringLiteral("• ") + lines.at(i), 8, false, kSoft);
  return pages.finish();
}

namespace {

// Characters no file system takes (Windows is the strictest) become "_"; blanks and dots at the
// ends go; very long parts are cut.
QString safePart(const QString &part) {
  // For example, "12/34" becomes "12_34". The result is cut to 64 characters after the blanks and
  // dots at the ends are removed.
  QString safe;
  safe.reserve(part.size());
  for (const QChar c : part) {
    const bool forbidden =
        c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c);
    safe += forbidden ? QChar(u'_') : c;
  }
  while (!safe.isEmpty() && (safe.front().isSpace() || safe.front() == u'.')) safe.remove(0, 1);
  while (!safe.isEmpty() && (safe.back().isSpace() || safe.back() == u'.')) safe.chop(1);
  return safe.left(64);
}

}  // namespace

QString voucherFileName(const QString &numeroPedido, const QString &dataIngresso) {
  QStringList parts{QStringLiteral("Voucher")};
  // Empty parts are skipped, so a missing day gives "Voucher_123.pdf" rather than a doubled
  // underscore.
  for (const QString &part : {safePart(numeroPedido), safePart(dataIngresso)}) {
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(u'_') + QStringLiteral(".pdf");
}

}  // namespace velatto::sales
