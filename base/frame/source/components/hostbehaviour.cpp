#include "components/hostbehaviour.h"

#include <atomic>

namespace {

std::atomic<IHostBehaviour*> installedHost{nullptr};

} // namespace

IHostBehaviour* hostBehaviour ()
{
	return installedHost.load (std::memory_order_acquire);
}

IHostBehaviour* setHostBehaviour (IHostBehaviour* host)
{
	return installedHost.exchange (host, std::memory_order_acq_rel);
}

void tellHostTransient (const char16* text, int32 milliseconds)
{
	if (IHostBehaviour* host = hostBehaviour ())
		host->tellTransient (text, milliseconds);
}

void tellHostWarning (const char16* text)
{
	if (IHostBehaviour* host = hostBehaviour ())
		host->tellWarning (text);
}

void tellHostNotice (const char8* key, const char16* text, bool fresh)
{
	if (IHostBehaviour* host = hostBehaviour ())
		host->tellNotice (key, text, fresh);
}
