#include "transport/solo/psolomanager.h"

#include "framework/actions/gaction.h"
#include "core/fmessage.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/** A handler whose owner mutes and solos as asked and counts the calls. */
struct SoloOwner : PSoloHandler
{
	explicit SoloOwner (char name = '?') : name (name) {}
	bool applyMute (bool mute) override
	{
		muteCalls++;
		if (onMute)
			onMute (mute);
		return mute;
	}
	bool applySolo (bool solo) override
	{
		if (onSolo)
			onSolo (solo);
		return keepSolo || (solo && !refuseSolo);
	}
	char name;
	int muteCalls = 0;
	bool refuseSolo = false;
	bool keepSolo = false;
	std::function<void (bool)> onMute;
	std::function<void (bool)> onSolo;
};

/** A manager of its own, installed for the test and put back after. */
class SoloTest : public ::testing::Test
{
protected:
	SoloTest () { previous = PSoloManager::install (&manager); }
	~SoloTest () override
	{
		owners.clear ();
		PSoloManager::install (previous == &manager ? nullptr : previous);
	}

	/** Registers handlers named by the letters of names. */
	void make (const char* names)
	{
		for (const char* c = names; *c; c++)
		{
			owners.push_back (std::make_unique<SoloOwner> (*c));
			manager.addHandler (owners.back ().get ());
		}
	}
	SoloOwner& h (char name)
	{
		for (auto& owner : owners)
			if (owner->name == name)
				return *owner;
		ADD_FAILURE () << "no handler " << name;
		return *owners.front ();
	}
	/** The letters of the soloed handlers, then "|" and those muted. */
	std::string picture ()
	{
		std::string soloed, muted;
		for (auto& owner : owners)
		{
			if (owner->isSoloed ())
				soloed += owner->name;
			if (owner->isMuted ())
				muted += owner->name;
		}
		return soloed + "|" + muted;
	}

	PSoloManager manager;
	PSoloManager* previous = nullptr;
	std::vector<std::unique_ptr<SoloOwner>> owners;
};

TEST_F (SoloTest, soloSpreadsAlongRoutingAndGroups)
{
	// a -> g -> m (channel into group into main), b -> g; x and y linked.
	make ("abgmxy");
	h ('a').addSoloLink (&h ('g'));
	h ('b').addSoloLink (&h ('g'));
	h ('g').addSoloLink (&h ('m'));
	h ('x').addToGroup (&h ('y'));

	struct Case
	{
		char solo;
		const char* expected;
	} cases[] = {
	    {'a', "agm|bxy"}, // forwards to group and main, not to the other source
	    {'g', "abgm|xy"}, // backwards to every source too
	    {'m', "abgm|xy"},
	    {'x', "xy|abgm"}, // the link group
	};
	for (const Case& c : cases)
	{
		manager.setSolo (&h (c.solo), true, PSoloManager::kAdditive);
		EXPECT_EQ (picture (), c.expected) << c.solo;
		EXPECT_TRUE (manager.getSoloDisplayValue ()->getValue ());
		manager.setSolo (&h (c.solo), false, PSoloManager::kAdditive);
		EXPECT_EQ (picture (), "|") << c.solo;
		EXPECT_EQ (manager.getSoloCount (), 0);
	}
}

TEST_F (SoloTest, releasingUndoesTheLatestActionOrGoesTheGeneralWay)
{
	make ("abgo");
	h ('a').addSoloLink (&h ('g'));
	h ('b').addSoloLink (&h ('g'));
	manager.setSolo (&h ('a'), true, 1);
	manager.setSolo (&h ('b'), true, 1);
	EXPECT_EQ (picture (), "abg|o");
	manager.setSolo (&h ('b'), false, 1); // b's action is undone: b only
	EXPECT_EQ (picture (), "ag|bo");
	manager.setSolo (&h ('b'), true, 1);
	manager.setSolo (&h ('a'), false, 1); // general way: g stays, b feeds it
	EXPECT_EQ (picture (), "bg|ao");
	// Exclusive: every other solo goes first, the count starts anew.
	manager.setSolo (&h ('o'), true, PSoloManager::kExclusive);
	EXPECT_EQ (picture (), "o|abg");
	EXPECT_EQ (manager.getSoloCount (), 1);
	// Mode 0 takes the current mode (a click with Command: exclusive).
	manager.setSoloMode (PSoloManager::modeForModifiers (4));
	manager.setSolo (&h ('a'), true);
	EXPECT_EQ (picture (), "ag|bo");
}

