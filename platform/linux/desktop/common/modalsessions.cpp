/*
 * Keeps modal windows in a vector used as a stack, whose last entry alone decides in accepts which
 * other windows get input.
 */
#include "platform/linux/desktop/common/modalsessions.h"

#include <algorithm>

DesktopModalSessions& DesktopModalSessions::instance ()
{
	static DesktopModalSessions sessions;
	return sessions;
}

void DesktopModalSessions::begin (const void* window, bool session)
{
	// A null entry on top would look like no modal window and let all input through.
	if (window)
		entries.push_back ({window, session});
}

void DesktopModalSessions::end (const void* window)
{
	auto found = std::find_if (entries.begin (), entries.end (), [&] (const Entry& e) { return e.window == window; });
	if (found != entries.end ())
		entries.erase (found);
}

void DesktopModalSessions::forget (const void* window)
{
	entries.erase (std::remove_if (entries.begin (), entries.end (), [&] (const Entry& e) { return e.window == window; }),
	               entries.end ());
}

bool DesktopModalSessions::accepts (const void* window, const BelongsTo& belongsTo) const
{
	const void* modal = top ();
	if (!modal || !window || window == modal)
		return true;
	// Calling an empty std::function throws, so without one the window counts as not belonging.
	return belongsTo && belongsTo (window, modal);
}
