// The solo part of everything that can be heard on its own (mixer channels,
// audio tracks, folder tracks): state bits and link lists only. Every
// decision (who is muted while something is soloed, what a mute click means
// during a solo, how a solo spreads along routing and link groups) belongs to
// the solo manager (psolomanager.h), which calls back through applyMute and
// applySolo to make the owner mute or solo itself.
//
// Lists: sources (handlers routed into this one) and destinations (handlers
// this one is routed into) mirror each other; a link group is one list that
// every member points to; mute followers are the handlers that follow this
// one's mute (owners fill it with their sources). Lists are made on first
// use and deleted when they become empty.
//
// A handler that goes takes itself out of every list that names it: its
// sources' destinations, its destinations' sources, its group, the follower
// lists of the handlers it follows, and the solo manager's lists (without
// applying anything: the owner is already gone).
//
// Main thread only; no locks.
#pragma once

#include "core/ftypes.h"

#include <algorithm> // users of the mixer channel header count on it
#include <memory>
#include <vector>

class PSoloHandler
{
public:
	using List = std::vector<PSoloHandler*>;

	/** State bits. Bits 5 and up are the owner's own marks. */
	enum State : int32
	{
		kSoloed = 1 << 0,     ///< soloed
		kMuted = 1 << 1,      ///< the mute applied now (by the user or by a solo)
		kOwnMute = 1 << 2,    ///< the user's own mute, restored when the last solo ends
		kSoloDefeat = 1 << 3, ///< never solo-muted; a mute click stays a mute
		kStoredMute = 1 << 4, ///< a saved copy of kMuted for the owner
	};

	/** Where a stored solo came from, as the owner's stored form tells it
	 * (older forms tell nothing: kUnknown). */
	enum class SoloOrigin : uint8
	{
		kUnknown, ///< a solo of its own, origin not known (the manager's way before it told them apart)
		kUsers,   ///< the user's (or a command's) switch turned it on here
		kSpread,  ///< spread here from a solo elsewhere (routes, link group)
	};

	PSoloHandler () = default;
	PSoloHandler (const PSoloHandler&) = delete;
	PSoloHandler& operator= (const PSoloHandler&) = delete;
	virtual ~PSoloHandler ();

	//--- callbacks of the manager
	/** The owner mutes or unmutes itself; answers the mute that now holds. */
	virtual bool applyMute (bool mute) = 0;
	/** The owner takes the solo state; answers the state to record (by
	 * default the state asked for: an owner without a solo button of its own
	 * accepts it; answering true always would make a solo impossible to
	 * release). */
	virtual bool applySolo (bool solo) { return solo; }

	//--- state bits
	int32 getSoloState () const { return state; }
	/** Sets the whole word (owners restoring their stored bits before they
	 * register). */
	void setSoloState (int32 bits)
	{
		state = bits;
		if ((bits & kSoloed) == 0)
			forgetSoloOrigin ();
	}
	/** Clearing the solo also forgets that the user switched it on here
	 * (and where a stored solo came from). */
	void setSoloedFlag (bool on)
	{
		setBit (kSoloed, on);
		if (!on)
			forgetSoloOrigin ();
		else
			soloDeclined = false;
	}
	void setMutedFlag (bool on) { setBit (kMuted, on); }
	void setOwnMute (bool on) { setBit (kOwnMute, on); }
	void setSoloDefeat (bool on) { setBit (kSoloDefeat, on); }
	void setStoredMute (bool on) { setBit (kStoredMute, on); }
	bool isSoloed () const { return (state & kSoloed) != 0; }
	bool isMuted () const { return (state & kMuted) != 0; }
	bool hasOwnMute () const { return (state & kOwnMute) != 0; }
	bool isSoloDefeated () const { return (state & kSoloDefeat) != 0; }
	bool hasStoredMute () const { return (state & kStoredMute) != 0; }
	/** What the owner's stored form keeps of the solo: the user's, a spread
	 * one, or neither known (not soloed, or a solo asked for otherwise:
	 * the edit solo, a stored one of unknown origin). */
	SoloOrigin getSoloOrigin () const
	{
		if (!isSoloed ())
			return SoloOrigin::kUnknown;
		if (restoredOrigin != SoloOrigin::kUnknown)
			return restoredOrigin; // restored, not yet applied by the manager
		return soloedDirectly ? SoloOrigin::kUsers : soloAsked ? SoloOrigin::kUnknown : SoloOrigin::kSpread;
	}
	/** The origin an owner's two stored bits tell (the user's, a spread
	 * one; neither: unknown, as in older stored forms). */
	static SoloOrigin soloOriginOf (bool usersBit, bool spreadBit)
	{
		return usersBit ? SoloOrigin::kUsers : spreadBit ? SoloOrigin::kSpread : SoloOrigin::kUnknown;
	}
	/** The owner restoring its stored bits tells where a stored solo came
	 * from, before it registers; the manager applies it once (addHandler,
	 * or resynchronize where it was suspended) and forgets it. */
	void setRestoredSoloOrigin (SoloOrigin origin) { restoredOrigin = origin; }
	/** Copies kMuted into kOwnMute. */
	void saveOwnMute () { setOwnMute (isMuted ()); }
	/** Copies kMuted into kStoredMute. */
	void storeMute () { setStoredMute (isMuted ()); }
	/** Applies the own mute when it differs from the mute that holds. */
	void restoreOwnMute ();