// A solo going off the general way leaves no solo that no solo asked for
// reaches: a track into a group and into the output the group feeds kept
// the output soloed for the group, or track and output kept each other.
TEST_F (SoloTest, aReleaseTheGeneralWayLeavesNoSoloNothingAskedForReaches)
{
	for (const char first : {'a', 'g'})
	{
		SCOPED_TRACE (first);
		owners.clear ();
		make ("agob");
		h ('a').addSoloLink (&h ('g'));
		h ('a').addSoloLink (&h ('o'));
		h ('g').addSoloLink (&h ('o'));
		h ('b').addSoloLink (&h ('o'));
		manager.setSolo (&h (first), true, 1);
		EXPECT_EQ (picture (), "ago|b");
		// Another action in between: the first one's release goes the
		// general way.
		manager.setSolo (&h ('b'), true, 1);
		manager.setSolo (&h ('b'), false, 1);
		manager.setSolo (&h (first), false, 1);
		EXPECT_EQ (picture (), "|");
		EXPECT_EQ (manager.getSoloCount (), 0);
	}
}

// A route made into a soloed handler takes the solo back to its feeder
// only where the user's solo reaches back: a track routed into a soloed
// group is heard with it, one routed into the output it feeds is not, and
// a muted one stays muted.
TEST_F (SoloTest, aRouteIntoASoloedGroupSolosItsNewFeeder)
{
	make ("gotum");
	h ('g').addSoloLink (&h ('o'));
	manager.setMute (&h ('m'), true);
	manager.setSolo (&h ('g'), true, 1);
	EXPECT_EQ (picture (), "go|tum");
	h ('t').addSoloLink (&h ('g'));
	manager.spreadSoloUpstream (&h ('t'), &h ('g'));
	EXPECT_EQ (picture (), "got|um") << "into the soloed group";
	h ('u').addSoloLink (&h ('o'));
	manager.spreadSoloUpstream (&h ('u'), &h ('o'));
	EXPECT_EQ (picture (), "got|um") << "into the output the group feeds";
	h ('m').addSoloLink (&h ('g'));
	manager.spreadSoloUpstream (&h ('m'), &h ('g'));
	EXPECT_EQ (picture (), "got|um") << "a muted one";
	manager.setSolo (&h ('g'), false, 1);
	EXPECT_EQ (picture (), "|m");
}

// Handlers that register with a stored solo, as a project that opens
// restores them, in the order of registration a project may have: the
// user's solo of the group comes back as the user's (a route made into it
// later solos the new feeder), the solos that spread from it come back as
// spread ones (released with it), and a stored solo of unknown origin (an
// older file) stands as asked for. Suspended, the same once resynchronized.
TEST_F (SoloTest, aStoredSoloComesBackAsTheUsersOrAsASpreadOne)
{
	using Origin = PSoloHandler::SoloOrigin;
	for (const bool suspended : {false, true})
		for (const bool groupFirst : {true, false})
		{
			SCOPED_TRACE (std::string (suspended ? "suspended, " : "") + (groupFirst ? "group first" : "group last"));
			owners.clear ();
			manager.deactivateAllSolo ();
			manager.setSuspended (suspended);
			// a feeds g, g feeds o (linked before they register, as a
			// project's routes may be); t is routed into g once all is open.
			for (const char* c = "gaotu"; *c; c++)
				owners.push_back (std::make_unique<SoloOwner> (*c));
			h ('a').addSoloLink (&h ('g'));
			h ('g').addSoloLink (&h ('o'));
			h ('g').setRestoredSoloOrigin (Origin::kUsers);
			for (char spread : {'a', 'o'})
				h (spread).setRestoredSoloOrigin (Origin::kSpread);
			for (char soloed : {'g', 'a', 'o'})
				h (soloed).setSoloState (PSoloHandler::kSoloed);
			for (const char* c = groupFirst ? "gaotu" : "aotug"; *c; c++)
				manager.addHandler (&h (*c));
			if (suspended)
			{
				manager.setSuspended (false);
				manager.resynchronize ();
			}
			EXPECT_EQ (manager.getSoloCount (), 3);
			EXPECT_EQ (h ('g').getSoloOrigin (), Origin::kUsers);
			EXPECT_EQ (h ('a').getSoloOrigin (), Origin::kSpread);
			EXPECT_EQ (h ('o').getSoloOrigin (), Origin::kSpread);
			h ('t').addSoloLink (&h ('g'));
			manager.spreadSoloUpstream (&h ('t'), &h ('g'));
			EXPECT_EQ (picture (), "gaot|u") << "a route into the user's solo";
			manager.setSolo (&h ('g'), false, 1);
			EXPECT_EQ (picture (), "|") << "the spread solos go with the user's";
			EXPECT_FALSE (manager.isSoloActive ());
		}
	// Of unknown origin: a solo of its own, released by nothing but itself.
	owners.clear ();
	manager.deactivateAllSolo ();
	make ("ab");
	owners.push_back (std::make_unique<SoloOwner> ('c'));
	h ('c').setSoloState (PSoloHandler::kSoloed);
	h ('c').addSoloLink (&h ('a'));
	manager.addHandler (&h ('c'));
	EXPECT_EQ (picture (), "ac|b");
	EXPECT_EQ (h ('c').getSoloOrigin (), Origin::kUnknown);
	EXPECT_EQ (h ('a').getSoloOrigin (), Origin::kSpread);
	manager.setSolo (&h ('c'), false, 1);
	EXPECT_EQ (picture (), "|");
}

