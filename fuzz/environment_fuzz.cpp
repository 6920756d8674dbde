// The environment the program starts in: the locale (LC_ALL, LC_TIME,
// LANG), the time zone (TZ) and the folder variables (HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, TMPDIR) set to crafted values, then read as the program
// reads them: the well-known folders, the locale's ID, dates and times
// written in every style and a crafted text read as a date and time. A
// folder told is whole, without a trailing "/", and fits its buffer.
// Every variable is put back after each input.
//
// Input: the values of LC_ALL, LC_TIME, LANG, TZ, HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and TMPDIR, then a date text (UTF-8), separated by zero
// bytes; a missing value leaves its variable unset, an empty one sets it
// empty.
#include "zerofields.h"

#include "core/fstring.h"
#include "core/syslocale.h"
#include "storage/sysfolders.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace environment_fuzz {

const char* const kVariables[] = {"LC_ALL", "LC_TIME", "LANG", "TZ", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "TMPDIR"};
constexpr size_t kVariableCount = sizeof (kVariables) / sizeof (kVariables[0]);

struct Environment
{
	std::optional<std::string> was[kVariableCount];
	Environment ()
	{
		for (size_t i = 0; i < kVariableCount; i++)
			if (const char* value = std::getenv (kVariables[i]))
				was[i] = value;
	}
	~Environment ()
	{
		for (size_t i = 0; i < kVariableCount; i++)
			if (was[i])
				::setenv (kVariables[i], was[i]->c_str (), 1);
			else
				::unsetenv (kVariables[i]);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	const std::vector<std::string> fields = vdfuzz::zeroFields (data, size);
	Environment kept;
	for (size_t i = 0; i < kVariableCount; i++)
		if (i < fields.size ())
			::setenv (kVariables[i], fields[i].c_str (), 1);
		else
			::unsetenv (kVariables[i]);

	for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
		for (int32 capacity : {2, 16, 1024})
		{
			std::vector<char8> buffer ((size_t)capacity + 1, '\x7f');
			if (!SysFolders::platformGet ((SysFolders::Kind)kind, buffer.data (), capacity))
				continue;
			const size_t length = std::strlen (buffer.data ());
			if (length == 0 || length >= (size_t)capacity || buffer[0] != '/' ||
			    (length > 1 && buffer[length - 1] == '/') || buffer[(size_t)capacity] != '\x7f')
				__builtin_trap ();
		}

	const char8* locale = SysLocale::currentLocale ();
	if (!locale || !*locale)
		__builtin_trap ();
	char16 written[256];
	for (int32 dateStyle = SysLocale::kNone; dateStyle <= SysLocale::kFull; dateStyle++)
		for (int32 timeStyle = SysLocale::kNone; timeStyle <= SysLocale::kFull; timeStyle++)
			for (int32 capacity : {dateStyle == timeStyle ? 8 : 256})
			{
				const int32 length =
				    SysLocale::formatDateTime (2026, 12, 31, 23, 59, 58, dateStyle, timeStyle, written, capacity);
				if (length >= capacity || (length >= 0 && written[length] != 0))
					__builtin_trap ();
				if (length > 0)
				{
					SysLocale::DateTimeFields back;
					SysLocale::parseDateTime (written, length, dateStyle, timeStyle, back);
				}
			}
	if (fields.size () > kVariableCount)
	{
		String text;
		text.assignUtf8 (fields[kVariableCount].c_str ());
		if (text.isWide () && text.text16 ())
			for (int32 dateStyle = SysLocale::kNone; dateStyle <= SysLocale::kFull; dateStyle++)
				for (int32 timeStyle = SysLocale::kNone; timeStyle <= SysLocale::kFull; timeStyle++)
				{
					SysLocale::DateTimeFields read;
					if (SysLocale::parseDateTime (text.text16 (), text.length (), dateStyle, timeStyle, read) &&
					    (read.month < 1 || read.month > 12 || read.day < 1 || read.day > 31 || read.hours < 0 ||
					     read.hours > 23 || read.minutes < 0 || read.minutes > 59 || read.seconds < 0 ||
					     read.seconds > 60))
						__builtin_trap ();
				}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (const std::vector<std::string>& values) { seeds.push_back (vdfuzz::zeroFieldsInput (values)); };
	// This machine's own environment first, then each kind of value the
	// variables take.
	std::vector<std::string> own;
	for (const char* name : kVariables)
		own.push_back (std::getenv (name) ? std::getenv (name) : "");
	own.push_back ("31.12.2026 23:59");
	add (own);
	add ({"de_DE.UTF-8", "", "", "Europe/Berlin", "/home/engineer", "/home/engineer/.config", "", "/tmp/",
	      "31.12.26, 23:59"});
	add ({"", "ja_JP.eucJP@calendar=japanese", "C", ":/etc/localtime", "/", "relative/config", "/data//", "",
	      "2026/12/31 23:59:58"});
	add ({"", "", "POSIX", "UTC+5", "", "", "", "/var/tmp", "Dec 31, 2026, 11:59:58 PM"});
	add ({"C.UTF-8", "", "", "", "/home/Zo\xC3\xAB/", "/home/Zo\xC3\xAB/.config/", "", "",
	      "Thursday, December 31, 2026 at 11:59:58 PM Central European Standard Time"});
	add ({"ar_EG", "", "", "Asia/Kolkata", "/home/x", "", "", "", "\xD9\xA3\xD9\xA1/\xD9\xA1\xD9\xA2/\xD9\xA2\xD9\xA0"});
}

} // namespace environment_fuzz

VD_FUZZ_TARGET (environment, environment_fuzz::fuzzOne, environment_fuzz::writeSeeds)
