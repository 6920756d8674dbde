// A reveal whose failure is learnt late, on the waiter thread, while the host
// it is told to goes (a project closed, the program quitting): the notice
// reaches the host whole before it goes, or is dropped, never a host that is
// gone. The helper programs are fake shell scripts; the host is a test host
// that goes while the notice is on its way.
#include "storage/fnfilesystem.h"

#include "components/hostbehaviour.h"
#include "storage/sysprocess.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace latenotice {

// Generous: a loaded machine must never make a wait for a state fail.
constexpr auto kLatePatience = std::chrono::seconds (30);

template <typename Condition>
bool waitUntil (Condition condition, std::chrono::milliseconds patience = kLatePatience)
{
	auto deadline = std::chrono::steady_clock::now () + patience;
	while (!condition ())
	{
		if (std::chrono::steady_clock::now () > deadline)
			return false;
		std::this_thread::sleep_for (std::chrono::milliseconds (2));
	}
	return true;
}

/** The threads of this process. A waiter thread exists from the moment the
 * request is handed over, and one that starts the fallback makes its
 * successor before it ends: back at the count from before, every waiter is
 * done. */
size_t threadCount ()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
		count++;
	return count;
}

// What the going host saw, kept outside it: it is read after the host went.
std::atomic<bool> noticeEntered{false};
std::atomic<bool> hostGoing{false};
std::atomic<bool> hostGone{false};

/** A host whose text in passing, once it came, waits until the host is being
 * destroyed and then, for a while, until it is gone; then it keeps the text
 * (touching the host). Told into a host that goes as it is told, the text
 * thus reaches freed memory, as a late notice would reach the program's
 * controller as it quits. */
class GoingHost final : public vdtest::TellingHost
{
public:
	~GoingHost () { hostGoing = true; }

	void tellTransient (const char16* text, int32 milliseconds) override
	{
		noticeEntered = true;
		waitUntil ([] { return hostGoing.load (); });
		// The host that waits for this text to be handed over never comes
		// to be gone meanwhile: the wait ends without it.
		waitUntil ([] { return hostGone.load (); }, std::chrono::milliseconds (1000));
		TellingHost::tellTransient (text, milliseconds);
	}
};

class LateNotice : public ::testing::Test
{
protected:
	void SetUp () override
	{
		before = setHostBehaviour (nullptr);
		// A thread made and joined first: a sanitizer starts its own
		// background thread with the first thread made, for good.
		std::thread ([] {}).join ();
		threadsBefore = threadCount ();
		noticeEntered = hostGoing = hostGone = false;
		// No opener: once the browser's call failed, nothing shows the file.
		SysProcess::setProgram (SysProcess::kOpener, temp.file ("missing").c_str ());
		std::ofstream (temp.file ("take 1.wav")) << "x";
	}
	void TearDown () override
	{
		EXPECT_TRUE (waitersEnded ()) << "a waiter thread never ended";
		for (int32 which = 0; which < SysProcess::kNumPrograms; ++which)
			SysProcess::setProgram ((SysProcess::Program)which, nullptr);
		setHostBehaviour (before);
	}

	bool waitersEnded ()
	{
		return waitUntil ([this] { return threadCount () <= threadsBefore; });
	}
	/** A browser call that fails, once the file "go" exists when wait (or
	 * after a minute, so that no script outlives a test that failed). */
	void failingBus (bool wait)
	{
		std::string path = temp.file ("failing-bus");
		std::ofstream (path) << "#!/bin/sh\n"
		                     << (wait ? "n=0\nwhile [ ! -e '" + temp.file ("go") + "' ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n" : "")
		                     << "exit 1\n";
		::chmod (path.c_str (), 0755);
		SysProcess::setProgram (SysProcess::kBusSender, path.c_str ());
	}
	bool reveal ()
	{
		FNPath file (vdtest::wide (temp.file ("take 1.wav").c_str ()).text16 (), FPath::kFile);
		return FNFileSystem::instance ().revealOrTellWhere (file, u"Written to %s (no file browser could show it)");
	}

	vdtest::TempFolder temp;
	IHostBehaviour* before = nullptr;
	size_t threadsBefore = 0;
};

TEST_F (LateNotice, AHostThatGoesWhileTheNoticeIsToldIsNeverReachedGone)
{
	failingBus (false);
	auto* host = new GoingHost;
	ASSERT_TRUE (reveal ());
	ASSERT_TRUE (waitUntil ([] { return noticeEntered.load (); })) << "the failure was not told";
	delete host;
	hostGone = true;
	EXPECT_EQ (hostBehaviour (), nullptr);
}

TEST_F (LateNotice, ANoticeThatComesAfterTheHostWentIsDroppedQuietly)
{
	failingBus (true);
	{
		vdtest::TellingHost host;
		ASSERT_TRUE (reveal ());
	}
	std::ofstream (temp.file ("go")) << "";
	// The waiter learns the failure now and finds no host: nothing told,
	// nothing reached.
	EXPECT_TRUE (waitersEnded ());
	EXPECT_EQ (hostBehaviour (), nullptr);
}

} // namespace latenotice