// A handler that leaves soloed (a track removed) keeps where its solo came
// from with its soloed mark, for its owner's stored form and for its
// return (the removal undone): one the group's solo spread to comes back
// as a spread one, the group's comes back as the user's, and releasing the
// group's solo then releases all. Given back as its own, the spread one
// kept the group and the output soloed and the rest muted. A handler never
// registered says nothing of its solo.
TEST_F (SoloTest, aHandlerThatLeavesSoloedKeepsItsSolosOriginForItsReturn)
{
	using Origin = PSoloHandler::SoloOrigin;
	for (const char leaving : {'a', 'g'})
	{
		SCOPED_TRACE (std::string ("leaving: ") + leaving);
		owners.clear ();
		manager.deactivateAllSolo ();
		make ("agob");
		h ('a').addSoloLink (&h ('g'));
		h ('g').addSoloLink (&h ('o'));
		manager.setSolo (&h ('g'), true, 1);
		ASSERT_EQ (picture (), "ago|b");
		const Origin origin = leaving == 'a' ? Origin::kSpread : Origin::kUsers;
		EXPECT_EQ (manager.storedSoloOrigin (&h (leaving)), origin);
		manager.removeHandler (&h (leaving));
		EXPECT_TRUE (h (leaving).isSoloed ()) << "the soloed mark is kept";
		EXPECT_EQ (manager.storedSoloOrigin (&h (leaving)), origin) << "away";
		manager.addHandler (&h (leaving));
		EXPECT_EQ (picture (), "ago|b") << "back";
		EXPECT_EQ (manager.storedSoloOrigin (&h (leaving)), origin) << "back";
		manager.setSolo (&h ('g'), false, 1);
		EXPECT_EQ (picture (), "|");
		EXPECT_FALSE (manager.isSoloActive ());
	}
	SoloOwner stranger ('s');
	stranger.setSoloState (PSoloHandler::kSoloed);
	EXPECT_EQ (manager.storedSoloOrigin (&stranger), Origin::kUnknown);
	stranger.setRestoredSoloOrigin (Origin::kSpread);
	EXPECT_EQ (manager.storedSoloOrigin (&stranger), Origin::kSpread) << "as its stored form told";
	stranger.setSoloState (0);
	EXPECT_EQ (manager.storedSoloOrigin (&stranger), Origin::kUnknown);
	stranger.setSoloState (PSoloHandler::kSoloed);
	EXPECT_EQ (manager.storedSoloOrigin (&stranger), Origin::kUnknown) << "the word goes with the solo";
}

