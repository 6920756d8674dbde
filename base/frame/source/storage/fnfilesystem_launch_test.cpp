// Starting programs: the detached-start seam and the file system's reveal and
// open requests. The helper programs are fake shell scripts written into a
// temporary folder; each call of a fake leaves a file with its arguments.
#include "storage/fnfilesystem.h"

#include "storage/sysprocess.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using vdtest::wide;

namespace {

using Arguments = std::vector<std::string>;

// How long a test waits for a started program before it fails: generous, a
// loaded machine must never make it flaky.
constexpr auto kPatience = std::chrono::seconds (30);

template <typename Condition>
bool eventuallyLaunched (Condition condition)
{
	auto deadline = std::chrono::steady_clock::now () + kPatience;
	while (!condition ())
	{
		if (std::chrono::steady_clock::now () > deadline)
			return false;
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	}
	return true;
}

std::string decodePercent (const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size (); ++i)
	{
		if (text[i] == '%' && i + 2 < text.size ())
		{
			out += (char)std::stoi (text.substr (i + 1, 2), nullptr, 16);
			i += 2;
		}
		else
			out += text[i];
	}
	return out;
}

// A temporary folder that is also the working folder (so a command that a
// shell ran by mistake would leave its "pwned" file there), fake helper
// programs, and the settings restored afterwards.
class Launching : public ::testing::Test
{
protected:
	void SetUp () override
	{
		std::filesystem::create_directory (temp.file ("calls"));
		previous = std::filesystem::current_path ();
		std::filesystem::current_path (temp.path ());
		SysProcess::setProgram (SysProcess::kBusSender, fake ("bus").c_str ());
		SysProcess::setProgram (SysProcess::kOpener, fake ("opener").c_str ());
		SysProcess::setProgram (SysProcess::kDesktopLauncher, fake ("launcher").c_str ());
	}
	void TearDown () override
	{
		for (int32 which = 0; which < SysProcess::kNumPrograms; ++which)
			SysProcess::setProgram ((SysProcess::Program)which, nullptr);
		std::filesystem::current_path (previous);
		EXPECT_FALSE (std::filesystem::exists (temp.file ("pwned")));
	}

	// Writes an executable script; its path.
	std::string script (const std::string& name, const std::string& body) const
	{
		std::string path = temp.file (name);
		std::ofstream (path) << "#!/bin/sh\n" << body;
		::chmod (path.c_str (), 0755);
		return path;
	}
	// A fake that records its arguments (NUL-separated) in calls/<name>.<pid>
	// and ends with the status.
	std::string fake (const std::string& name, int status = 0) const
	{
		std::string out = temp.file ("calls") + "/" + name + ".$$";
		return script (name, "{ for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done; } > \"" + out +
		                         ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\nexit " +
		                         std::to_string (status) + "\n");
	}
	// The argument lists of the finished calls of a fake.
	std::vector<Arguments> calls (const std::string& name) const
	{
		std::vector<Arguments> result;
		for (const auto& entry : std::filesystem::directory_iterator (temp.file ("calls")))
		{
			std::string file = entry.path ().filename ().string ();
			if (file.rfind (name + ".", 0) != 0 || file.find (".part") != std::string::npos)
				continue;
			Arguments arguments;
			std::string content = vdtest::readFile (entry.path ().string ()), argument;
			for (char c : content)
				if (c == 0)
					arguments.push_back (std::exchange (argument, std::string ()));
				else
					argument += c;
			result.push_back (arguments);
		}
		return result;
	}
	// Waits for the next call of a fake and takes it out of the record.
	Arguments nextCall (const std::string& name) const
	{
		if (!eventuallyLaunched ([&] { return !calls (name).empty (); }))
		{
			ADD_FAILURE () << "the program " << name << " was not started";
			return {};
		}
		Arguments arguments = calls (name).front ();
		for (const auto& entry : std::filesystem::directory_iterator (temp.file ("calls")))
			if (entry.path ().filename ().string ().rfind (name + ".", 0) == 0)
				std::filesystem::remove (entry.path ());
		return arguments;
	}

