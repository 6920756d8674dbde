// A project folder's lock file as another process (or anyone) left it: what
// it says of its holder, read from crafted bytes.
//
// Input: the file's bytes.
#include "fuzztarget.h"

#include "storage/sysfilelock.h"

#include <cstring>

namespace lockfile_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	SysFileLock::Holder holder;
	const bool named = SysFileLock::parseHolder (reinterpret_cast<const char8*> (data),
	                                             int32 (size > 0x7FFFFFFF ? 0x7FFFFFFF : size), holder);
	// A named holder is a process; the host is terminated inside its field
	// and holds no line end.
	if (named != (holder.pid > 0) || holder.pid < 0)
		__builtin_trap ();
	const size_t host = strnlen (holder.host, sizeof (holder.host));
	if (host >= sizeof (holder.host) || std::strpbrk (holder.host, "\r\n"))
		__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char* text : {"4242 studio-b\n", "1 vm\n", "77\n", "2147483647 a-very-long-host.example\r\n",
	                         "2147483648 over\n", "0 nobody\n", "-5 neg\n", " 12 lead\n"})
		seeds.emplace_back (text, text + std::strlen (text));
}

} // namespace lockfile_fuzz

VD_FUZZ_TARGET (lockfile, lockfile_fuzz::fuzzOne, lockfile_fuzz::writeSeeds)
