// Test helper: checks that a file is well-formed XML with the system's
// xmllint, started directly with an argument vector (no shell). Tests skip
// the check when xmllint is not installed.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vdtest {

/** The path of xmllint in the usual places, or empty. */
inline std::string findXmllint ()
{
	for (const char* candidate : {"/usr/bin/xmllint", "/usr/local/bin/xmllint", "/bin/xmllint"})
		if (::access (candidate, X_OK) == 0)
			return candidate;
	return {};
}

/** xmllint --noout on the file: its exit status (0 well-formed), or -1 when
 * it could not be run. */
inline int runXmllint (const std::string& tool, const std::string& file)
{
	std::string noout = "--noout";
	std::string path = file;
	char* argv[] = {const_cast<char*> (tool.c_str ()), noout.data (), path.data (), nullptr};
	pid_t child = 0;
	if (::posix_spawn (&child, tool.c_str (), nullptr, nullptr, argv, environ) != 0)
		return -1;
	int status = 0;
	if (::waitpid (child, &status, 0) != child || !WIFEXITED (status))
		return -1;
	return WEXITSTATUS (status);
}

} // namespace vdtest