	std::string create (const std::string& name) const
	{
		std::string path = temp.file (name);
		std::ofstream (path) << "x";
		return path;
	}
	static FNPath native (const std::string& path, int16 kind = FPath::kFile)
	{
		return FNPath (wide (path.c_str ()).text16 (), kind);
	}

	vdtest::TempFolder temp;
	std::filesystem::path previous;
};

// ---- the seam ----

TEST_F (Launching, ChildRunsInItsOwnSessionWithNothingOfOursAndIsReaped)
{
	// A descriptor without close-on-exec, as a careless library would leave it.
	int opened = ::open (create ("open").c_str (), O_RDONLY);
	int leaked = ::fcntl (opened, F_DUPFD, 57);
	::close (opened);
	ASSERT_GE (leaked, 57);
	std::string report = temp.file ("report");
	std::string probe = script ("probe", "read -r stat < /proc/$$/stat\n"
	                                     "{ echo \"$$\"; echo \"$stat\"; readlink /proc/$$/fd/0;\n"
	                                     "  [ -e /proc/$$/fd/" + std::to_string (leaked) + " ] && echo leaked || echo closed;\n"
	                                     "} > '" + report + ".part'\nmv '" + report + ".part' '" + report + "'\n");
	const char8* argv[] = {probe.c_str (), nullptr};
	ASSERT_TRUE (SysProcess::startDetached (argv));
	ASSERT_TRUE (eventuallyLaunched ([&] { return std::filesystem::exists (report); }));

	std::istringstream lines (vdtest::readFile (report));
	std::string pid, stat, input, descriptor;
	std::getline (lines, pid);
	std::getline (lines, stat);
	std::getline (lines, input);
	std::getline (lines, descriptor);
	// Fields after the command name: state, parent, process group, session.
	std::istringstream fields (stat.substr (stat.rfind (')') + 1));
	std::string state, parent, group, session;
	fields >> state >> parent >> group >> session;
	EXPECT_EQ (session, pid);
	EXPECT_EQ (group, pid);
	EXPECT_EQ (input, "/dev/null");
	EXPECT_EQ (descriptor, "closed");
	::close (leaked);

	// Reaped: once it ended, no zombie of it is left.
	pid_t child = (pid_t)std::stol (pid);
	EXPECT_TRUE (eventuallyLaunched ([&] { return ::kill (child, 0) != 0 && errno == ESRCH; }));
}

TEST_F (Launching, ProgramsThatCannotStartAreReported)
{
	std::string plain = create ("plain");
	std::string missing = temp.file ("missing");
	std::string empty;
	const char8* notExecutable[] = {plain.c_str (), nullptr};
	const char8* notThere[] = {missing.c_str (), nullptr};
	const char8* notInPath[] = {"vd-no-such-program-here", nullptr};
	const char8* noName[] = {empty.c_str (), nullptr};
	const char8* nothing[] = {nullptr};
	for (const char8* const* argv : {notExecutable, notThere, notInPath, noName, nothing})
		EXPECT_FALSE (SysProcess::startDetached (argv));
	EXPECT_FALSE (SysProcess::startDetached (nullptr));
}