// Spread solos that nothing soloed reaches any more (the route into the
// group they spread through taken away) are released in the handlers'
// order; one that a release before it takes away (its owner gone) is
// passed over, and the rest still go.
TEST_F (SoloTest, unreachedSolosAreReleasedInOrderPassingOverOneThatWent)
{
	make ("hgcdef");
	h ('h').addSoloLink (&h ('g'));
	for (char c : {'c', 'd', 'e', 'f'})
		h ('g').addSoloLink (&h (c));
	manager.setSolo (&h ('h'), true, 1);
	ASSERT_EQ (picture (), "hgcdef|");
	std::string released;
	for (auto& owner : owners)
		owner->onSolo = [&released, name = owner->name] (bool solo) {
			if (!solo)
				released += name;
		};
	h ('d').onSolo = [this, &released] (bool solo) {
		if (solo)
			return;
		released += 'd';
		owners.erase (std::find_if (owners.begin (), owners.end (), [] (auto& o) { return o->name == 'e'; }));
	};
	h ('h').removeSoloLink (&h ('g'));
	manager.settleAfterRoute ();
	EXPECT_EQ (released, "gcdf");
	EXPECT_EQ (picture (), "h|gcdf");
	EXPECT_EQ (manager.getSoloCount (), 1);
}

// A spread solo the user switched off (by its Solo, or its Mute) stays off
// while the solos that reached it hold, through a route made or given back
// during them, and comes back when a solo switched on reaches it, even
// beyond a handler another solo holds already (where the spread stops).
TEST_F (SoloTest, aSpreadSoloSwitchedOffComesBackWithASoloThatReachesIt)
{
	for (const bool byMute : {false, true})
	{
		SCOPED_TRACE (byMute ? "by its Mute" : "by its Solo");
		owners.clear ();
		manager.deactivateAllSolo ();
		// y and x feed s, s feeds d; z is a track of its own.
		make ("yxsdz");
		h ('y').addSoloLink (&h ('s'));
		h ('x').addSoloLink (&h ('s'));
		h ('s').addSoloLink (&h ('d'));
		manager.setSolo (&h ('y'), true, 1);
		EXPECT_EQ (picture (), "ysd|xz");
		auto switchOff = [&] {
			if (byMute)
				manager.setMute (&h ('d'), true);
			else
				manager.setSolo (&h ('d'), false, 1);
			EXPECT_EQ (picture (), "ys|xdz") << "switched off";
		};
		switchOff ();
		// x's solo reaches d through s, which y's solo holds already.
		manager.setSolo (&h ('x'), true, 1);
		EXPECT_EQ (picture (), "yxsd|z") << "a solo that reaches it switched on";
		manager.setSolo (&h ('x'), false, 1);
		EXPECT_EQ (picture (), "ysd|xz") << "y's solo reaches it still";
		switchOff ();
		// A route given back during the solo: s's link into d taken away
		// and made again.
		h ('s').removeSoloLink (&h ('d'));
		manager.releaseSoloDownstream (&h ('d'));
		h ('s').addSoloLink (&h ('d'));
		manager.spreadSoloDownstream (&h ('s'));
		EXPECT_EQ (picture (), "ys|xdz") << "a route given back leaves it off";
		manager.setSolo (&h ('y'), false, 1);
		EXPECT_EQ (picture (), "|") << "no mute left: a Mute during a solo acts on the solo";
	}
}

// A solo going off the general way (here a defeat switched on, which
// releases the channel's solo) spares the user's own solo, and what the
// user's solos reach takes its solo back: a chain of track, group, group
// and output, the first group or the track soloed, the second group's
// defeat switched on and off.
TEST_F (SoloTest, aReleaseSparesTheUsersSolosAndWhatTheyReachKeepsTheirs)
{
	for (const char soloed : {'x', 'g'})
	{
		SCOPED_TRACE (soloed);
		owners.clear ();
		make ("xgpob");
		h ('x').addSoloLink (&h ('g'));
		h ('g').addSoloLink (&h ('p'));
		h ('p').addSoloLink (&h ('o'));
		h ('b').addSoloLink (&h ('o'));
		manager.setSolo (&h (soloed), true, 1);
		EXPECT_EQ (picture (), "xgpo|b");
		manager.setSoloDefeat (&h ('p'), true);
		EXPECT_EQ (picture (), "xgo|b") << "the chain keeps its solo, p defeated and open";
		manager.setSoloDefeat (&h ('p'), false);
		EXPECT_EQ (picture (), "xgpo|b");
		manager.setSolo (&h (soloed), false, 1);
		EXPECT_EQ (picture (), "|");
		EXPECT_EQ (manager.getSoloCount (), 0);
	}
}

