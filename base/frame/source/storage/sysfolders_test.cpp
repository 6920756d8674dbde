#include "storage/sysfolders.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the scope and puts back what it held.
class ScopedVariable
{
public:
	ScopedVariable (const char* name, const char* value) : name (name)
	{
		if (const char* old = std::getenv (name))
			saved = old;
		if (value)
			::setenv (name, value, 1);
		else
			::unsetenv (name);
	}
	~ScopedVariable ()
	{
		if (saved)
			::setenv (name, saved->c_str (), 1);
		else
			::unsetenv (name);
	}

private:
	const char* name;
	std::optional<std::string> saved;
};

std::string platformFolder (SysFolders::Kind kind)
{
	char8 buffer[4096];
	return SysFolders::platformGet (kind, buffer, sizeof (buffer)) ? std::string (buffer) : std::string ();
}

// A session that points HOME elsewhere (a test's home, a user's second
// home) finds our home and the folders under it there; a HOME that is no
// absolute path is not taken, the password database's home stands.
TEST (SysFolders, TheHomeIsTheEnvironmentsWhenItIsAnAbsolutePath)
{
	ScopedVariable config ("XDG_CONFIG_HOME", nullptr);
	ScopedVariable data ("XDG_DATA_HOME", nullptr);
	{
		ScopedVariable home ("HOME", "/elsewhere/home/");
		EXPECT_EQ (platformFolder (SysFolders::kHome), "/elsewhere/home");
		EXPECT_EQ (platformFolder (SysFolders::kPreferences), "/elsewhere/home/.config");
		EXPECT_EQ (platformFolder (SysFolders::kUserApplicationSupport), "/elsewhere/home/.local/share");
	}
	for (const char* unusable : {"relative/home", "", static_cast<const char*> (nullptr)})
	{
		ScopedVariable home ("HOME", unusable);
		std::string fallback = platformFolder (SysFolders::kHome);
		EXPECT_TRUE (fallback.empty () || fallback[0] == '/') << (unusable ? unusable : "(unset)");
		EXPECT_NE (fallback, "relative/home");
	}
}

} // namespace
