#pragma once
// Puts the process's user-interface culture back when a test that changes it ends.
#include "platform/StringTables.h"

namespace Quillon::Tests {

struct CultureScope {
  const Platform::CultureInfo& saved = Platform::CultureInfo::CurrentUICulture();
  CultureScope() = default;
  CultureScope(const CultureScope&) = delete;
  CultureScope& operator=(const CultureScope&) = delete;
  ~CultureScope() { Platform::CultureInfo::SetCurrentUICulture(saved); }
};

}  // namespace Quillon::Tests
