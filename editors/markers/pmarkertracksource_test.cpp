#include "editors/markers/pmarkertracksource.h"

#include "editors/tracklist/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mtracklist.h"
#include "transport/time/ttimedomain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string utf8Of (const String& text)
{
	return std::string (String (text).text8 ());
}

} // namespace

// The hidden current track is handed out detached; once the tree holds a
// marker track, a new one named "Marker" becomes current; an empty track
// counting in frames is switched to seconds, one holding markers is not.
TEST (MarkerTrackSource, HandsOutTheHiddenTrackDetachedThenMakesNewOnes)
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MEvent* hidden = root->getMarkerTrack ();
	ASSERT_NE (hidden, nullptr);
	TTimeDomain frames;
	frames.setLinear (TTimeDomain::kFrames25, 1. / 25.);
	hidden->setDomain (frames);

	bool detached = false;
	IPtr<MMarkerTrackEvent> first = adoptPtr (getOrCreateMarkerTrack (root.get (), detached, false));
	ASSERT_EQ (static_cast<MEvent*> (first.get ()), hidden);
	EXPECT_TRUE (detached);
	EXPECT_EQ (first->getDomain ().getType (), TTimeDomain::kSeconds) << "an empty track counts in seconds";

	first->addRef ();
	ASSERT_TRUE (root->getTrackList ()->insertChild (first.get ()));
	IPtr<MMarkerTrackEvent> second = adoptPtr (getOrCreateMarkerTrack (root.get (), detached, false));
	ASSERT_NE (second, nullptr);
	EXPECT_FALSE (detached);
	EXPECT_NE (static_cast<MEvent*> (second.get ()), hidden);
	EXPECT_EQ (root->getMarkerTrack (), static_cast<MEvent*> (second.get ()));
	EXPECT_EQ (utf8Of (second->getNodeName ()), "Marker");
	EXPECT_EQ (second->getParentNode (), nullptr) << "the caller decides where it goes";

	// A track that holds markers keeps the domain they were placed in.
	root->getTrackList ()->removeChild (first.get ());
	first->release (); // the list's reference, handed back on removal
	root->setMarkerTrack (first.get ());
	first->setDomain (frames);
	first->getChildNode ()->insertChild (new MMarkerEvent (2.0, u"Verse", 1));
	IPtr<MMarkerTrackEvent> again = adoptPtr (getOrCreateMarkerTrack (root.get (), detached, false));
	ASSERT_EQ (again, first);
	EXPECT_TRUE (detached);
	EXPECT_EQ (again->getDomain ().getType (), TTimeDomain::kFrames25);
	EXPECT_EQ (getOrCreateMarkerTrack (nullptr, detached, true), nullptr);
}

// At the marker-track limit nothing is made; the message comes only when
// asked for.
TEST (MarkerTrackSource, TheLimitRefusesANewTrackAndReportsOnlyWhenAsked)
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MEvent* visible = root->getMarkerTrack ();
	visible->addRef ();
	ASSERT_TRUE (root->getTrackList ()->insertChild (visible));

	auto reader = PTrackCountLimits::maximumReader ();
	auto reporter = PTrackCountLimits::reporter ();
	std::vector<std::string> shown;
	PTrackCountLimits::maximumReader () = [] (const char8* key, int32& value) {
		value = 1;
		return std::strcmp (key, "kMaxMarkerTracks") == 0;
	};
	PTrackCountLimits::reporter () = [&shown] (const char16* text) { shown.push_back (utf8Of (String (text))); };

	bool detached = true;
	EXPECT_EQ (getOrCreateMarkerTrack (root.get (), detached, false), nullptr);
	EXPECT_FALSE (detached);
	EXPECT_TRUE (shown.empty ());
	EXPECT_EQ (getOrCreateMarkerTrack (root.get (), detached, true), nullptr);
	ASSERT_EQ (shown.size (), 1u);
	EXPECT_NE (shown[0].find ("marker track count is at the limit"), std::string::npos) << shown[0];
	EXPECT_EQ (root->getMarkerTrack (), visible);

	PTrackCountLimits::maximumReader () = [] (const char8*, int32&) { return false; };
	IPtr<MMarkerTrackEvent> made = adoptPtr (getOrCreateMarkerTrack (root.get (), detached, true));
	EXPECT_NE (made, nullptr) << "no limit without the key";

	PTrackCountLimits::maximumReader () = reader;
	PTrackCountLimits::reporter () = reporter;
	root->getTrackList ()->removeChild (visible);
	visible->release (); // the list's reference, handed back on removal
}
