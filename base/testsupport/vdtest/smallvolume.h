// Test helper: runs a stage of this test binary on a small tmpfs of its own,
// mounted in a private mount namespace (as root; otherwise in a user
// namespace too), so that a test can fill a volume without touching the
// machine's.
#pragma once

#include "vdtest/chunklister.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vdtest {

/** Mounts a tmpfs of the size ("160m") on the folder and runs this binary
 * there with the gtest filter, the environment given before it (as
 * "NAME=value", the folder's path for "$1") set for it, once (a
 * GTEST_REPEAT it inherits would run the stage again in the same program).
 * The status is 77 (and the output says why) where no tmpfs can be
 * mounted: the caller skips. */
inline std::pair<int, std::string> runOnSmallVolume (const std::string& folder, const char* size,
                                                     const std::string& filter,
                                                     const std::string& environment = {})
{
	char exe[4096] = {};
	if (::readlink ("/proc/self/exe", exe, sizeof exe - 1) <= 0)
		return {77, "the test binary is not found"};
	const std::string script = std::string ("mount -t tmpfs -o size=") + size + " tmpfs \"$1\" || exit 77; " +
	                           environment + " exec \"$2\" --gtest_filter=" + filter +
	                           " --gtest_color=no --gtest_repeat=1";
	auto [status, output] = runProgram (
	    {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh", folder, exe});
	if (status == 77 || (status != 0 && output.find ("unshare failed") != std::string::npos))
		std::tie (status, output) = runProgram ({"/usr/bin/unshare", "--user", "--map-root-user", "--mount",
		                                         "--propagation", "private", "/bin/sh", "-c", script, "sh", folder,
		                                         exe});
	if (output.find ("unshare failed") != std::string::npos)
		status = 77;
	return {status, output};
}

} // namespace vdtest
