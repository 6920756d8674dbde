/*
 * Runs a table of argument lists through PCommandLine::read and compares action, exit status,
 * files and unknown option, then tries a null argument array on its own.
 */
#include "app/application/pcommandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lays the arguments out as a program receives them, with a name in front and a null behind. The
// null isn't counted: two arguments make four entries and an argc of 3. A null among the arguments
// is counted, so read has to step over it.
PCommandLine readArguments (const std::vector<const char*>& arguments)
{
	std::vector<const char*> argv {"velora-dozu"};
	argv.insert (argv.end (), arguments.begin (), arguments.end ());
	argv.push_back (nullptr);
	return PCommandLine::read ((int)argv.size () - 1, argv.data ());
}

} // namespace

// What each command line asks, the first option that ends the run deciding.
TEST (PCommandLine, TheFirstEndingOptionDecidesAndFilesAreKeptInOrder)
{
	using Files = std::vector<std::string>;
	const struct
	{
		std::vector<const char*> arguments;
		PCommandLine::Action action;
		int status;
		Files files;
		const char* unknown;
	} cases[] = {
	    {{}, PCommandLine::kRun, 0, {}, ""},
	    {{"Gig.vxpr", "/srv/Live.vxpr"}, PCommandLine::kRun, 0, {"Gig.vxpr", "/srv/Live.vxpr"}, ""},
	    {{"--help", "--version"}, PCommandLine::kHelp, 0, {}, ""},
	    {{"-h"}, PCommandLine::kHelp, 0, {}, ""},
	    {{"--version", "-x"}, PCommandLine::kVersion, 0, {}, ""},
	    {{"Gig.vxpr", "-x", "--help"}, PCommandLine::kUnknownOption, 2, {"Gig.vxpr"}, "-x"},
	    {{"--no-such-option"}, PCommandLine::kUnknownOption, 2, {}, "--no-such-option"},
	    // After "--" every argument is a file, "-" alone always is one, an
	    // empty one names nothing, a null one is passed over.
	    {{"--", "--help", "-x", "--"}, PCommandLine::kRun, 0, {"--help", "-x", "--"}, ""},
	    {{"-", "", nullptr, "Caf\xE9.vxpr"}, PCommandLine::kRun, 0, {"-", "Caf\xE9.vxpr"}, ""},
	};
	for (const auto& c : cases)
	{
		const PCommandLine line = readArguments (c.arguments);
		// The first argument labels a failing row. An empty list or a null first entry gets an
		// empty label, because a std::string can't be built from null.
		const std::string named = c.arguments.empty () || !c.arguments[0] ? "" : c.arguments[0];
		EXPECT_EQ (line.action, c.action) << named;
		EXPECT_EQ (line.exitStatus (), c.status) << named;
		EXPECT_EQ (line.files, c.files) << named;
		EXPECT_EQ (line.unknownOption, c.unknown) << named;
	}
	EXPECT_EQ (PCommandLine::read (3, nullptr).action, PCommandLine::kRun);
}
