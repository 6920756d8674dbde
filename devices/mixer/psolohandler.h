// The solo participant part of every mixer channel: whether it is soloed
// and whether solo elsewhere mutes it. The solo manager that sets the two
// comes with the studio. Main thread.
#pragma once

class PSoloHandler
{
public:
	virtual ~PSoloHandler () = default;

	bool isSoloed () const { return soloed; }
	bool isMutedBySolo () const { return mutedBySolo; }

protected:
	bool soloed = false;
	bool mutedBySolo = false;
};