	//--- routing
	/** source is routed into this handler (both lists updated; once). */
	void addSource (PSoloHandler* source);
	void removeSource (PSoloHandler* source);
	void addDestination (PSoloHandler* destination);
	void removeDestination (PSoloHandler* destination);
	/** follower follows this handler's mute (once; never this handler). */
	void addMuteFollower (PSoloHandler* follower);
	void removeMuteFollower (PSoloHandler* follower);
	/** This handler feeds other: other lists it as source and as mute
	 * follower (what a channel does for the channel its output reaches). */
	void addSoloLink (PSoloHandler* other)
	{
		if (other)
		{
			other->addSource (this);
			other->addMuteFollower (this);
		}
	}
	void removeSoloLink (PSoloHandler* other)
	{
		if (other)
		{
			other->removeSource (this);
			other->removeMuteFollower (this);
		}
	}
	bool hasSource (const PSoloHandler* h) const { return listsHandler (sources.get (), h); }
	bool hasDestination (const PSoloHandler* h) const { return listsHandler (destinations.get (), h); }
	bool hasMuteFollower (const PSoloHandler* h) const { return listsHandler (muteFollowers.get (), h); }
	const List* getSources () const { return sources.get (); }
	const List* getDestinations () const { return destinations.get (); }
	const List* getMuteFollowers () const { return muteFollowers.get (); }

	//--- link groups
	/** Puts member into this handler's group (made on demand; this handler
	 * joins it too). A member of another group leaves that group first, so
	 * no list keeps naming it. */
	void addToGroup (PSoloHandler* member);
	/** Takes member out of this handler's group; a group left with one
	 * member ends (its last member's group is cleared too). */
	void removeFromGroup (PSoloHandler* member);
	bool isLinkedTo (const PSoloHandler* other) const { return listsHandler (group, other); }
	/** The group list shared by all members, or null. */
	const List* getGroup () const { return group; }

	/** The manager's setMute on every other group member whose mute differs. */
	void applyMuteToGroup (bool mute);
	/** The manager's setMute on every mute follower. */
	void applyMuteToFollowers (bool mute);

private:
	friend class PSoloManager;

	void setBit (int32 bit, bool on) { state = on ? (state | bit) : (state & ~bit); }
	void forgetSoloOrigin ()
	{
		soloedDirectly = soloAsked = false;
		restoredOrigin = SoloOrigin::kUnknown;
	}
	static bool listsHandler (const List* list, const PSoloHandler* h);
	static bool eraseHandler (std::unique_ptr<List>& list, const PSoloHandler* h);
	void leaveGroup ();

	std::unique_ptr<List> sources;
	List* group = nullptr; // shared by all members; the last to leave deletes it
	std::unique_ptr<List> destinations;
	std::unique_ptr<List> muteFollowers;
	int32 state = 0;
	std::unique_ptr<List> leaders; // handlers whose follower lists name this one
	uint32 visitMark = 0;          // the manager's walk stamp (a routing walk visits once)
	uint32 runMark = 0;            // the manager's propagation stamp (a propagation runs each once)
	uint32 reachMark = 0;          // the manager's reach stamp (what the solos reach along the routes)
	uint8 reachWays = 0;           // the ways that reach went here (onwards, backwards)
	uint32 registeredMark = 0;     // the manager's stamp of the registered handlers
	// The manager's: the user's (or a command's) solo switch turned this
	// handler's solo on itself, not a spread from what feeds it or what it
	// feeds. A route taken away leaves such a solo alone.
	bool soloedDirectly = false;
	// The manager's: this handler's solo was asked for itself (a switch, a
	// command, the edit solo, a stored state), not spread to it. What no
	// such solo reaches any more along the routes releases its solo.
	bool soloAsked = false;
	// The manager's: the user switched off (or muted) a solo that had
	// spread here; what the user's solos reach leaves it off until the
	// solos end or it is soloed again.
	bool soloDeclined = false;
	// The owner's word on a stored solo, until the manager applies it.
	SoloOrigin restoredOrigin = SoloOrigin::kUnknown;
};