TEST_F (Launching, FallbackStartsWhenTheProgramIsMissingOrFails)
{
	std::string fallback = fake ("fallback");
	std::string failing = fake ("failing", 1);
	std::string working = fake ("working");
	std::string missing = temp.file ("missing");
	const char8* rescue[] = {fallback.c_str (), "a, b", nullptr};

	const char8* notThere[] = {missing.c_str (), nullptr};
	EXPECT_TRUE (SysProcess::startDetached (notThere, rescue));
	EXPECT_EQ (nextCall ("fallback"), (Arguments {"a, b"}));

	const char8* fails[] = {failing.c_str (), nullptr};
	EXPECT_TRUE (SysProcess::startDetached (fails, rescue));
	nextCall ("failing");
	EXPECT_EQ (nextCall ("fallback"), (Arguments {"a, b"}));

	const char8* works[] = {working.c_str (), nullptr};
	EXPECT_TRUE (SysProcess::startDetached (works, rescue));
	nextCall ("working");
	std::string noFallback = temp.file ("missing-too");
	const char8* lost[] = {noFallback.c_str (), nullptr};
	EXPECT_FALSE (SysProcess::startDetached (notThere, lost));

	// A later failing call's fallback is the only one that arrives.
	EXPECT_TRUE (SysProcess::startDetached (fails, rescue));
	nextCall ("failing");
	nextCall ("fallback");
	EXPECT_TRUE (calls ("fallback").empty ());
}

// With SIGCHLD ignored the system reaps children itself and their status is
// lost: that is no failure, so no fallback may do the work again.
TEST_F (Launching, AStatusThatCannotBeLearntStartsNoFallback)
{
	std::string fallback = fake ("fallback");
	std::string working = fake ("working");
	const char8* rescue[] = {fallback.c_str (), nullptr};
	auto threads = [] {
		std::set<std::string> ids;
		for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
			ids.insert (entry.path ().filename ().string ());
		return ids;
	};
	struct SignalGuard
	{
		struct sigaction previous {};
		SignalGuard ()
		{
			struct sigaction ignore {};
			ignore.sa_handler = SIG_IGN;
			::sigaction (SIGCHLD, &ignore, &previous);
		}
		~SignalGuard () { ::sigaction (SIGCHLD, &previous, nullptr); }
	} ignored;

	const std::set<std::string> before = threads ();
	const char8* works[] = {working.c_str (), nullptr};
	ASSERT_TRUE (SysProcess::startDetached (works, rescue));
	nextCall ("working");
	// Every waiter (and one it would start for a fallback) has ended once no
	// thread newer than the start is left; a fallback's record is written
	// before its waiter can end.
	ASSERT_TRUE (eventuallyLaunched ([&] {
		std::set<std::string> now = threads ();
		return std::includes (before.begin (), before.end (), now.begin (), now.end ());
	}));
	EXPECT_TRUE (calls ("fallback").empty ());
}

TEST_F (Launching, ProgramSettings)
{
	char8 buffer[256];
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
	ASSERT_TRUE (SysProcess::program (SysProcess::kOpener, buffer, sizeof (buffer)));
	EXPECT_STREQ (buffer, SysProcess::platformProgram (SysProcess::kOpener));
	SysProcess::setProgram (SysProcess::kOpener, "");
	EXPECT_FALSE (SysProcess::program (SysProcess::kOpener, buffer, sizeof (buffer)));
	SysProcess::setProgram (SysProcess::kOpener, "/opt/x/open");
	EXPECT_FALSE (SysProcess::program (SysProcess::kOpener, buffer, 5));
	ASSERT_TRUE (SysProcess::program (SysProcess::kOpener, buffer, sizeof (buffer)));
	EXPECT_STREQ (buffer, "/opt/x/open");
	EXPECT_FALSE (SysProcess::program (SysProcess::kNumPrograms, buffer, sizeof (buffer)));
}

// ---- reveal and open ----

// Names that a shell or an option parser would take apart.
const char* const hostileNames[] = {
    "with space.wav",  "quote'd \"x\".wav", "$(touch pwned).wav", "a;touch pwned;b.wav", "`touch pwned`.wav",
    "line\nbreak.wav", "-rf",               "--help",             "a,b,c.wav",           ("Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5.wav"),
    "100% %41.wav",    "a&b|c>d.wav",       "~tilde",             "#hash",
};

