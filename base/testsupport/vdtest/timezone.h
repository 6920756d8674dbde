// Test helper: runs a test in a fixed time zone (TZ and tzset) and restores
// the previous setting when it goes out of scope. Main test thread only.
// Also the Unix seconds of a UTC date, for moments near a zone's change.
#pragma once

#include <chrono>
#include <cstdint>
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

/** Unix seconds of a UTC date and time (a zone's moments near a change). */
inline int64_t utcSeconds (int year, int month, int day, int hours, int minutes, int seconds = 0)
{
	using namespace std::chrono;
	const sys_days date {std::chrono::year (year) / std::chrono::month (unsigned (month)) / std::chrono::day (unsigned (day))};
	return int64_t (date.time_since_epoch () / std::chrono::seconds (1)) + hours * 3600 + minutes * 60 + seconds;
}

} // namespace vdtest
