#include <QGuiApplication>

#include <gtest/gtest.h>

// Every C++ suite runs inside a Qt application with an event loop available for coroutines.
// QGuiApplication (offscreen in tests) also covers suites that draw, such as the PDF voucher.
int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