TEST_F (SoloTest, ownMutesAreSavedByTheFirstSoloAndComeBackAfterTheLast)
{
	make ("abcd");
	manager.setMute (&h ('b'), true);
	manager.setSoloDefeat (&h ('d'), true);
	manager.setMute (&h ('d'), true); // a defeated handler keeps a plain mute
	EXPECT_EQ (picture (), "|bd");
	manager.setSolo (&h ('a'), true, 1);
	EXPECT_EQ (picture (), "a|bcd"); // d: its own mute, never a solo mute
	// A mute click during a solo acts on the solo: unmuting c solos it.
	manager.setMute (&h ('c'), false);
	EXPECT_EQ (picture (), "ac|bd");
	// Muting a releases its solo; the mute is not applied while c is soloed.
	manager.setMute (&h ('a'), true);
	EXPECT_EQ (picture (), "c|abd");
	EXPECT_FALSE (h ('a').hasOwnMute ());
	// "Unmute All" changes nothing during a solo.
	manager.unmuteAll ();
	EXPECT_EQ (picture (), "c|abd");
	// Muting the last soloed one ends the solo and applies the mute.
	manager.setMute (&h ('c'), true);
	EXPECT_EQ (picture (), "|bcd");
	EXPECT_FALSE (manager.getSoloDisplayValue ()->getValue ());
	EXPECT_TRUE (manager.getMuteDisplayValue ()->getValue ());
	// A click on the mute display unmutes all (the defeated one too).
	manager.getMuteDisplayValue ()->setValueAndNotify (0);
	EXPECT_EQ (picture (), "|");
}

TEST_F (SoloTest, spreadingSkipsUserMutedHandlersUnlessLinked)
{
	make ("asmlk");
	manager.setMute (&h ('s'), true);
	manager.setMute (&h ('m'), true);
	manager.setMute (&h ('l'), true);
	h ('a').addSoloLink (&h ('s'));
	h ('s').addSoloLink (&h ('a')); // a cycle through a muted handler
	h ('a').addSoloLink (&h ('m'));
	h ('m').addSoloLink (&h ('s')); // and one of muted handlers only
	h ('s').addSoloLink (&h ('m'));
	h ('a').addToGroup (&h ('l'));
	manager.setSolo (&h ('a'), true, 1);
	EXPECT_EQ (picture (), "al|smk");
	manager.deactivateAllSolo ();
	EXPECT_EQ (picture (), "|sml");
	EXPECT_EQ (manager.getSoloCount (), 0);
}

TEST_F (SoloTest, registrationAppliesRestoredStateUnlessSuspended)
{
	make ("ab");
	manager.setSolo (&h ('a'), true, 1);

	struct Case
	{
		int32 restored;
		bool suspended;
		const char* expected; // the newcomer's solo and mute
		int32 soloCount;
	} cases[] = {
	    {0, false, "-m", 1},                      // solo-muted at once
	    {PSoloHandler::kSoloed, false, "s-", 2},  // soloed again, additively
	    {PSoloHandler::kSoloed, true, "s-", 1},   // suspended: bits as they are
	    {0, true, "--", 1},
	};
	for (const Case& c : cases)
	{
		SoloOwner n ('n');
		n.setSoloState (c.restored);
		manager.setSuspended (c.suspended);
		EXPECT_TRUE (manager.addHandler (&n));
		std::string got = std::string (n.isSoloed () ? "s" : "-") + (n.isMuted () ? "m" : "-");
		EXPECT_EQ (got, c.expected) << c.restored << c.suspended;
		EXPECT_EQ (manager.getSoloCount (), c.soloCount);
		EXPECT_TRUE (manager.removeHandler (&n));
		EXPECT_EQ (n.isSoloed (), (c.restored & PSoloHandler::kSoloed) != 0); // the mark stays
		manager.setSuspended (false);
	}
	EXPECT_EQ (manager.getSoloCount (), 1);
	// The user's mute restored without a solo is applied.
	manager.setSolo (&h ('a'), false, 1);
	SoloOwner n ('n');
	n.setSoloState (PSoloHandler::kOwnMute);
	manager.addHandler (&n);
	EXPECT_TRUE (n.isMuted ());
	manager.removeHandler (&n);
}

