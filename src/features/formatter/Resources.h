#pragma once
// The formatter's texts for the user.
#include <string>

namespace Quillon::PHP::Formatter {

struct Resources {
  // "{0}" stands for the line number. Where the build names an address for
  // reports, the text asks the user to report the change there.
  static std::string FormattingContentsDoNotMatch();
};

}  // namespace Quillon::PHP::Formatter
