// Test helper: runs a test in a fixed time zone (TZ and tzset) and restores
// the previous setting when it goes out of scope. Main test thread only.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vdtest {

class TimeZone
{
public:
	explicit TimeZone (const char* zone)
	{
		if (const char* old = std::getenv ("TZ"))
			saved = old;
		set (zone);
	}
	~TimeZone ()
	{
		if (saved)
			::setenv ("TZ", saved->c_str (), 1);
		else
			::unsetenv ("TZ");
		::tzset ();
	}
	TimeZone (const TimeZone&) = delete;
	TimeZone& operator= (const TimeZone&) = delete;

	void set (const char* zone)
	{
		::setenv ("TZ", zone, 1);
		::tzset ();
	}

private:
	std::optional<std::string> saved;
};

} // namespace vdtest
