// Small helpers for the JSON that the builder's tools print.
#pragma once

#include <string>
#include <string_view>

namespace tarn::test {

// A JSON string literal (quotes included) of UTF-8 text; control characters are escaped.
std::string JsonString(std::string_view utf8);

} // namespace tarn::test
