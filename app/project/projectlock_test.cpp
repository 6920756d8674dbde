#include "app/project/projectlock.h"

#include "storage/sysfilelock.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

std::string contentsOf (const fs::path& path)
{
	std::ifstream in (path);
	std::stringstream text;
	text << in.rdbuf ();
	return text.str ();
}

std::string ownHost ()
{
	char host[256] = {};
	::gethostname (host, sizeof (host) - 1);
	return host;
}

/** Another instance of the program holding a folder's lock: a lock of its
 * own on the file (another open file, as another process has) naming
 * another process. */
struct OtherInstance
{
	int descriptor = -1;
	explicit OtherInstance (const fs::path& folder, const char* says = "4242 studio-b\n")
	{
		descriptor = ::open ((folder / ProjectFolderLock::kFileName).c_str (), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
		if (descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
			(void)!::write (descriptor, says, std::char_traits<char>::length (says));
	}
	~OtherInstance () { quit (); }
	void quit ()
	{
		if (descriptor >= 0)
			::close (std::exchange (descriptor, -1));
	}
	OtherInstance (const OtherInstance&) = delete;
	OtherInstance& operator= (const OtherInstance&) = delete;
};

} // namespace

// Our projects in one folder share one lock, counted: the file names our
// process while any is open and goes with the last; the folder reached
// another way (relative, with a trailing slash) is the same folder.
TEST (ProjectFolderLock, OurProjectsInOneFolderShareOneLockThatGoesWithTheLast)
{
	vdtest::TempFolder folder;
	const fs::path lockFile = folder.path () / ProjectFolderLock::kFileName;
	ProjectFolderLock::Answer first = ProjectFolderLock::takeFolder (folder.path ().string ());
	ASSERT_EQ (first.state, ProjectFolderLock::State::kTaken);
	EXPECT_EQ (contentsOf (lockFile), std::to_string (::getpid ()) + " " + ownHost () + "\n");
	ProjectFolderLock::Answer second = ProjectFolderLock::takeFolder (folder.path ().string () + "/");
	ASSERT_EQ (second.state, ProjectFolderLock::State::kTaken);
	EXPECT_EQ (second.key, first.key);
	EXPECT_EQ (ProjectFolderLock::countHolds (folder.path ().string ()), 2);
	ProjectFolderLock::release (first.key);
	EXPECT_TRUE (fs::exists (lockFile)) << "the second project is still open";
	ProjectFolderLock::release (second.key);
	EXPECT_FALSE (fs::exists (lockFile));
	EXPECT_EQ (ProjectFolderLock::countHolds (folder.path ().string ()), 0);
	ProjectFolderLock::release (second.key); // once too often: nothing
	ProjectFolderLock::release ("");
}

// Another instance's lock keeps the folder, and says who holds it; once that
// instance has quit the folder is ours. A lock file left by a process that
// died is taken over; one that is a link is never followed.
TEST (ProjectFolderLock, AnotherInstanceKeepsTheFolderADeadOneLeavesIt)
{
	vdtest::TempFolder folder;
	const fs::path lockFile = folder.path () / ProjectFolderLock::kFileName;
	{
		OtherInstance other (folder.path ());
		ProjectFolderLock::Answer answer = ProjectFolderLock::takeFolder (folder.path ().string ());
		EXPECT_EQ (answer.state, ProjectFolderLock::State::kHeldElsewhere);
		EXPECT_EQ (answer.pid, 4242);
		EXPECT_EQ (String (answer.host), String ("studio-b"));
		EXPECT_TRUE (answer.key.empty ());
		EXPECT_EQ (contentsOf (lockFile), "4242 studio-b\n") << "the holder's file stays as it was";
		EXPECT_EQ (String (ProjectFolderLock::heldText (String ("Take %s 1"), answer)),
		           String (u"The project \"Take %s 1\" is open in another instance of Velora Dozu (process 4242 on "
		                   u"studio-b).\nIt is not opened here: two programs recording into one project folder can "
		                   u"lose takes."));
		other.quit ();
		ProjectFolderLock::Answer after = ProjectFolderLock::takeFolder (folder.path ().string ());
		ASSERT_EQ (after.state, ProjectFolderLock::State::kTaken);
		EXPECT_EQ (contentsOf (lockFile).substr (0, std::to_string (::getpid ()).size () + 1),
		           std::to_string (::getpid ()) + " ");
		ProjectFolderLock::release (after.key);
	}
	{
		// A process that took the lock and died without letting go.
		const pid_t child = ::fork ();
		ASSERT_GE (child, 0);
		if (child == 0)
		{
			int32 handle = -1, error = 0;
			SysFileLock::Holder holder;
			const auto taken = SysFileLock::take (lockFile.c_str (), handle, holder, error);
			::_exit (taken == SysFileLock::kTaken ? 0 : 1);
		}
		int status = -1;
		ASSERT_EQ (::waitpid (child, &status, 0), child);
		ASSERT_EQ (status, 0);
		EXPECT_EQ (contentsOf (lockFile), std::to_string (child) + " " + ownHost () + "\n");
		ProjectFolderLock::Answer answer = ProjectFolderLock::takeFolder (folder.path ().string ());
		ASSERT_EQ (answer.state, ProjectFolderLock::State::kTaken);
		EXPECT_EQ (contentsOf (lockFile), std::to_string (::getpid ()) + " " + ownHost () + "\n");
		ProjectFolderLock::release (answer.key);
	}
	{
		// A link at the lock's name leads nowhere we write.
		const fs::path elsewhere = folder.path () / "elsewhere.txt";
		std::ofstream (elsewhere) << "kept";
		fs::create_symlink (elsewhere, lockFile);
		ProjectFolderLock::Answer answer = ProjectFolderLock::takeFolder (folder.path ().string ());
		EXPECT_EQ (answer.state, ProjectFolderLock::State::kUnlocked);
		EXPECT_EQ (contentsOf (elsewhere), "kept");
		fs::remove (lockFile);
	}
	// A folder that is gone holds no lock: the project opens without one.
	EXPECT_EQ (ProjectFolderLock::takeFolder ((folder.path () / "gone").string ()).state,
	           ProjectFolderLock::State::kUnlocked);
	EXPECT_EQ (ProjectFolderLock::takeFolder ("").state, ProjectFolderLock::State::kUnlocked);
}

// What a lock file says of its holder: a process id and a host; anything
// else names nobody, and a long host is cut to fit its field.
TEST (ProjectFolderLock, ReadsWhatALockFileSaysOfItsHolder)
{
	const std::string longHost (300, 'h');
	const struct
	{
		std::string text;
		int32 pid;
		std::string host;
	} cases[] = {
	    {"4242 studio-b\n", 4242, "studio-b"},
	    {"77\n", 77, ""},
	    {"12  two-blanks\r\n", 12, "two-blanks"},
	    {"9 " + longHost + "\n", 9, longHost.substr (0, 255)},
	    {"0 nobody\n", 0, ""},
	    {"-5 negative\n", 0, ""},
	    {" 12 leading\n", 0, ""},
	    {"2147483648 too-large\n", 0, ""},
	    {"12x garbage\n", 0, ""},
	    {"", 0, ""},
	};
	for (const auto& c : cases)
	{
		SysFileLock::Holder holder;
		EXPECT_EQ (SysFileLock::parseHolder (c.text.data (), int32 (c.text.size ()), holder), c.pid > 0) << c.text;
		EXPECT_EQ (holder.pid, c.pid) << c.text;
		EXPECT_EQ (std::string (holder.host), c.host) << c.text;
	}
}
