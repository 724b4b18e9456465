// Each terminal encoding a test needs, opened by name whatever locales the machine has, with
// the C library's character widths of a UTF-8 locale.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>

#include "console/encoding.h"

class EncodingTest : public testing::Test {
 protected:
  void SetUp() override {
    locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override {
    for (auto& [name, encoding] : encodings_) closeEncoding(&encoding);
    std::setlocale(LC_CTYPE, locale_.c_str());
  }
  // "UTF-8", "EUC-JP", "ISO-8859-1", "ANSI_X3.4-1968" (LANG=C).
  const Encoding& encoding(const std::string& codeset) {
    auto found = encodings_.find(codeset);
    if (found != encodings_.end()) return found->second;
    Encoding& opened = encodings_[codeset];
    std::string err;
    EXPECT_TRUE(openEncoding(codeset.c_str(), &opened, &err)) << err;
    return opened;
  }

 private:
  std::string locale_;
  std::map<std::string, Encoding> encodings_;
};
