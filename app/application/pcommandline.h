// The program's command line: options and the project files it names, read
// from the arguments the shell hands over (outside bytes: any bytes but NUL,
// any number of them). Reading prints nothing and opens nothing; the
// program entry tells what was asked and hands the files to the desktop.
//
// Any thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

struct PCommandLine
{
	enum Action
	{
		kRun,           ///< start, then open the files
		kHelp,          ///< "--help" or "-h": print the usage, end with 0
		kVersion,       ///< "--version": print the version, end with 0
		kUnknownOption, ///< an option we do not know: tell it, end with 2
	};

	Action action = kRun;
	/** The option not known (kUnknownOption), as given. */
	std::string unknownOption;
	/** The files named before the first option that ends the run (kRun: all
	 * of them), in order, as given (the desktop makes a relative one whole,
	 * DesktopPlatform::addPendingOpenFile). An empty argument names
	 * nothing. */
	std::vector<std::string> files;

	/** Reads the arguments after the program's name (argv[0]): the first of
	 * "--help", "-h", "--version" or an unknown option ("-" followed by
	 * anything) decides; "--" makes every later argument a file, "-" alone
	 * is a file. Null arguments are passed over. */
	static PCommandLine read (int argc, const char* const* argv);

	/** The process's exit status when the run ends at once (0, or 2 for an
	 * unknown option); 0 for kRun. */
	int exitStatus () const { return action == kUnknownOption ? 2 : 0; }
};