TEST_F (SoloTest, unregisteredHandlersAndInputsAreNeverSoloed)
{
	make ("a");
	SoloOwner input ('i'), stranger ('s');
	manager.addInput (&input);
	EXPECT_FALSE (manager.setSolo (&input, true, 1));
	EXPECT_FALSE (manager.setSolo (&stranger, true, 1));
	EXPECT_FALSE (input.isSoloed () || stranger.isSoloed ());
	EXPECT_FALSE (manager.removeHandler (&stranger));
	EXPECT_TRUE (manager.isKnown (&input));
	EXPECT_FALSE (manager.isRegistered (&input));
	// Inputs keep their mute during a solo and take part in the display.
	manager.setSolo (&h ('a'), true, 1);
	EXPECT_FALSE (input.isMuted ());
	manager.setMute (&input, true);
	EXPECT_TRUE (input.isMuted ());
	manager.setSolo (&h ('a'), false, 1);
	EXPECT_TRUE (manager.isAnyMuted ());
	manager.unmuteAll ();
	EXPECT_FALSE (input.isMuted ());
	EXPECT_TRUE (manager.removeInput (&input));
}

TEST_F (SoloTest, handlersThatLeaveAreNamedInNoList)
{
	make ("abc");
	h ('a').addSoloLink (&h ('b'));
	manager.setSolo (&h ('a'), true, 1);
	auto named = [this] (PSoloHandler* x) {
		const auto& list = manager.getLastAction ();
		return std::find (list.begin (), list.end (), x) != list.end ();
	};
	ASSERT_TRUE (named (&h ('b')));
	// Leaving takes b out of the last action.
	manager.removeHandler (&h ('b'));
	EXPECT_FALSE (named (&h ('b')));
	// A soloed handler destroyed without leaving releases its count.
	owners.erase (owners.begin ()); // a
	EXPECT_EQ (manager.getSoloCount (), 0);
	EXPECT_TRUE (manager.getLastAction ().empty ());
	EXPECT_EQ (manager.countHandlers (), 1);
	EXPECT_FALSE (h ('b').hasSource (nullptr));
	EXPECT_EQ (h ('b').getSources (), nullptr);
	EXPECT_EQ (h ('b').getMuteFollowers (), nullptr);
	// The handler soloed first is in the last action twice: both go.
	make ("xy");
	h ('x').addSoloLink (&h ('y'));
	manager.setSolo (&h ('x'), true, 1);
	PSoloHandler* x = &h ('x');
	owners.erase (std::find_if (owners.begin (), owners.end (), [x] (const auto& owner) { return owner.get () == x; }));
	EXPECT_FALSE (named (x));
}

TEST_F (SoloTest, reentrantRequestsWaitForTheRunningPropagation)
{
	make ("abc");
	// Soloing a makes its owner ask for c; destroying... b goes meanwhile.
	h ('a').onSolo = [this] (bool solo) {
		manager.propagateSolo (&h ('c'), solo);
		manager.propagateSolo (&h ('b'), solo);
		manager.removeHandler (&h ('b')); // leaves while its request waits
	};
	manager.setSolo (&h ('a'), true, 1);
	EXPECT_EQ (picture (), "ac|");
	EXPECT_EQ (manager.getFlags () & PSoloManager::kPropagating, 0);
}