TEST_F (Launching, EveryNameArrivesAsOneAbsoluteArgument)
{
	std::string application = fake ("application");
	for (const char* name : hostileNames)
	{
		SCOPED_TRACE (name);
		std::string path = create (name);
		FNPath document = native (path);

		ASSERT_TRUE (FNFileSystem::instance ().openWithApplication (nullptr, document));
		EXPECT_EQ (nextCall ("opener"), (Arguments {path}));

		ASSERT_TRUE (FNFileSystem::instance ().openWithApplication (wide (application.c_str ()).text16 (), document));
		EXPECT_EQ (nextCall ("application"), (Arguments {path}));

		ASSERT_TRUE (FNFileSystem::instance ().revealInFileBrowser (document));
		Arguments bus = nextCall ("bus");
		ASSERT_EQ (bus.size (), 7u);
		EXPECT_EQ (bus[0], "--session");
		EXPECT_EQ (bus[2], "--dest=org.freedesktop.FileManager1");
		EXPECT_EQ (bus[3], "/org/freedesktop/FileManager1");
		EXPECT_EQ (bus[4], "org.freedesktop.FileManager1.ShowItems");
		EXPECT_EQ (bus[6], "string:");
		const std::string prefix = "array:string:file://";
		ASSERT_EQ (bus[5].rfind (prefix, 0), 0u);
		std::string encoded = bus[5].substr (prefix.size ());
		EXPECT_EQ (encoded.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%"),
		           std::string::npos);
		EXPECT_EQ (decodePercent (encoded), path);
	}
}

TEST_F (Launching, RelativeNamesAreMadeAbsoluteSoTheyAreNoOptions)
{
	create ("-n");
	std::string working = std::filesystem::current_path ().string ();
	ASSERT_TRUE (FNFileSystem::instance ().openWithApplication (nullptr, native ("-n")));
	EXPECT_EQ (nextCall ("opener"), (Arguments {working + "/-n"}));

	fake ("-application");
	ASSERT_TRUE (FNFileSystem::instance ().openWithApplication (u"-application", native ("-n")));
	EXPECT_EQ (nextCall ("-application"), (Arguments {working + "/-n"}));
}

