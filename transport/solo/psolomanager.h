// The one process-wide solo manager: it decides, solo handlers keep bits.
//
// Registered handlers (channels but inputs, tracks, folder tracks) take part
// in solo and mute; inputs (the mixer's input channels) only in "Unmute All"
// and the mute display. A solo spreads through link groups and along routing
// in both directions (what a channel feeds and what feeds it); releasing the
// solo that started the latest action undoes exactly that action. The first
// solo saves each handler's mute as its own mute, the last one to end
// restores it. Re-entrant requests (a callback that solos again) wait in the
// deferred requests and run with the running propagation's state.
//
// Mends kept by tests: a handler that leaves (or is destroyed) is taken out
// of every list (handlers, inputs, last action, work queue, deferred
// requests); a routing walk visits each handler at most once, so a cycle of
// user-muted handlers (which a solo does not spread into) still ends.
//
// Indicator values: "muteDisplay" (tag 100, any handler muted) and
// "soloDisplay" (tag 101, a solo active); a click on them runs "Unmute All"
// or "Deactivate All Solo". The manager answers the Edit commands of those
// names through "Interpret"/"CanInterpret".
//
// Main thread only; no locks.
#pragma once

#include "transport/solo/psolohandler.h"

#include "core/funknown.h"
#include "objects/cmobject.h"
#include "values/uvalue.h"

#include <deque>
#include <utility>
#include <vector>

/** Solo modes: 1 additive, 2 exclusive; 0 asks for the current mode. */
class ISoloModeHandler : public FUnknown
{
public:
	virtual void setSoloMode (int32 mode) = 0;
	virtual int32 getSoloMode () = 0;

	static constexpr FUID iid{0x5B1E7C3A, 0x0D924F61, 0x8A3C51E7, 0x9F26B40D};

protected:
	~ISoloModeHandler () = default;
};

class PSoloManager : public CmObject, public ISoloModeHandler
{
public:
	DECLARE_CMCLASS (PSoloManager, CmObject)

	enum Flags : int32
	{
		kSuspended = 1 << 0,   ///< handlers come and go without solo or mute applied
		kPropagating = 1 << 1, ///< a solo change is being spread
	};
	enum Mode : int32
	{
		kCurrentMode = 0,
		kAdditive = 1,
		kExclusive = 2,
		kDefeatButton = 3, ///< additive (the channel's solo-defeat button)
	};
	enum Tags : int32
	{
		kMuteDisplayTag = 100,
		kSoloDisplayTag = 101,
	};

	PSoloManager ();
	/** Fields, lists element by element, both values. */
	PSoloManager (const PSoloManager& other);
	~PSoloManager () override;

	/** The installed manager (the program's own unless a test installed
	 * another); never null. */
	static PSoloManager* instance ();
	/** Installs a manager (borrowed; null puts the program's own back);
	 * answers the previous one. */
	static PSoloManager* install (PSoloManager* manager);

	//--- registration
	/** Appends h and applies its restored bits (unless suspended). True. */
	bool addHandler (PSoloHandler* h);
	/** Releases h's solo (keeping its soloed mark) and unregisters it; false
	 * when it was not registered. */
	bool removeHandler (PSoloHandler* h);
	bool addInput (PSoloHandler* h);
	bool removeInput (PSoloHandler* h);
	/** Takes h out of every list without applying anything (a handler that
	 * is being destroyed). */
	void forgetHandler (PSoloHandler* h);
	/** Where h's solo came from, for its owner's stored form: what the
	 * stored form it was restored from told, until that is applied; else
	 * the manager's word while h is registered (the user's, a spread one,
	 * or one asked for otherwise: kUnknown); kUnknown for a handler not
	 * soloed, or unregistered without a word kept (nothing is known of it).
	 * A handler that leaves soloed keeps the word for its return. */
	PSoloHandler::SoloOrigin storedSoloOrigin (const PSoloHandler* h) const;
	bool isRegistered (const PSoloHandler* h) const;
	bool isKnown (const PSoloHandler* h) const;
	int32 countHandlers () const { return static_cast<int32> (handlers.size ()); }
	PSoloHandler* getHandler (int32 index) const;