TEST_F (SoloTest, aRouteMadeOrTakenAwayDuringASoloFollowsIt)
{
	// a -> m and b -> g -> m; a route a -> g is made or taken away while a
	// is soloed. spreadSoloDownstream and releaseSoloDownstream are what a
	// channel asks for then.
	struct Case
	{
		const char* what;
		bool soloB;      ///< b soloed too, before
		bool linkBefore; ///< a -> g before the solo
		bool byCallback; ///< made by m's owner while a's solo spreads
		const char* expected;
	};
	const Case cases[] = {
	    {"made after the solo", false, false, false, "agm|b"},
	    // The spread already went past a when m's owner routes a into g.
	    {"made inside the spread", false, false, true, "agm|b"},
	    {"taken away", false, true, false, "am|bg"},
	    {"taken away, another soloed source feeds g", true, true, false, "abgm|"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		owners.clear ();
		make ("abgm");
		h ('a').addSoloLink (&h ('m'));
		h ('b').addSoloLink (&h ('g'));
		h ('g').addSoloLink (&h ('m'));
		if (c.linkBefore)
			h ('a').addSoloLink (&h ('g'));
		if (c.soloB)
			manager.setSolo (&h ('b'), true, 1);
		if (c.byCallback)
			h ('m').onSolo = [this] (bool solo) {
				if (solo && !h ('g').hasSource (&h ('a')))
				{
					h ('a').addSoloLink (&h ('g'));
					manager.spreadSoloDownstream (&h ('a'));
				}
			};
		manager.setSolo (&h ('a'), true, 1);
		if (!c.byCallback)
		{
			if (c.linkBefore)
			{
				h ('a').removeSoloLink (&h ('g'));
				manager.releaseSoloDownstream (&h ('g'));
			}
			else
			{
				h ('a').addSoloLink (&h ('g'));
				manager.spreadSoloDownstream (&h ('a'));
			}
		}
		EXPECT_EQ (picture (), c.expected);
		EXPECT_EQ (manager.getFlags () & PSoloManager::kPropagating, 0);
		manager.setSolo (&h ('a'), false, 1);
		manager.setSolo (&h ('b'), false, 1);
		EXPECT_EQ (picture (), "|") << "every solo released";
		EXPECT_EQ (manager.getSoloCount (), 0);
	}
}

// A route taken away keeps a solo the user switched on at the channel it
// fed, and one taken away inside a bare spread (the MIDI edit solo) has
// its mutes applied at once, not at the next refresh.
TEST_F (SoloTest, aRouteTakenAwayKeepsADirectSoloAndActsAtOnce)
{
	struct Case
	{
		const char* what;
		char soloed;         ///< switched on by the user first
		bool insideSpread;   ///< taken away by m's owner while m is edit-soloed
		const char* expected;
	};
	const Case cases[] = {
	    // s -> g; soloing g spreads to s. g was soloed there by the user
	    // and keeps it; s, soloed only as what fed g, goes with the route.
	    {"the fed channel soloed by the user", 'g', false, "g|sm"},
	    // Soloing s spread to g: g goes with the route.
	    {"the fed channel soloed by the spread", 's', false, "s|gm"},
	    // s soloed (g with it), then m edit-soloed: its owner takes s -> g
	    // away; g is solo-muted at once, and m, soloed, sounds.
	    {"taken away inside an edit solo", 's', true, "sm|g"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		owners.clear ();
		make ("gsm");
		h ('s').addSoloLink (&h ('g'));
		auto takeAway = [this] {
			h ('s').removeSoloLink (&h ('g'));
			manager.releaseSoloDownstream (&h ('g'));
		};
		manager.setSolo (&h (c.soloed), true, 1);
		if (c.insideSpread)
		{
			h ('m').onSolo = [&takeAway] (bool solo) {
				if (solo)
					takeAway ();
			};
			manager.propagateSolo (&h ('m'), true);
		}
		else
			takeAway ();
		EXPECT_EQ (picture (), c.expected);
		EXPECT_EQ (manager.getFlags () & PSoloManager::kPropagating, 0);
		h ('m').onSolo = nullptr;
		manager.deactivateAllSolo ();
		EXPECT_EQ (picture (), "|") << "every solo released";
		EXPECT_EQ (manager.getSoloCount (), 0);
	}
}

TEST_F (SoloTest, anOwnerThatRefusesAStateEndsThePropagation)
{
	make ("abc");
	h ('a').addToGroup (&h ('b'));
	h ('b').addSoloLink (&h ('c'));
	h ('c').addSoloLink (&h ('b'));
	manager.setSolo (&h ('a'), true, 1);
	EXPECT_EQ (picture (), "abc|");
	for (char name : {'a', 'b', 'c'})
		h (name).keepSolo = true; // never let go
	manager.deactivateAllSolo ();
	EXPECT_EQ (manager.getSoloCount (), 0);
	EXPECT_TRUE (manager.getLastAction ().empty ());

	// The default callback accepts the state, so a solo can be released.
	struct Plain : PSoloHandler
	{
		bool applyMute (bool mute) override { return mute; }
	} plain;
	manager.addHandler (&plain);
	manager.setSolo (&plain, true, 1);
	EXPECT_TRUE (plain.isSoloed ());
	manager.setSolo (&plain, false, 1);
	EXPECT_FALSE (plain.isSoloed ());
	manager.removeHandler (&plain);
}

TEST_F (SoloTest, groupsAndRoutesKeepEveryListMirrored)
{
	make ("abcd");
	h ('a').addToGroup (&h ('b'));
	h ('a').addToGroup (&h ('b')); // no second entry
	h ('c').addToGroup (&h ('b')); // b moves: the old group keeps no entry of it
	EXPECT_FALSE (h ('a').isLinkedTo (&h ('b')));
	EXPECT_EQ (h ('a').getGroup (), nullptr); // a was left alone: that group ended
	EXPECT_TRUE (h ('c').isLinkedTo (&h ('b')));
	EXPECT_EQ (h ('b').getGroup (), h ('c').getGroup ());
	h ('c').removeFromGroup (&h ('c'));
	EXPECT_EQ (h ('b').getGroup (), nullptr);
	EXPECT_EQ (h ('c').getGroup (), nullptr);

	h ('d').addSource (&h ('a'));
	h ('d').addSource (&h ('a'));
	h ('d').addSource (&h ('d'));
	EXPECT_EQ (h ('d').getSources ()->size (), 1u);
	EXPECT_TRUE (h ('a').hasDestination (&h ('d')));
	h ('d').removeSource (&h ('a'));
	EXPECT_EQ (h ('a').getDestinations (), nullptr);
	EXPECT_EQ (h ('d').getSources (), nullptr);

	// A muted group member mutes the group; followers follow (preference on).
	h ('a').addToGroup (&h ('b'));
	h ('c').addSoloLink (&h ('d'));
	manager.setMute (&h ('a'), true);
	manager.setMute (&h ('d'), true);
	EXPECT_EQ (picture (), "|abcd");
	manager.setMuteGroupSources (false);
	manager.setMute (&h ('d'), false);
	EXPECT_EQ (picture (), "|abc");
}

TEST_F (SoloTest, resynchronizeAndDefeatApplyEveryMute)
{
	make ("abcd");
	h ('a').setSoloState (PSoloHandler::kSoloed);
	h ('b').setSoloState (PSoloHandler::kSoloDefeat);
	h ('c').setSoloState (PSoloHandler::kOwnMute);
	// Muted after its defeat (a mute click on a defeated channel during a
	// solo): the own mute holds through the solo.
	h ('d').setSoloState (PSoloHandler::kSoloDefeat | PSoloHandler::kOwnMute);
	manager.resynchronize ();
	EXPECT_EQ (picture (), "a|cd");
	EXPECT_EQ (manager.getSoloCount (), 1);
	EXPECT_GT (h ('b').muteCalls, 0); // forced even when nothing changes

	// Never solo-muted, but c's own mute holds (it sounded, its mute
	// shown off and lost, once its defeat was switched on).
	manager.setSoloDefeat (&h ('c'), true);
	EXPECT_EQ (picture (), "a|cd");
	manager.setSoloDefeat (&h ('c'), false); // muted again by the solo
	EXPECT_EQ (picture (), "a|cd");
	manager.setSoloDefeat (&h ('a'), true); // releases a's solo
	EXPECT_EQ (picture (), "|cd");
}

TEST_F (SoloTest, editCommandsAreAnswered)
{
	make ("ab");
	manager.setSolo (&h ('a'), true, 1);
	struct Case
	{
		const char* id;
		const char* category;
		const char* name;
		int32 answer;
		const char* after;
	} cases[] = {
	    {"CanInterpret", "Edit", "Deactivate All Solo", 1, "a|b"},
	    {"Interpret", "Transport", "Deactivate All Solo", 0, "a|b"},
	    {"Interpret", "Edit", "Something", 0, "a|b"},
	    {"Interpret", "Edit", "Deactivate All Solo", 1, "|"},
	    {"Interpret", nullptr, nullptr, -1, "|"},
	    {"Idle", "Edit", "Unmute All", 0, "|"},
	};
	for (const Case& c : cases)
	{
		auto message = adoptPtr (new FMessage (c.id));
		auto action = adoptPtr (new GAction (c.category, c.name));
		if (c.category)
			message->setObject ("Action", action.get (), false);
		EXPECT_EQ (manager.handleMessage (message.get ()), c.answer) << c.id << " " << (c.name ? c.name : "");
		EXPECT_EQ (picture (), c.after);
	}
	FUnknown* face = nullptr;
	EXPECT_EQ (manager.queryInterface (ISoloModeHandler::iid.toTUID (), (void**)&face), kResultOk);
	EXPECT_EQ (face, static_cast<ISoloModeHandler*> (&manager));
}

} // namespace
