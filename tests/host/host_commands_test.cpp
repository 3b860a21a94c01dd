#include "host/host_commands.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QJsonObject>

namespace {

class FakeClipboard final : public velatto::platform::Clipboard {
 public:
  bool setText(const QString &text) override {
    texts << text;
    return works;
  }
  bool works = true;
  QStringList texts;
};

}  // namespace

// The page copies text through the host; anything but a reasonable text is refused untouched.
TEST(HostCommands, ClipboardTakesOnlyAReasonableText) {
  FakeClipboard clipboard;
  velatto::platform::CommandRegistry registry;
  velatto::host::registerHostCommands(registry, clipboard);
  const auto write = [&](const QJsonObject &args) {
    return QCoro::waitFor(registry.invoke(QStringLiteral("clipboard.writeText"), args));
  };

  const auto copied = write({{"texto", "Ab3xYz9kLmN2"}});
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->toObject().value("copiado"), QJsonValue(true));
  EXPECT_EQ(clipboard.texts, QStringList{"Ab3xYz9kLmN2"});

  // A desktop without a clipboard: the page learns the text is not there.
  clipboard.works = false;
  EXPECT_EQ(write({{"texto", "x"}})->toObject().value("copiado"), QJsonValue(false));

  for (const QJsonObject &args :
       {QJsonObject{}, QJsonObject{{"texto", 42}}, QJsonObject{{"texto", QString(4097, u'a')}}}) {
    const auto refused = write(args);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "argumento_invalido");
  }
  EXPECT_EQ(clipboard.texts.size(), 2);
}
