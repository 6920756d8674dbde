/*
 * A single pass from argv[1] builds the result by value and returns at the first option that ends
 * the run, so the arguments after it are not looked at.
 */
#include "app/application/pcommandline.h"

#include <cstring>

PCommandLine PCommandLine::read (int argc, const char* const* argv)
{
	PCommandLine line;
	if (!argv)
		return line;
	// Once set, this turns off every option test, so a second "--" is kept as a file.
	bool filesOnly = false;
	for (int i = 1; i < argc; i++)
	{
		const char* arg = argv[i];
		if (!arg)
			continue;
		if (!filesOnly && std::strcmp (arg, "--") == 0)
			filesOnly = true;
		else if (!filesOnly && (std::strcmp (arg, "--help") == 0 || std::strcmp (arg, "-h") == 0))
		{
			line.action = kHelp;
			return line;
		}
		else if (!filesOnly && std::strcmp (arg, "--version") == 0)
		{
			line.action = kVersion;
			return line;
		}
		else if (!filesOnly && arg[0] == '-' && arg[1] != 0)
		{
			line.action = kUnknownOption;
			line.unknownOption = arg;
			return line;
		}
		else if (*arg)
			line.files.emplace_back (arg);
	}
	return line;
}
