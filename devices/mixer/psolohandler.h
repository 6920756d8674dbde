// The solo participant part of every mixer channel: whether it is soloed,
// whether solo elsewhere mutes it, and the handlers it is linked with (a
// channel and the group or effect channels it feeds: soloing one keeps the
// other audible). The solo manager that sets the two flags comes with the
// studio. Links are mutual and end when either handler goes. Main thread.
#pragma once

#include <algorithm>
#include <vector>

class PSoloHandler
{
public:
	PSoloHandler () = default;
	PSoloHandler (const PSoloHandler&) = delete;
	PSoloHandler& operator= (const PSoloHandler&) = delete;
	virtual ~PSoloHandler ()
	{
		while (!links.empty ())
			removeSoloLink (links.back ());
	}

	bool isSoloed () const { return soloed; }
	bool isMutedBySolo () const { return mutedBySolo; }

	/** Links both handlers to each other (once). */
	void addSoloLink (PSoloHandler* other)
	{
		if (!other || other == this || isSoloLinked (other))
			return;
		links.push_back (other);
		other->links.push_back (this);
	}
	/** Ends the link in both directions. */
	void removeSoloLink (PSoloHandler* other)
	{
		if (!other)
			return;
		links.erase (std::remove (links.begin (), links.end (), other), links.end ());
		other->links.erase (std::remove (other->links.begin (), other->links.end (), this), other->links.end ());
	}
	bool isSoloLinked (const PSoloHandler* other) const { return std::find (links.begin (), links.end (), other) != links.end (); }
	int countSoloLinks () const { return static_cast<int> (links.size ()); }

protected:
	bool soloed = false;
	bool mutedBySolo = false;

private:
	std::vector<PSoloHandler*> links;
};
