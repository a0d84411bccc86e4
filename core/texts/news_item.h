#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace vellmar {

/// One news entry of the site, ready to show.
struct NewsItem {
  std::int32_t Id = 0;
  std::string Title;
  /// The publication time exactly as the site sent it; empty when absent.
  std::string Date;
  /// 2 = event, 3 = maintenance, anything else = notice; 0 when absent.
  std::int32_t TypeId = 0;
  /// "#" and six lower-case hexadecimal digits.
  std::string Color;
  /// The article on the site.
  std::string Url;

  bool operator==(const NewsItem&) const = default;
  std::string ToString() const;
  friend void PrintTo(const NewsItem& value, std::ostream* out) { *out << value.ToString(); }
};

}  // namespace vellmar
