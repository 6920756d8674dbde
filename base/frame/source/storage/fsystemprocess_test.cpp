#include "storage/fsystemprocess.h"

#include "core/fdynlibrary.h"
#include "core/fstring.h"
#include "core/fthread.h"
#include "core/iptr.h"

#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"
#include "vdtest/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The build puts the program "vdtestchild" next to the test program. It writes
// its argument count and arguments into the file named by its first argument,
// then ends ("exit") or waits for a signal ("wait").
using vdtest::eventually;
using vdtest::programFolder;

namespace {

TArray<String> argumentsOf (std::initializer_list<std::string> texts)
{
	TArray<String> arguments;
	for (const std::string& text : texts)
		arguments.add (String (text.c_str ()));
	return arguments;
}

std::vector<std::string> linesOf (const std::string& file)
{
	std::ifstream in (file);
	std::vector<std::string> lines;
	for (std::string line; std::getline (in, line);)
		lines.push_back (line);
	return lines;
}

bool alive (int32 pid)
{
	return pid > 0 && ::kill (pid, 0) == 0;
}

} // namespace

TEST (FSystemProcessTest, ChildGetsItsFileNameAndTheArguments)
{
	vdtest::TempFolder temp;
	std::string out = temp.file ("args.txt");
	FSystemProcess process (vdtest::utf8Path (programFolder () + "/vdtestchild"), nullptr, false);
	TArray<String> arguments = argumentsOf ({out, "exit", "a b"});
	ASSERT_TRUE (process.launch (&arguments));
	EXPECT_TRUE (process.isRunning ());
	EXPECT_GT (process.getProcessId (), 0);
	EXPECT_EQ (arguments.count (), 3);
	ASSERT_TRUE (eventually ([&] { return process.hasEnded (); }));
	EXPECT_EQ (linesOf (out), (std::vector<std::string>{"4", "vdtestchild", out, "exit", "a b"}));
	EXPECT_EQ (FSystemProcess::countWatched (), 0); // no listener: not watched
}

TEST (FSystemProcessTest, PackageStartsTheExecutableInside)
{
	vdtest::TempFolder temp;
	std::filesystem::create_directories (temp.path () / "Tool.app/Contents/Linux");
	std::filesystem::copy_file (programFolder () + "/vdtestchild", temp.file ("Tool.app/Contents/Linux/Tool"));
	std::string out = temp.file ("args.txt");
	FSystemProcess package (vdtest::utf8Path (temp.file ("Tool.app")), nullptr, false);
	TArray<String> arguments = argumentsOf ({out, "exit"});
	ASSERT_TRUE (package.launch (&arguments));
	ASSERT_TRUE (eventually ([&] { return package.hasEnded (); }));
	EXPECT_EQ (linesOf (out), (std::vector<std::string>{"3", "Tool", out, "exit"}));

	std::filesystem::create_directories (temp.path () / "Empty.app");
	for (std::string missing : {temp.file ("Empty.app"), temp.file ("none")})
	{
		FSystemProcess process (vdtest::utf8Path (missing), nullptr, false);
		EXPECT_FALSE (process.launch (&arguments)) << missing;
		EXPECT_FALSE (process.isRunning ());
		EXPECT_FALSE (process.checkEnded ());
	}
}

TEST (FSystemProcessTest, StoppingHangsUpUnlessKeptRunning)
{
	vdtest::TempFolder temp;
	FNPath program = vdtest::utf8Path (programFolder () + "/vdtestchild");
	TArray<String> arguments = argumentsOf ({temp.file ("out"), "wait"});

	FSystemProcess stopped (program, nullptr, false);
	ASSERT_TRUE (stopped.launch (&arguments));
	stopped.stop ();
	EXPECT_FALSE (stopped.isRunning ());
	EXPECT_TRUE (eventually ([&] { return stopped.hasEnded (); }));
	stopped.stop (); // harmless, and never signals an ended child

	int32 kept = -1;
	{
		auto* keeper = new FSystemProcess (program, nullptr, true);
		ASSERT_TRUE (keeper->launch (&arguments));
		kept = keeper->getProcessId ();
		keeper->release ();
	}
	EXPECT_TRUE (alive (kept));
	::kill (kept, SIGTERM);

	int32 hungUp = -1;
	FSystemProcess* destroyed = new FSystemProcess (program, nullptr, false);
	ASSERT_TRUE (destroyed->launch (&arguments));
	hungUp = destroyed->getProcessId ();
	IPtr<FSystemProcess> copy = IPtr<FSystemProcess>::adopt (destroyed->clone ());
	destroyed->release ();
	EXPECT_TRUE (eventually ([&] { return copy->hasEnded (); })); // the copy knows the same child
	EXPECT_EQ (copy->getProcessId (), hungUp);
}

TEST (FSystemProcessTest, LaunchOrActivateStartsAnotherOnlyAfterTheEnd)
{
	vdtest::TempFolder temp;
	FSystemProcess process (vdtest::utf8Path (programFolder () + "/vdtestchild"), nullptr, false);
	TArray<String> waiting = argumentsOf ({temp.file ("out"), "wait"});
	process.launchOrActivate (&waiting);
	int32 first = process.getProcessId ();
	ASSERT_TRUE (process.isRunning ());
	EXPECT_TRUE (process.bringToFront ());
	process.launchOrActivate (&waiting);
	EXPECT_EQ (process.getProcessId (), first);

	::kill (first, SIGTERM);
	ASSERT_TRUE (eventually ([&] { return process.hasEnded (); }));
	EXPECT_FALSE (process.bringToFront ());
	TArray<String> quick = argumentsOf ({temp.file ("out"), "exit"});
	process.launchOrActivate (&quick);
	EXPECT_NE (process.getProcessId (), first);
	EXPECT_TRUE (eventually ([&] { return process.hasEnded (); }));
}
