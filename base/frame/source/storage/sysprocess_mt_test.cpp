// Programs started from several threads at once, while the program settings
// change: every child runs, and every one is reaped by its own waiter.
#include "storage/sysprocess.h"

#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

TEST (SysProcessConcurrency, ChildrenStartedFromManyThreadsAllRunAndAreReaped)
{
	vdtest::TempFolder temp;
	std::string calls = temp.file ("calls");
	std::filesystem::create_directory (calls);
	std::string program = temp.file ("fake");
	std::ofstream (program) << "#!/bin/sh\necho $$ > '" << calls << "/'$$.part\nmv '" << calls << "/'$$.part '" << calls
	                        << "/'$$\n";
	::chmod (program.c_str (), 0755);

	constexpr int kThreads = 4;
	constexpr int kEach = 5;
	std::atomic<int> started {0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back ([&, t] {
			char8 buffer[256];
			for (int i = 0; i < kEach; ++i)
			{
				// Settings change and are read while others start programs.
				SysProcess::setProgram (SysProcess::kOpener, t % 2 ? "a" : "b");
				SysProcess::program (SysProcess::kOpener, buffer, sizeof (buffer));
				const char8* argv[] = {program.c_str (), nullptr};
				if (SysProcess::startDetached (argv))
					started++;
			}
		});
	for (std::thread& thread : threads)
		thread.join ();
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
	ASSERT_EQ (started.load (), kThreads * kEach);

	auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (30);
	auto finished = [&] {
		std::vector<pid_t> children;
		for (const auto& entry : std::filesystem::directory_iterator (calls))
			if (entry.path ().extension () != ".part")
				children.push_back ((pid_t)std::stol (entry.path ().filename ().string ()));
		return children;
	};
	while ((int)finished ().size () < kThreads * kEach && std::chrono::steady_clock::now () < deadline)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	std::vector<pid_t> children = finished ();
	ASSERT_EQ ((int)children.size (), kThreads * kEach);

	// A child that ended and was not reaped would stay as a zombie.
	for (pid_t child : children)
	{
		while (!(::kill (child, 0) != 0 && errno == ESRCH) && std::chrono::steady_clock::now () < deadline)
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		EXPECT_TRUE (::kill (child, 0) != 0 && errno == ESRCH) << child;
	}
}

} // namespace
