// Test helpers for tests that use fixtures built next to the test program
// (loadable libraries, child programs) or wait for another thread or process.
#pragma once

#include "core/fdynlibrary.h"
#include "core/fstring.h"
#include "core/fthread.h"

#include <filesystem>
#include <string>

namespace vdtest {

/** The folder of the running test program; empty when unknown. */
inline std::string programFolder ()
{
	String path;
	if (!getExecutablePath (path))
		return {};
	path.toMultiByte (65001);
	return std::filesystem::path (path.text8 ()).parent_path ().string ();
}

/** Waits until the condition holds, making no claim on how long that takes;
 * false only after a generous limit (10 s). */
template <class Condition> bool eventually (Condition condition)
{
	for (int i = 0; i < 1000; i++)
	{
		if (condition ())
			return true;
		FThread::sleep (10);
	}
	return condition ();
}

} // namespace vdtest