TEST_F (Launching, RevealFallsBackToTheContainingFolder)
{
	std::string folder = temp.file ("sub folder");
	std::filesystem::create_directory (folder);
	std::string file = create ("sub folder/take 1.wav");
	struct Case
	{
		const char* what;
		std::string bus; // the bus sender setting
		std::string item;
		int16 kind;
		std::string opened;
	};
	const Case cases[] = {
	    {"bus sender missing", temp.file ("missing"), file, FPath::kFile, folder},
	    {"bus sender fails", fake ("failing-bus", 1), file, FPath::kFile, folder},
	    {"no bus sender set", "", folder, FPath::kFolder, temp.path ().string ()},
	    {"the root", "", "/", FPath::kFolder, "/"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		SysProcess::setProgram (SysProcess::kBusSender, c.bus.c_str ());
		ASSERT_TRUE (FNFileSystem::instance ().revealInFileBrowser (native (c.item, c.kind)));
		EXPECT_EQ (nextCall ("opener"), (Arguments {c.opened}));
	}

	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	EXPECT_FALSE (FNFileSystem::instance ().revealInFileBrowser (native (file)));
}

TEST_F (Launching, ARevealThatShowsNothingTellsThePathOnce)
{
	std::string file = create ("take 1.wav");
	vdtest::TellingHost host;
	// The path alone as the text: what is told is the path.
	const char16* text = u"%s";
	struct Case
	{
		const char* what;
		std::string bus;
		std::string opener;
	};
	// Without a desktop: the bus call fails (no session bus, no file
	// browser on it) and the opener is missing or finds no handler.
	const Case cases[] = {
	    {"the call fails, no opener", fake ("failing-bus", 1), temp.file ("missing")},
	    {"the call and the opener fail", fake ("failing-bus", 1), fake ("failing-opener", 3)},
	    {"no bus sender, the opener fails", temp.file ("missing"), fake ("failing-opener", 3)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		host.clear ();
		SysProcess::setProgram (SysProcess::kBusSender, c.bus.c_str ());
		SysProcess::setProgram (SysProcess::kOpener, c.opener.c_str ());
		ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
		ASSERT_TRUE (host.waitForTransient ());
	}

	// A reveal that works tells nothing: the browser's call succeeds, or it
	// fails and the folder opens. Each is followed by one that fails, whose
	// report comes after the working one's programs ended.
	host.clear ();
	SysProcess::setProgram (SysProcess::kBusSender, fake ("bus").c_str ());
	SysProcess::setProgram (SysProcess::kOpener, fake ("opener").c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	nextCall ("bus");
	SysProcess::setProgram (SysProcess::kBusSender, fake ("failing-bus", 1).c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	EXPECT_EQ (nextCall ("opener"), (Arguments {temp.path ().string ()}));
	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	ASSERT_TRUE (host.waitForTransient ());
	EXPECT_EQ (host.transients (), (std::vector<std::string>{file}));

	// Nothing started at all: the answer says so (and it is told at once).
	SysProcess::setProgram (SysProcess::kBusSender, temp.file ("missing").c_str ());
	EXPECT_FALSE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
}

// The reveal that tells where the item lies when nothing shows it: in passing
// on the host, once, the caller's text around the path; a reveal that works
// tells nothing.
TEST_F (Launching, ARevealThatShowsNothingTellsTheHostWhereTheItemLies)
{
	std::string file = create ("take 1.wav");
	vdtest::TellingHost host;
	const char16* text = u"Written to %s (no file browser could show it)";
	const std::string told = "Written to " + file + " (no file browser could show it)";

	// The call fails and the opener finds no handler: learnt on a waiter.
	SysProcess::setProgram (SysProcess::kBusSender, fake ("failing-bus", 1).c_str ());
	SysProcess::setProgram (SysProcess::kOpener, fake ("failing-opener", 3).c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	ASSERT_TRUE (host.waitForTransient ());
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told}));

	// Nothing could be started at all: told at once.
	host.clear ();
	SysProcess::setProgram (SysProcess::kBusSender, temp.file ("missing").c_str ());
	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	EXPECT_FALSE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told}));

	// The folder opens where the browser's call fails: nothing told. A
	// failing reveal after it tells once its programs ended.
	host.clear ();
	SysProcess::setProgram (SysProcess::kBusSender, fake ("failing-bus", 1).c_str ());
	SysProcess::setProgram (SysProcess::kOpener, fake ("opener").c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	EXPECT_EQ (nextCall ("opener"), (Arguments {temp.path ().string ()}));
	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().revealOrTellWhere (native (file), text));
	ASSERT_TRUE (host.waitForTransient ());
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told}));
}

// A document opened with its default application: where nothing opens it,
// told once where it lies; an opener that works tells nothing.
TEST_F (Launching, AnOpenThatOpensNothingTellsTheHostWhereTheDocumentLies)
{
	std::string file = create ("notes.txt");
	vdtest::TellingHost host;
	const char16* text = u"Notes written to %s (no application could open them)";
	const std::string told = "Notes written to " + file + " (no application could open them)";

	EXPECT_TRUE (FNFileSystem::instance ().openOrTellWhere (native (file), text));
	EXPECT_EQ (nextCall ("opener"), (Arguments {file}));
	SysProcess::setProgram (SysProcess::kOpener, fake ("failing-opener", 3).c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().openOrTellWhere (native (file), text));
	ASSERT_TRUE (host.waitForTransient ());
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told})) << "the working opener told nothing";

	host.clear ();
	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	EXPECT_FALSE (FNFileSystem::instance ().openOrTellWhere (native (file), text));
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told})) << "nothing started: told at once";

	host.clear ();
	EXPECT_FALSE (FNFileSystem::instance ().openOrTellWhere (native (temp.file ("gone.txt")), text));
	EXPECT_TRUE (host.transients ().empty ()) << "no document: the caller knows";
}

