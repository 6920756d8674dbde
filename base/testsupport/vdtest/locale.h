// Test helper: texts in the user's locale are written in the given locale
// while the helper lives; afterwards the environment's locale applies again.
// Main test thread only.
#pragma once

#include "core/syslocale.h"

namespace vdtest {

class Locale
{
public:
	explicit Locale (const char* id) { SysLocale::setOverride (id); }
	~Locale () { SysLocale::setOverride (nullptr); }
	Locale (const Locale&) = delete;
	Locale& operator= (const Locale&) = delete;
};

} // namespace vdtest
