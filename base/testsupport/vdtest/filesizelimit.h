// Test helper: while it lives, files of this process may not grow beyond a
// size, so writes past it fail with EFBIG as on a full disk (the signal the
// system sends for it is ignored meanwhile). Works for root too.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vdtest {

class FileSizeLimit
{
public:
	explicit FileSizeLimit (rlim_t bytes)
	{
		active = ::getrlimit (RLIMIT_FSIZE, &saved) == 0;
		previousHandler = std::signal (SIGXFSZ, SIG_IGN);
		struct rlimit small = saved;
		small.rlim_cur = bytes;
		active = active && ::setrlimit (RLIMIT_FSIZE, &small) == 0;
	}
	~FileSizeLimit ()
	{
		if (active)
			::setrlimit (RLIMIT_FSIZE, &saved);
		std::signal (SIGXFSZ, previousHandler);
	}
	FileSizeLimit (const FileSizeLimit&) = delete;
	FileSizeLimit& operator= (const FileSizeLimit&) = delete;

	/** False when the limit could not be set. */
	bool isActive () const { return active; }

private:
	struct rlimit saved {};
	void (*previousHandler) (int) = nullptr;
	bool active = false;
};

} // namespace vdtest