	//--- state
	bool isSoloActive () const { return soloCount != 0; }
	bool isAnyMuted () { return muteDisplay.getValue () != 0; }
	bool hasSoloedSource (const PSoloHandler* h) const;
	int32 getSoloCount () const { return soloCount; }
	int32 getFlags () const { return flags; }
	void setSuspended (bool on) { flags = on ? (flags | kSuspended) : (flags & ~kSuspended); }
	bool isSuspended () const { return (flags & kSuspended) != 0; }
	/** The handlers the latest solo action changed, the one soloed first. */
	const PSoloHandler::List& getLastAction () const { return lastAction; }

	//--- switching
	/** The user's or a command's solo switch: false for a handler that is
	 * not registered. */
	bool setSolo (PSoloHandler* h, bool solo, int32 mode = kCurrentMode);
	/** The user's mute switch; during a solo a mute click on a handler
	 * that is not defeated acts on its solo. True. */
	bool setMute (PSoloHandler* h, bool mute);
	/** Spreads a solo state without the last-action bookkeeping and without
	 * refreshing mutes or displays. True. */
	bool propagateSolo (PSoloHandler* h, bool solo);
	/** A soloed handler's solo taken on along its destinations alone (a
	 * route made while it is soloed), as soloing it spreads there; its
	 * sources and the destinations' other sources are left as they are.
	 * Mutes are refreshed. Asked while a solo is still spreading (a
	 * callback inside the spread makes the route), the spread follows once
	 * that one is done. */
	void spreadSoloDownstream (PSoloHandler* h);
	/** The other side of a route taken away while its feeder is soloed: a
	 * soloed handler that no soloed source feeds any more releases its solo,
	 * and so on along its destinations that nothing soloed feeds either
	 * (as a solo going off spreads). A handler still fed by a soloed source
	 * keeps it, and so does one whose solo the user switched on there.
	 * Mutes are refreshed; asked during a spread, after it (a bare
	 * propagateSolo refreshes them once it ran the routes). */
	void releaseSoloDownstream (PSoloHandler* h);
	/** A route made from feeder into a soloed fed whose solo reaches back
	 * along what feeds it (fed, or a handler it feeds, was soloed by the
	 * user there): feeder and what feeds it take the solo, as soloing there
	 * would have; a fed soloed only as what a solo reaches onwards leaves
	 * the feeder as it is. Mutes are refreshed; asked during a spread,
	 * after it. */
	void spreadSoloUpstream (PSoloHandler* feeder, PSoloHandler* fed);
	/** A route changed that neither spreads nor releases a solo by
	 * itself (its feeder not soloed): what the solos reach is brought up
	 * to date, a solo passing through a defeated channel included. Asked
	 * during a spread, after it. */
	void settleAfterRoute ();
	void refreshSoloMutes ();
	/** After all devices are restored: applies every handler's mute anew. */
	void resynchronize ();
	void deactivateAllSolo ();
	/** Only without an active solo: unmutes every handler and input. */
	void unmuteAll ();
	bool setSoloDefeat (PSoloHandler* h, bool on);

	//--- mute group sources (the mixer's preference, on by default)
	void setMuteGroupSources (bool on) { muteGroupSources = on; }
	bool getMuteGroupSources () const { return muteGroupSources; }

	//--- indicators
	UValue* getMuteDisplayValue ();
	UValue* getSoloDisplayValue ();

	//--- ISoloModeHandler
	void setSoloMode (int32 mode) override { soloMode = mode; }
	int32 getSoloMode () override { return soloMode; }
	/** 2 with the Command modifier (bit value 4), else 1. */
	static int32 modeForModifiers (int32 modifiers) { return (modifiers & 4) ? kExclusive : kAdditive; }