// A web link handed to the default opener: where nothing opens it, the link
// is told once; an opener that works tells nothing.
TEST_F (Launching, ALinkThatNothingOpensIsTold)
{
	vdtest::TellingHost host;
	const char8* link = "https://example.org/manual?page=2&lang=en";
	const char16* text = u"The link %s did not open (no web browser could open it)";
	const std::string told = std::string ("The link ") + link + " did not open (no web browser could open it)";

	EXPECT_TRUE (FNFileSystem::instance ().openLinkOrTell (link, text));
	EXPECT_EQ (nextCall ("opener"), (Arguments {link}));
	SysProcess::setProgram (SysProcess::kOpener, fake ("failing-opener", 3).c_str ());
	ASSERT_TRUE (FNFileSystem::instance ().openLinkOrTell (link, text));
	ASSERT_TRUE (host.waitForTransient ());
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told})) << "the working opener told nothing";

	host.clear ();
	SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
	EXPECT_FALSE (FNFileSystem::instance ().openLinkOrTell (link, text));
	EXPECT_EQ (host.transients (), (std::vector<std::string>{told})) << "nothing started: told at once";

	host.clear ();
	EXPECT_FALSE (FNFileSystem::instance ().openLinkOrTell ("", text));
	EXPECT_FALSE (FNFileSystem::instance ().openLinkOrTell (nullptr, text));
	EXPECT_TRUE (host.transients ().empty ()) << "no link: the caller knows";
}

TEST_F (Launching, RevealShowsAFolderItself)
{
	std::string folder = temp.file ("a folder");
	std::filesystem::create_directory (folder);
	ASSERT_TRUE (FNFileSystem::instance ().revealInFileBrowser (native (folder, FPath::kFolder)));
	Arguments bus = nextCall ("bus");
	ASSERT_EQ (bus.size (), 7u);
	EXPECT_EQ (bus[5], "array:string:file://" + temp.path ().string () + "/a%20folder");
}

TEST_F (Launching, DesktopEntriesStartThroughTheLauncher)
{
	std::string entry = create ("editor.desktop");
	std::string document = create ("take.wav");
	ASSERT_TRUE (FNFileSystem::instance ().openWithApplication (wide (entry.c_str ()).text16 (), native (document)));
	EXPECT_EQ (nextCall ("launcher"), (Arguments {"launch", entry, document}));
}

TEST_F (Launching, MissingItemsAndApplicationsStartNothing)
{
	std::string document = create ("take.wav");
	std::string folder = temp.file ("folder");
	std::filesystem::create_directory (folder);
	std::string plain = create ("plain");
	std::string missing = temp.file ("missing.wav");
	FNFileSystem& files = FNFileSystem::instance ();

	EXPECT_FALSE (files.revealInFileBrowser (native (missing)));
	EXPECT_FALSE (files.revealInFileBrowser (native (missing, FPath::kFolder)));
	EXPECT_FALSE (files.revealInFileBrowser (native (document, FPath::kFolder))); // a file is no folder
	EXPECT_FALSE (files.openWithApplication (nullptr, native (missing)));
	for (const std::string& application : {missing, plain, folder, temp.file ("missing.desktop")})
	{
		SCOPED_TRACE (application);
		EXPECT_FALSE (files.openWithApplication (wide (application.c_str ()).text16 (), native (document)));
	}
	SysProcess::setProgram (SysProcess::kOpener, "");
	EXPECT_FALSE (files.openWithApplication (u"", native (document)));

	// Once a request that does start has arrived, none of the refused ones did.
	SysProcess::setProgram (SysProcess::kOpener, fake ("opener").c_str ());
	ASSERT_TRUE (files.openWithApplication (nullptr, native (document)));
	nextCall ("opener");
	for (const char* program : {"opener", "bus", "launcher"})
		EXPECT_TRUE (calls (program).empty ()) << program;
}

} // namespace
