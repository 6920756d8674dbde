// No C++ exception crosses a callback of the window system: every signal
// handler, timer and event filter of the desktop platform runs its body
// through guardCallback, which catches whatever the body throws, writes
// what it was and the call stack to the error output and answers the
// callback's failure value. The loop goes on. Main thread.
#pragma once

#include <exception>
#include <utility>

namespace CallbackGuard {

/** Writes "desktop: <where>: <what>" and a backtrace to stderr. */
void report (const char* where, const char* what);
/** How many exceptions were caught so far (tests). */
int countReports ();

} // namespace CallbackGuard

template <typename Result, typename Body>
Result guardCallback (const char* where, Result failure, Body&& body)
{
	try
	{
		return std::forward<Body> (body) ();
	}
	catch (const std::exception& e)
	{
		CallbackGuard::report (where, e.what ());
	}
	catch (...)
	{
		CallbackGuard::report (where, "unknown exception");
	}
	return failure;
}

template <typename Body>
void guardCallback (const char* where, Body&& body)
{
	try
	{
		std::forward<Body> (body) ();
	}
	catch (const std::exception& e)
	{
		CallbackGuard::report (where, e.what ());
	}
	catch (...)
	{
		CallbackGuard::report (where, "unknown exception");
	}
}