	//--- CmObject
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Interpret"/"CanInterpret" of the Edit commands "Deactivate All Solo"
	 * and "Unmute All": 1; no action: -1; anything else 0. */
	int32 handleMessage (FMessage* message) override;

private:
	void refreshDisplays ();
	void refreshMuteDisplay ();
	void runSolo (PSoloHandler* x, bool solo);
	void applySoloTo (PSoloHandler* x, bool solo, std::deque<PSoloHandler*>& queue);
	/** A solo going off spares a handler whose solo the user switched on
	 * there (a release of another solo, a route taken away). */
	void propagateAlongRoutes (PSoloHandler* x, bool solo, int direction);
	void countDown ();
	void dropFromQueues (PSoloHandler* h);
	/** A propagation or a release of the latest action is running. */
	bool isSpreading () const { return !workQueue.empty () || (flags & kPropagating) != 0; }
	void releaseUnfed (PSoloHandler* h);
	/** Releases every solo that no solo asked for itself reaches along the
	 * routes (onwards, backwards, through link groups): left over when a
	 * route went or the solo that kept another one went off. */
	void releaseUnreached ();
	/** Solos what a solo the user switched on reaches along the routes and
	 * is not soloed (a release or a defeat on the way took it), sparing
	 * what the user muted and what is defeated. */
	void soloReached ();
	/** act on each handler of list in its order that is still registered
	 * when its turn comes (one that leaves during a callback is passed
	 * over), without a look-up among the handlers per entry. The entries
	 * must be registered when the walk begins. */
	template <class Act> void forEachStaying (const PSoloHandler::List& list, Act&& act);
	/** releaseUnreached, then soloReached. */
	void settleSolos ();
	/** Every handler a solo of one of starts reaches along the routes:
	 * onwards along destinations, backwards along sources, a link-group
	 * member starting anew (starts included, each once). */
	void reachAlongRoutes (const std::vector<PSoloHandler*>& starts, std::vector<PSoloHandler*>& reached);
	/** Forgets the declines of all a solo of h reaches; true where any. */
	bool clearDeclinedReach (PSoloHandler* h);
	/** The soloed handlers, not asked for, that no solo of asked reaches. */
	void collectUnreached (const std::vector<PSoloHandler*>& asked, std::vector<PSoloHandler*>& unreached);
	/** A spread (on) or release (off) along a route that changed. */
	struct PendingRoute
	{
		PSoloHandler* handler;
		bool on;
		PSoloHandler* feeder = nullptr; ///< a route into handler: the solo goes back to it
		bool backwards = false;
	};
	/** Whether a handler the user soloed is h or is reached from h along
	 * destinations (a solo there spread back to h's sources). */
	bool reachesBackFromUserSolo (PSoloHandler* h);
	/** spreadSoloDownstream (on) and releaseSoloDownstream (off). */
	void followRoute (PSoloHandler* h, bool on);
	void runRoute (const PendingRoute& route);
	/** Runs the spreads and releases asked for during a spread; true when
	 * it followed any. */
	bool runPendingRoutes ();

	int32 flags = 0;
	int32 soloMode = kAdditive;
	PSoloHandler::List handlers;
	PSoloHandler::List inputs;
	std::deque<PSoloHandler*> workQueue;
	PSoloHandler* currentHandler = nullptr;
	/** The handler whose own solo request a propagation is carrying out. */
	PSoloHandler* askingHandler = nullptr;
	PSoloHandler::List lastAction;
	int32 soloCount = 0;
	UValue muteDisplay;
	UValue soloDisplay;
	PSoloHandler::List deferred;
	std::deque<PSoloHandler*> routeQueue;
	/** The handlers forEachStaying walks (a nested walk's behind the outer
	 * one's); one that leaves is null. */
	PSoloHandler::List staying;
	std::vector<PendingRoute> pendingRoutes;
	std::vector<PendingRoute> routesNow; ///< the pass runPendingRoutes is running
	bool runningRoutes = false;
	bool settlePending = false;              ///< settleAfterRoute asked during a spread
	PSoloHandler* leavingHandler = nullptr; ///< removeHandler's, while it releases its solo
	/** setSolo or deactivateAllSolo runs: it refreshes the mutes itself
	 * once its spread (and the routes it made or took away) are done. */
	int32 refreshingCalls = 0;
	uint32 walkStamp = 0;
	uint32 reachStamp = 0; ///< reachAlongRoutes' walk stamp
	std::vector<std::pair<PSoloHandler*, uint8>> reachQueue;
	uint32 runStamp = 0;
	uint32 registeredStamp = 0; ///< soloReached's mark of the registered handlers
	bool muteRunning = false;
	bool muteGroupSources = true;
};
