#include "ui/graphics/uskindependent.h"

#include <algorithm>
#include <vector>

namespace
{

/** Never destroyed: dependents released late in the shut-down (after static
 * destruction began) still leave the list safely. */
std::vector<ISkinDependent*>& dependents ()
{
	static auto* list = new std::vector<ISkinDependent*>;
	return *list;
}

} // namespace

ISkinDependent::ISkinDependent ()
{
	dependents ().push_back (this);
}

ISkinDependent::ISkinDependent (const ISkinDependent&) : ISkinDependent () {}

ISkinDependent::~ISkinDependent ()
{
	auto& list = dependents ();
	list.erase (std::remove (list.begin (), list.end (), this), list.end ());
}

void ISkinDependent::skinLoaded ()
{
	// A dependent may make or destroy others while it is told: walk a copy
	// and tell only those still registered.
	const std::vector<ISkinDependent*> snapshot = dependents ();
	for (ISkinDependent* dependent : snapshot)
	{
		const auto& list = dependents ();
		if (std::find (list.begin (), list.end (), dependent) != list.end ())
			dependent->skinChanged ();
	}
}

int32 ISkinDependent::countDependents ()
{
	return int32 (dependents ().size ());
}
